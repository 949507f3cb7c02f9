/*
 * Drives one stream at a time through an Engine player and publishes its state as Qt properties.
 * start() tears down the previous session, takes the process-wide slot, saves and changes the idle
 * timer and audio session, then builds media, player and a VLCEventBridge. The bridge queues
 * events to the GUI thread, and deliver() drops them unless the session ID and slot ownership
 * still match. Timers poll progress, watch the clock for silent stalls and fail a load that lasts
 * too long. Seeks run in a coroutine that pauses, jumps and resumes while newer requests queue
 * behind it. tearDown() undoes what a session changed and renews the session ID.
 */
#include "Playback/VLCPlaybackController.h"

#include "Localization/L10n.h"
#include "Platform/Media/IdleTimer.h"
#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Platform/Storage/UserDefaults.h"
#include "Playback/LibVlcEngine.h"
#include "Playback/VideoSurface.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using platform::AudioSession;

namespace {

constexpr auto kAudioFailure = L10n::key("Non riesco ad attivare l’audio. Chiudi le altre riproduzioni e riprova.");
constexpr auto kAddressFailure = L10n::key("Questo indirizzo video non può essere aperto.");
constexpr auto kEngineFailure =
    L10n::key("Lo stream non è disponibile. Controlla la connessione o prova un altro contenuto.");
constexpr auto kInterruptedFailure = L10n::key("La trasmissione si è interrotta. Puoi riprovare ad aprirla.");
constexpr auto kTimeoutFailure = L10n::key("Il server non risponde da 30 secondi. Controlla la connessione e riprova.");
constexpr auto kSeekFailure =
    L10n::key("Non riesco a raggiungere il punto richiesto. Puoi riprovare ad aprire il contenuto.");
constexpr auto kNoJumpBack = L10n::key("Questo server non permette di tornare indietro.");

// In seconds: a jump counts as landed within a quarter second of its target, and a stop within two
// seconds of the length counts as the end.
constexpr double kLandingTolerance = 0.25;
constexpr double kEndTolerance = 2.0;
// A length that grows by more than this while playing, or a clock this far past the length, is a
// live window rather than a film (libVLC reports a live HLS playlist's window as its length).
constexpr qint32 kLengthGrowthMs = 2'000;
constexpr qint32 kClockPastLengthMs = 1'500;
// Steps of the clock longer than this are waits for data, not its normal pace.
constexpr std::chrono::milliseconds kLongestClockStep{2'000};

// Hands work to the GUI thread from whatever thread the engine or the system calls us on.
template<typename Work> void onMainThread(Work work)
{
    // A queued call on qApp runs the work later on the application object's thread, even when it
    // is posted from that thread itself.
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

} // namespace

// The engine player's delegate: copies each notification and passes it on; may run on any thread.
class VLCEventBridge : public EngineDelegate
{
public:
    using Callback = std::function<void(VLCPlaybackController::Event)>;
    explicit VLCEventBridge(Callback callback) : m_callback(std::move(callback)) { }

    // State events carry the raw engine code and buffering events carry the fill fraction;
    // receive() tells them apart by kind.
    void stateChanged(int code) override { m_callback({VLCPlaybackController::EventKind::State, code, 0.0f}); }
    void bufferingChanged(float fill) override { m_callback({VLCPlaybackController::EventKind::Buffering, 0, fill}); }

private:
    const Callback m_callback;
};

VLCPlaybackController::VLCPlaybackController(bool restrictToAudio, std::shared_ptr<Engine> engine, QObject *parent)
    : QObject(parent), m_engine(engine ? std::move(engine) : LibVlcEngine::shared()), m_restrictToAudio(restrictToAudio)
{
    // Audio-only mode starts as the restriction given at construction; toggleAudioOnly may change
    // it later.
    m_isAudioOnly = m_restrictToAudio;
    bool saved = false;
    // A saved volume is clamped to 0–100, so a stored 140 gives 100; with nothing saved, m_volume
    // keeps its initial value.
    const int volume = platform::UserDefaults::value(QLatin1String(kVolumeSettingsKey)).toInt(&saved);
    if (saved)
        m_volume = std::clamp(volume, 0, 100);
}

VLCPlaybackController::~VLCPlaybackController()
{
    // Only the fields go; stopping is the screen's shutdown() call. A player still held is released
    // quietly, without its events reaching anyone.
    if (m_player)
        m_player->setDelegate(nullptr);
    // Remote command handlers registered for audio-only mode are removed, so the system command
    // center no longer holds them.
    for (const auto &[command, token] : m_remoteCommandTargets)
        command->removeTarget(token);
}

// MARK: published properties

// Every assignment notifies, changed or not, as the screens expect of a published field.
template<typename T> void VLCPlaybackController::publish(T &field, T value, void (VLCPlaybackController::*changed)())
{
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

void VLCPlaybackController::setPhase(Phase value)
{
    publish(m_phase, std::move(value), &VLCPlaybackController::phaseChanged);
}

void VLCPlaybackController::setIsBuffering(bool value)
{
    publish(m_isBuffering, std::move(value), &VLCPlaybackController::isBufferingChanged);
}

void VLCPlaybackController::setIsPlaying(bool value)
{
    publish(m_isPlaying, std::move(value), &VLCPlaybackController::isPlayingChanged);
}

void VLCPlaybackController::setIsAudioOnly(bool value)
{
    publish(m_isAudioOnly, std::move(value), &VLCPlaybackController::isAudioOnlyChanged);
}

void VLCPlaybackController::setElapsed(double value)
{
    publish(m_elapsed, std::move(value), &VLCPlaybackController::elapsedChanged);
}

void VLCPlaybackController::setDuration(double value)
{
    publish(m_duration, std::move(value), &VLCPlaybackController::durationChanged);
}

void VLCPlaybackController::setPosition(double value)
{
    publish(m_position, std::move(value), &VLCPlaybackController::positionChanged);
}

void VLCPlaybackController::setIsSeekable(bool value)
{
    publish(m_isSeekable, std::move(value), &VLCPlaybackController::isSeekableChanged);
}

void VLCPlaybackController::setAudioTracks(QList<Track> value)
{
    publish(m_audioTracks, std::move(value), &VLCPlaybackController::audioTracksChanged);
}

void VLCPlaybackController::setSubtitleTracks(QList<Track> value)
{
    publish(m_subtitleTracks, std::move(value), &VLCPlaybackController::subtitleTracksChanged);
}

void VLCPlaybackController::setIsLive(bool value)
{
    publish(m_isLive, std::move(value), &VLCPlaybackController::isLiveChanged);
}

void VLCPlaybackController::setNotice(QString value)
{
    // Each notice replaces the previous one and restarts its own expiry timer; the expiry
    // publishes an empty notice, which stops the timer.
    delete m_noticeExpiry;
    m_noticeExpiry = nullptr;
    if (!value.isEmpty()) {
        m_noticeExpiry = new QTimer(this);
        m_noticeExpiry->setSingleShot(true);
        connect(m_noticeExpiry, &QTimer::timeout, this, [this] { setNotice({}); });
        m_noticeExpiry->start(m_timing.noticeDuration);
    }
    publish(m_notice, std::move(value), &VLCPlaybackController::noticeChanged);
}

bool VLCPlaybackController::showsLoading() const
{
    // Loading covers both the opening phase and any rebuffering while playing.
    return m_phase.kind() == Phase::Kind::Loading || m_isBuffering;
}

bool VLCPlaybackController::canSeek() const
{
    // A zero length or a live window cannot be sought, whatever libVLC's seekable flag says.
    return m_isSeekable && m_duration > 0 && !m_isLive;
}

std::optional<QString> VLCPlaybackController::failureMessage() const
{
    if (m_phase.kind() != Phase::Kind::Failed)
        return std::nullopt;
    return m_phase.message();
}

// MARK: session

void VLCPlaybackController::startIfNeeded(const WebURL &url, const QString &title, bool isLiveChannel)
{
    // A loaded, failed or suspended stream waits for the user; the screen re-appearing must not restart it.
    if (m_streamURL == url && m_phase.kind() != Phase::Kind::Idle)
        return;
    start(url, title, isLiveChannel);
}

void VLCPlaybackController::start(WebURL url, QString title, bool isLiveChannel)
{
    // tearDown releases this controller's old slot first, so acquire only stops a different owner,
    // which then restores its own changes.
    tearDown(true);
    PlaybackOwnership::acquire(this);
    m_streamURL = url;
    m_displayTitle = title;
    m_streamIsLiveChannel = isLiveChannel;
    // Per-session watch state starts over: the first length seen by the live test, the learned
    // clock step, and the wait for the first picture or sound.
    m_firstLengthMs = 0;
    m_clockStep = std::chrono::milliseconds(0);
    m_awaitingOutput = true;

    setPhase(Phase::loading());
    setIsBuffering(true);
    setElapsed(0);
    m_lastObservedElapsed = 0;
    setDuration(0);
    setPosition(0);
    setIsSeekable(false);
    setIsLive(isLiveChannel);
    setAudioTracks({});
    setSubtitleTracks({});

    platform::IdleTimer &idleTimer = platform::IdleTimer::shared();
    // The idle timer's previous state is saved before disabling it, so tearDown can put back
    // exactly what was there.
    m_previousIdleTimerState = idleTimer.isDisabled();
    if (!m_isAudioOnly)
        idleTimer.setDisabled(true);

    AudioSession &session = AudioSession::shared();
    // The configuration is saved before any change, so a failure below still lets fail() and
    // tearDown restore it, since this controller already holds the slot.
    m_previousAudioConfiguration =
        AudioConfiguration{session.category(), session.mode(), session.routeSharingPolicy(), session.categoryOptions()};
    if (!session.setCategory(AudioSession::Category::Playback, AudioSession::Mode::MoviePlayback, {}) ||
        !session.setActive(true)) {
        fail(kAudioFailure);
        return;
    }
    // Only a successful activation marks the session as this controller's, so tearDown deactivates
    // only what this controller activated.
    m_ownsAudioSession = true;

    std::unique_ptr<EngineMedia> media = m_engine->makeMedia(url);
    if (!media) {
        fail(kAddressFailure);
        return;
    }
    // libVLC caching values are in milliseconds, so network and live caching are 1.5 seconds each,
    // and http-reconnect lets the HTTP input reconnect after a drop.
    media->addOption(QStringLiteral(":network-caching=1500"));
    media->addOption(QStringLiteral(":live-caching=1500"));
    media->addOption(QStringLiteral(":http-reconnect"));
    if (isLiveChannel)
        media->setKnownLive();

    std::unique_ptr<EnginePlayer> player =
        m_engine->makePlayer({QStringLiteral("--quiet"), QStringLiteral("--no-video-title-show")});
    if (!player) {
        fail(kAddressFailure);
        return;
    }

    // The bridge carries this session's ID: after a teardown renews m_playbackID, its queued
    // events are dropped by deliver(). The QPointer lets those events outlive the controller
    // without touching it.
    const QUuid sessionID = m_playbackID;
    auto bridge = std::make_shared<VLCEventBridge>([self = QPointer(this), sessionID](Event event) {
        onMainThread([self, sessionID, event] { deliver(self, sessionID, event); });
    });
    m_eventBridge = bridge;
    m_player = std::move(player);
    // The delegate is in place before the media is set and play() is called, so the earliest state
    // changes reach the controller.
    m_player->setDelegate(bridge);
    m_player->setRenderTarget(m_isAudioOnly ? nullptr : m_videoView.data());
    m_player->setMedia(std::move(media));
    m_player->setVideoScaleFactor(0);
    applyChosenAudioOutputDevice();
    m_player->setVolume(m_volume);
    m_player->setMuted(m_isMuted);
    m_player->play();

    if (m_isAudioOnly)
        installRemoteCommands();
    // The watchdog now covers the load, and the progress poll and clock watch start alongside it.
    beginTimeout();
    beginProgressUpdates();
}

void VLCPlaybackController::fail(const char *message)
{
    tearDown(true);
    // tearDown runs first so the failed phase is the last thing published; no queued event of the
    // old session can overwrite it.
    setPhase(Phase::failed(L10n::tr(QString::fromUtf8(message))));
}

void VLCPlaybackController::tearDown(bool releasingOwnership)
{
    const bool wasOwner = isPlaybackOwner();
    // Renew the generation first: anything still queued for the old session must see it as stale.
    m_playbackID = QUuid::createUuid();

    // Requesting a stop lets a running seek coroutine quit at its next check, in addition to its
    // session ID no longer matching.
    if (m_seekTask)
        m_seekTask->stop.request_stop();
    m_seekTask.reset();
    m_queuedSeekTime.reset();
    m_activeSeekTime.reset();
    m_completedSeekID.reset();
    m_resumeAfterSeek = false;
    m_deferredAudioModeChange = false;
    if (!m_notice.isEmpty())
        setNotice({});

    removeRemoteCommands();
    m_savedVideoTrackID.reset();

    cancelTimeout();
    delete m_progressTask;
    m_progressTask = nullptr;
    delete m_clockWatch;
    m_clockWatch = nullptr;
    m_clock.reset();
    m_stalled = false;

    // The delegate is removed before stop, so the stop's own state events reach no one; the render
    // target is released only after the player has stopped.
    if (std::unique_ptr<EnginePlayer> player = std::move(m_player)) {
        player->setDelegate(nullptr);
        player->setMuted(true);
        player->stop();
        player->setRenderTarget(nullptr);
    }
    m_eventBridge.reset();

    setIsPlaying(false);
    setIsBuffering(false);

    restoreIdleTimer();
    m_previousIdleTimerState.reset();

    AudioSession &session = AudioSession::shared();
    // Only the slot's owner touches the shared audio session, so a controller that lost the slot
    // never undoes its successor's configuration.
    if (wasOwner) {
        if (m_ownsAudioSession)
            static_cast<void>(session.setActive(false, AudioSession::SetActiveOption::NotifyOthersOnDeactivation));
        m_ownsAudioSession = false;
        // Other audio is notified only if this session activated it, but the saved category comes
        // back even after a failed activation.
        if (const auto &saved = m_previousAudioConfiguration)
            static_cast<void>(session.setCategory(saved->category, saved->mode, saved->policy, saved->options));
    } else {
        m_ownsAudioSession = false;
    }
    m_previousAudioConfiguration.reset();

    // With releasingOwnership false, as in an audio-only stop, the slot stays with this controller
    // so the lock-screen controls can restart it.
    if (releasingOwnership && wasOwner)
        PlaybackOwnership::release(this);
}

void VLCPlaybackController::retry()
{
    // Restarts the last address with its title and live flag; after shutdown the address is
    // cleared, so retry does nothing.
    if (m_streamURL)
        start(*m_streamURL, m_displayTitle, m_streamIsLiveChannel);
}

void VLCPlaybackController::shutdown()
{
    tearDown(true);
    setPhase(Phase::idle());
    // Clearing the address makes the next startIfNeeded start afresh, even for the same channel.
    m_streamURL.reset();
}

void VLCPlaybackController::stopForPlaybackHandoff()
{
    // The reason is published before teardown, so the screen already knows it when the suspended
    // phase arrives.
    setSuspensionReason(SuspensionReason::PlaybackHandoff);
    tearDown(true);
    setPhase(Phase::suspended());
}

void VLCPlaybackController::enteredBackground()
{
    // With the screen locked an audio-only stream plays on.
    if (m_isAudioOnly)
        return;
    suspend();
}

void VLCPlaybackController::suspend()
{
    // With no player and no slot there is nothing to suspend. A stopped audio-only session still
    // holds the slot without a player, so it is suspended too.
    if (!m_player && !isPlaybackOwner())
        return;
    setSuspensionReason(SuspensionReason::Background);
    tearDown(true);
    setPhase(Phase::suspended());
}

void VLCPlaybackController::attach(VideoSurface *view)
{
    // The surface is kept even without a player, so the next start renders into it; when
    // audioOnlyInEffect() holds, the player's target stays empty.
    m_videoView = view;
    if (!m_player || m_player->renderTarget() == view)
        return;
    m_player->setRenderTarget(audioOnlyInEffect() ? nullptr : view);
}

// MARK: watchdog and idle timer

void VLCPlaybackController::beginTimeout()
{
    // A running watchdog keeps its first deadline.
    if (m_timeoutTask)
        return;
    // The timer captures the session ID and fails only if that session is still current and still
    // shows loading when it fires.
    const QUuid sessionID = m_playbackID;
    m_timeoutTask = new QTimer(this);
    m_timeoutTask->setSingleShot(true);
    m_timeoutTask->setTimerType(Qt::PreciseTimer);
    connect(m_timeoutTask, &QTimer::timeout, this, [this, sessionID] {
        if (m_playbackID == sessionID && showsLoading())
            fail(kTimeoutFailure);
    });
    // cancelTimeout deletes the timer, so the next beginTimeout creates a fresh one with a full
    // loadingTimeout.
    m_timeoutTask->start(m_timing.loadingTimeout);
}

void VLCPlaybackController::cancelTimeout()
{
    delete m_timeoutTask;
    m_timeoutTask = nullptr;
}

void VLCPlaybackController::disableIdleTimer()
{
    platform::IdleTimer::shared().setDisabled(true);
}

void VLCPlaybackController::restoreIdleTimer()
{
    // The saved value stays, so a later restore can run again.
    if (isPlaybackOwner() && m_previousIdleTimerState)
        platform::IdleTimer::shared().setDisabled(*m_previousIdleTimerState);
}

// MARK: engine events

void VLCPlaybackController::deliver(QPointer<VLCPlaybackController> controller, QUuid sessionID, Event event)
{
    // Events of a torn-down session, of a controller that lost the slot, or of a gone screen change nothing.
    if (!controller || !controller->isPlaybackOwner() || controller->m_playbackID != sessionID)
        return;
    controller->receive(event);
}

void VLCPlaybackController::receive(const Event &event)
{
    // Events that arrive after a teardown find no player and change nothing.
    if (!m_player)
        return;
    const bool seekRunning = m_seekTask.has_value();
    if (event.kind == EventKind::Buffering) {
        // During a seek the coroutine sets phase and buffering itself. While paused, buffering
        // reports are ignored so no spinner appears over a paused picture.
        if (seekRunning || m_phase.kind() == Phase::Kind::Paused)
            return;
        // The engine's own word replaces what the clock watch concluded.
        m_stalled = false;
        m_clock.reset();
        // A fill of 1.0 before the first picture or sound still counts as buffering, as does any
        // fill below 1.0.
        setIsBuffering(event.fill < 1.0f || stillAwaitsOutput());
        if (m_isBuffering)
            beginTimeout();
        else if (m_phase.kind() == Phase::Kind::Playing)
            cancelTimeout();
        updateNowPlaying();
        return;
    }
    // The seek-running guards keep the coroutine's own pause and play from reaching the published
    // phase.
    switch (static_cast<EngineState>(event.state)) {
    case EngineState::Opening:
        if (!seekRunning) {
            setPhase(Phase::loading());
            setIsBuffering(true);
            beginTimeout();
        }
        break;
    case EngineState::Playing:
        if (!seekRunning) {
            setPhase(Phase::playing());
            setIsPlaying(true);
            // libVLC says "playing" before the first picture, and of bytes that never make one.
            setIsBuffering(stillAwaitsOutput());
            if (!m_isAudioOnly)
                disableIdleTimer();
            if (m_isBuffering)
                beginTimeout();
            else
                cancelTimeout();
            refreshProgress();
        }
        break;
    case EngineState::Paused:
        if (!seekRunning) {
            setPhase(Phase::paused());
            setIsPlaying(false);
            setIsBuffering(false);
            cancelTimeout();
            restoreIdleTimer();
        }
        break;
    case EngineState::Stopped:
        applyEndOfStreamRule();
        break;
    case EngineState::Error:
        fail(kEngineFailure);
        break;
    default:
        break;
    }
    // Now-playing info follows each event; updateNowPlaying checks ownership and audio-only mode
    // itself, and shows nothing once a failure has removed the player.
    updateNowPlaying();
}

void VLCPlaybackController::applyEndOfStreamRule()
{
    // The engine reports "stopped" for both a finished film and a dropped stream; the clock decides which.
    // A film that cannot seek (its server ignores byte ranges) still finishes; a live stream never does.
    const double finalClock = std::max(m_lastObservedElapsed, double(m_player->time()) / 1000.0);
    // Takes whichever clock is further along. With a 600 s length the threshold is 598 s: a final
    // clock of 598.5 finishes and 597 fails. A live stream never finishes.
    const bool reachedEnd = !m_isLive && m_duration > 0 && finalClock >= std::max(m_duration - kEndTolerance, 0.0);
    // Nothing interrupted a source that never gave a picture or a sound: it was not there to play.
    const bool presented = m_player->hasPresented();
    // Every reading of the player comes before this line, because tearDown releases it.
    tearDown(true);
    if (reachedEnd)
        setPhase(Phase::finished());
    else
        setPhase(Phase::failed(L10n::tr(QString::fromUtf8(presented ? kInterruptedFailure : kEngineFailure))));
}

void VLCPlaybackController::togglePlayback()
{
    // With no player (after a failure, a suspension or an audio-only stop), play means starting
    // over from the saved address.
    if (!m_player) {
        retry();
        return;
    }
    if (m_seekTask) {
        // During a seek only the intent flips, and the coroutine plays or stays paused at its end
        // according to m_resumeAfterSeek.
        m_resumeAfterSeek = !m_resumeAfterSeek;
        showSeekIntent();
        return;
    }
    if ((showsLoading() && !m_isPlaying) || (m_isPlaying && !m_player->canPause())) {
        // Stop instead of pausing. In audio-only mode the slot stays, so the lock screen can reopen it.
        const bool audioOnly = m_isAudioOnly;
        tearDown(!audioOnly);
        setPhase(Phase::paused());
        if (audioOnly)
            installRemoteCommands();
        return;
    }
    // Resuming a paused player shows loading and rearms the watchdog until the engine reports
    // playing again.
    if (!m_isPlaying && !showsLoading()) {
        if (!m_isAudioOnly)
            disableIdleTimer();
        setPhase(Phase::loading());
        setIsBuffering(true);
        m_player->play();
        beginTimeout();
        updateNowPlaying();
        return;
    }
    // A real pause: phase and flags change at once, without waiting for the engine's Paused event,
    // which repeats them when it arrives.
    m_player->pause();
    setIsPlaying(false);
    setIsBuffering(false);
    setPhase(Phase::paused());
    cancelTimeout();
    restoreIdleTimer();
    updateNowPlaying();
}

void VLCPlaybackController::handleAudioInterruption(const QVariantMap &userInfo)
{
    // Only the beginning counts: playback never resumes by itself when the interruption ends.
    const auto type = platform::unsignedUserInfoValue(userInfo, AudioSession::kInterruptionTypeKey);
    if (type == static_cast<unsigned>(AudioSession::InterruptionType::Began) && (m_isPlaying || showsLoading()))
        togglePlayback();
}

void VLCPlaybackController::handleAudioRouteChange(const QVariantMap &userInfo)
{
    const auto reason = platform::unsignedUserInfoValue(userInfo, AudioSession::kRouteChangeReasonKey);
    // Losing the output device, as when headphones are unplugged, pauses or stops through
    // togglePlayback, the same path as the button.
    if (reason == static_cast<unsigned>(AudioSession::RouteChangeReason::OldDeviceUnavailable) &&
        (m_isPlaying || showsLoading()))
        togglePlayback();
}

// MARK: progress and tracks

void VLCPlaybackController::beginProgressUpdates()
{
    // Deleting the old timers first keeps a second call from leaving two polls running.
    delete m_progressTask;
    m_progressTask = new QTimer(this);
    m_progressTask->setTimerType(Qt::PreciseTimer);
    connect(m_progressTask, &QTimer::timeout, this, &VLCPlaybackController::refreshProgress);
    m_progressTask->start(m_timing.progressInterval);

    delete m_clockWatch;
    m_clockWatch = new QTimer(this);
    m_clockWatch->setTimerType(Qt::PreciseTimer);
    connect(m_clockWatch, &QTimer::timeout, this, &VLCPlaybackController::watchClock);
    m_clockWatch->start(m_timing.stallPollInterval);
    // The clock watch starts with no reading, so its first tick only records one.
    m_clock.reset();
    m_stalled = false;
}

// libVLC 3 says nothing when a stream runs dry in the middle: it stays "playing" and its clock
// stops. A clock that stands still for longer than its usual step while playing is a wait for data.
void VLCPlaybackController::watchClock()
{
    // Only a plainly playing session is watched; any other state clears the reading, so counting
    // starts afresh after a resume.
    const bool watching = m_player && isPlaybackOwner() && !m_seekTask && m_phase.kind() == Phase::Kind::Playing &&
        m_isPlaying && m_player->state() == EngineState::Playing;
    if (!watching) {
        m_clock.reset();
        m_stalled = false;
        return;
    }
    // Until the first picture or sound, a playing state is shown as buffering with the watchdog
    // running.
    if (m_awaitingOutput) {
        if (stillAwaitsOutput()) {
            if (!m_isBuffering) {
                setIsBuffering(true);
                beginTimeout();
                updateNowPlaying();
            }
            return;
        }
        // The first output clears the buffering shown while waiting for it.
        endStall();
    }
    const auto now = std::chrono::steady_clock::now();
    const qint32 time = m_player->time();
    if (!m_clock) {
        m_clock = ClockReading{time, now, 0};
        return;
    }
    // A moved clock ends a stall or, outside a stall, refines the usual step: a longer step
    // replaces it and a shorter one lets it decay by a quarter. A 400 ms step after a learned 1000
    // ms gives max(400, 750) = 750 ms. The first move after a reading is not learned.
    if (time != m_clock->timeMs) {
        const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_clock->changedAt);
        if (m_stalled)
            endStall();
        else if (m_clock->moves > 0 && step < kLongestClockStep)
            m_clockStep = std::max(step, m_clockStep * 3 / 4);
        m_clock = ClockReading{time, now, m_clock->moves + 1};
        return;
    }
    // The clock must have moved at least twice before a standing clock can count as a stall, so a
    // stream that is still starting is not judged.
    if (m_stalled || m_clock->moves < 2)
        return;
    // A 1000 ms stallThreshold and a learned 1000 ms step give max(1000, 1000 + 500) = 1500 ms of
    // standing clock before a stall is declared.
    const auto threshold = std::max(m_timing.stallThreshold, m_clockStep + m_timing.stallThreshold / 2);
    if (now - m_clock->changedAt < threshold)
        return;
    m_stalled = true;
    setIsBuffering(true);
    beginTimeout();
    updateNowPlaying();
}

bool VLCPlaybackController::stillAwaitsOutput()
{
    // Once the player has presented output the flag stays false for the rest of the session; start
    // sets it true again.
    if (m_awaitingOutput && m_player && m_player->hasPresented())
        m_awaitingOutput = false;
    return m_awaitingOutput;
}

void VLCPlaybackController::endStall()
{
    m_stalled = false;
    setIsBuffering(false);
    if (m_phase.kind() == Phase::Kind::Playing)
        cancelTimeout();
    updateNowPlaying();
}

QList<VLCPlaybackController::Track> VLCPlaybackController::tracksFromEngine(EngineTrackKind kind,
                                                                            const char *fallback) const
{
    QList<Track> list;
    const QList<EngineTrack> tracks = m_player->tracks(kind);
    for (qsizetype index = 0; index < tracks.size(); ++index) {
        const EngineTrack &track = tracks.at(index);
        // An unnamed track gets the localized fallback formatted with its 1-based position, so the
        // second unnamed audio track uses the Audio key with 2.
        list.append({track.id,
                     track.name.isEmpty() ? L10n::tr(QString::fromUtf8(fallback), qint64(index + 1)) : track.name,
                     track.isSelected, track.language, track.title});
    }
    return list;
}

void VLCPlaybackController::refreshProgress()
{
    if (!isPlaybackOwner() || !m_player)
        return;
    const EngineState state = m_player->state();
    // No polling while the engine stops or has stopped, since its time and length then no longer
    // describe the stream.
    if (state == EngineState::Stopped || state == EngineState::Error || state == EngineState::Stopping)
        return;

    const qint32 timeMs = m_player->time();
    // Without media the length reads 0; a negative time or length from the engine is clamped to 0.
    const qint32 lengthMs = m_player->hasMedia() ? m_player->length() : 0;
    const double elapsed = std::max(double(timeMs) / 1000.0, 0.0);
    setElapsed(elapsed);
    // Kept for applyEndOfStreamRule, which compares it with the player's clock after the stop.
    m_lastObservedElapsed = elapsed;
    setDuration(std::max(double(lengthMs) / 1000.0, 0.0));
    setPosition(std::clamp(m_player->position(), 0.0, 1.0));
    setIsSeekable(m_player->isSeekable());
    updateLiveness(lengthMs, timeMs);

    // Unchanged lists publish nothing, so the menus do not rebuild every second.
    QList<Track> audio = tracksFromEngine(EngineTrackKind::Audio, L10n::key("Audio %ld"));
    QList<Track> subtitles = tracksFromEngine(EngineTrackKind::Text, L10n::key("Sottotitoli %ld"));
    if (audio != m_audioTracks)
        setAudioTracks(std::move(audio));
    if (subtitles != m_subtitleTracks)
        setSubtitleTracks(std::move(subtitles));

    // The engine may turn a video track back on after a jump or a media change; keep it off.
    if (audioOnlyInEffect()) {
        const QList<EngineTrack> video = m_player->tracks(EngineTrackKind::Video);
        const auto selected =
            std::find_if(video.cbegin(), video.cend(), [](const EngineTrack &t) { return t.isSelected; });
        // Only the first video track found while audio-only is saved, so leaving audio-only brings
        // back that track and not a later one.
        if (selected != video.cend()) {
            if (!m_savedVideoTrackID)
                m_savedVideoTrackID = selected->id;
            m_player->deselectAllTracks(EngineTrackKind::Video);
        }
    }
    updateNowPlaying();
}

void VLCPlaybackController::updateLiveness(qint32 lengthMs, qint32 timeMs)
{
    // Once live, live for the rest of the session.
    bool live = m_isLive || m_streamIsLiveChannel || m_player->isLive();
    // Growth is measured only while playing and not seeking, against the first length seen. With a
    // first length of 60 000 ms, a later length of 62 500 ms or a clock of 61 600 ms marks the
    // stream live.
    if (!live && lengthMs > 0 && !m_seekTask && m_player->state() == EngineState::Playing) {
        if (m_firstLengthMs <= 0)
            m_firstLengthMs = lengthMs;
        live = lengthMs > m_firstLengthMs + kLengthGrowthMs || timeMs > lengthMs + kClockPastLengthMs;
    }
    setIsLive(live);
}

void VLCPlaybackController::selectAudio(const QString &id)
{
    if (!m_player)
        return;
    const QList<EngineTrack> tracks = m_player->tracks(EngineTrackKind::Audio);
    // An ID the engine does not list is ignored; the refresh afterwards publishes the new
    // selection.
    if (std::none_of(tracks.cbegin(), tracks.cend(), [&](const EngineTrack &t) { return t.id == id; }))
        return;
    m_player->selectTrack(EngineTrackKind::Audio, id);
    refreshProgress();
}

void VLCPlaybackController::selectSubtitle(const std::optional<QString> &id)
{
    if (m_player) {
        const QList<EngineTrack> tracks = m_player->tracks(EngineTrackKind::Text);
        // An absent ID, or one the engine does not list, turns subtitles off.
        if (id && std::any_of(tracks.cbegin(), tracks.cend(), [&](const EngineTrack &t) { return t.id == *id; }))
            m_player->selectTrack(EngineTrackKind::Text, *id);
        else
            m_player->deselectAllTracks(EngineTrackKind::Text);
    }
    refreshProgress();
}

// MARK: audio-only mode

void VLCPlaybackController::toggleAudioOnly()
{
    setIsAudioOnly(!m_isAudioOnly);
    // During a seek the session keeps its old mode until the seek ends; two toggles cancel out.
    if (m_seekTask) {
        m_deferredAudioModeChange = !m_deferredAudioModeChange;
        return;
    }
    applyAudioOnlyMode();
}

void VLCPlaybackController::applyDeferredAudioMode()
{
    if (!m_deferredAudioModeChange)
        return;
    m_deferredAudioModeChange = false;
    applyAudioOnlyMode();
}

void VLCPlaybackController::applyAudioOnlyMode()
{
    // Without a player only the lock-screen controls change: a paused audio-only session keeps
    // them so it can be restarted from there.
    if (!m_player) {
        if (m_isAudioOnly && m_phase.kind() == Phase::Kind::Paused)
            installRemoteCommands();
        else
            removeRemoteCommands();
        return;
    }
    if (m_isAudioOnly) {
        const QList<EngineTrack> video = m_player->tracks(EngineTrackKind::Video);
        const auto selected =
            std::find_if(video.cbegin(), video.cend(), [](const EngineTrack &t) { return t.isSelected; });
        // The selected video track is saved, or the saved one cleared if none is selected, before
        // all video is deselected and the surface detached.
        m_savedVideoTrackID = selected != video.cend() ? std::optional<QString>(selected->id) : std::nullopt;
        m_player->deselectAllTracks(EngineTrackKind::Video);
        m_player->setRenderTarget(nullptr);
        restoreIdleTimer();
        installRemoteCommands();
        refreshProgress();
        return;
    }
    const QList<EngineTrack> video = m_player->tracks(EngineTrackKind::Video);
    std::optional<QString> chosen;
    // Back to video: the saved track if it is still listed, else the first listed track, else no
    // selection.
    if (m_savedVideoTrackID &&
        std::any_of(video.cbegin(), video.cend(), [&](const EngineTrack &t) { return t.id == *m_savedVideoTrackID; }))
        chosen = m_savedVideoTrackID;
    else if (!video.isEmpty())
        chosen = video.first().id;
    m_player->setRenderTarget(m_videoView.data());
    if (chosen)
        m_player->selectTrack(EngineTrackKind::Video, *chosen);
    // The idle timer is disabled again only while something plays or loads.
    if (m_isPlaying || showsLoading())
        disableIdleTimer();
    removeRemoteCommands();
    refreshProgress();
}

// MARK: volume

void VLCPlaybackController::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    publish(m_volume, percent, &VLCPlaybackController::volumeChanged);
    // The clamped value is published, applied and saved, so the next controller's constructor
    // starts with it.
    platform::UserDefaults::setValue(QLatin1String(kVolumeSettingsKey), percent);
    if (m_player)
        m_player->setVolume(percent);
}

void VLCPlaybackController::setMuted(bool muted)
{
    // Muting is not saved; start applies the current m_isMuted to each new player.
    publish(m_isMuted, muted, &VLCPlaybackController::isMutedChanged);
    if (m_player)
        m_player->setMuted(muted);
}

// MARK: system media controls

void VLCPlaybackController::installRemoteCommands()
{
    // Only the owner installs, and only once: a non-empty target list means the handlers are
    // already in place.
    if (!isPlaybackOwner() || !m_remoteCommandTargets.isEmpty())
        return;
    platform::RemoteCommandCenter &center = platform::RemoteCommandCenter::shared();
    using Status = platform::RemoteCommandHandlerStatus;
    const QPointer self(this);
    // The handlers answer at once; the work happens on the GUI thread after the checks.
    const auto handler = [self](void (*action)(VLCPlaybackController &)) {
        return [self, action](const platform::RemoteCommandEvent &) {
            onMainThread([self, action] {
                // Each action checks again when it runs, because the slot or the mode may have
                // changed between the system's call and the queued work.
                if (self && self->isPlaybackOwner() && self->m_isAudioOnly)
                    action(*self);
            });
            return Status::Success;
        };
    };
    // Play and pause act only when the state differs, so a repeated press does not flip it; the
    // toggle command always flips.
    m_remoteCommandTargets.append({center.playCommand(), center.playCommand()->addTarget(handler([](auto &c) {
                                       if (!c.m_isPlaying && !c.showsLoading())
                                           c.togglePlayback();
                                   }))});
    m_remoteCommandTargets.append({center.pauseCommand(), center.pauseCommand()->addTarget(handler([](auto &c) {
                                       if (c.m_isPlaying || c.showsLoading())
                                           c.togglePlayback();
                                   }))});
    m_remoteCommandTargets.append(
        {center.togglePlayPauseCommand(),
         center.togglePlayPauseCommand()->addTarget(handler([](auto &c) { c.togglePlayback(); }))});
    updateNowPlaying();
}

void VLCPlaybackController::removeRemoteCommands()
{
    for (const auto &[command, token] : m_remoteCommandTargets)
        command->removeTarget(token);
    m_remoteCommandTargets.clear();
    // Now-playing info is cleared only by the owner, so a controller that lost the slot leaves its
    // successor's info alone.
    if (isPlaybackOwner())
        platform::NowPlayingInfoCenter::shared().setNowPlayingInfo(std::nullopt);
}

void VLCPlaybackController::updateNowPlaying()
{
    if (!isPlaybackOwner() || !m_isAudioOnly)
        return;
    // A paused audio-only session without a player still publishes its info; any other playerless
    // state publishes nothing.
    if (!m_player && m_phase.kind() != Phase::Kind::Paused)
        return;
    platform::NowPlayingInfo info;
    info.title = m_displayTitle;
    info.artist = L10n::tr(QStringLiteral("Tolvarind IPTV · Solo audio"));
    info.mediaType = platform::NowPlayingMediaType::Audio;
    info.playbackRate = m_isPlaying ? 1.0 : 0.0;
    info.defaultPlaybackRate = 1.0;
    // Duration and elapsed time are shown only for a seekable film, never for a live window.
    if (canSeek()) {
        info.playbackDuration = m_duration;
        info.elapsedPlaybackTime = m_elapsed;
    }
    platform::NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
}

// MARK: seek engine

void VLCPlaybackController::seek(double fraction)
{
    // Non-finite fractions are ignored, as are live streams, a zero length and a missing player.
    if (!std::isfinite(fraction) || !canSeek() || !m_player)
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Position and elapsed time are published before the engine moves: a fraction of 0.25 of a 600
    // s length gives 150 s.
    setPosition(fraction);
    setElapsed(fraction * m_duration);

    // A stream that cannot pause gets a direct time change, without the procedure.
    if (!m_player->canPause()) {
        m_player->setTime(m_elapsed * 1000.0);
        return;
    }
    // A newer request replaces the queued target, and a running coroutine picks it up on its next
    // round.
    m_queuedSeekTime = m_elapsed;
    if (m_seekTask)
        return;

    // Whether to play after the seek is fixed from the state before it; togglePlayback can flip
    // this while the seek runs.
    m_resumeAfterSeek = m_isPlaying || showsLoading();
    const QUuid sessionID = m_playbackID;
    m_seekTask.emplace();
    // Like a newly scheduled task, the engine starts once this request has published its intent.
    QTimer::singleShot(0, this, [self = QPointer(this), sessionID, stop = m_seekTask->stop.get_token()] {
        performQueuedSeeks(self, sessionID, stop);
    });
    showSeekIntent();
}

void VLCPlaybackController::jump(double seconds)
{
    if (!canSeek())
        return;
    // Repeated jumps add up on the newest pending target.
    const double base = m_queuedSeekTime.value_or(m_activeSeekTime.value_or(m_elapsed));
    seek((base + seconds) / m_duration);
}

void VLCPlaybackController::showSeekIntent()
{
    // During the seek the screen shows the intended end state, loading if it will resume and
    // paused otherwise. The watchdog is off because the seek has its own deadline.
    setIsPlaying(m_resumeAfterSeek);
    setPhase(m_resumeAfterSeek ? Phase::loading() : Phase::paused());
    setIsBuffering(m_resumeAfterSeek);
    cancelTimeout();
    if (m_resumeAfterSeek && !m_isAudioOnly)
        disableIdleTimer();
    else
        restoreIdleTimer();
    updateNowPlaying();
}

QCoro::Task<bool> VLCPlaybackController::waitForSeek(QPointer<VLCPlaybackController> self, QUuid sessionID,
                                                     std::stop_token stop, std::function<bool()> condition)
{
    if (!self)
        co_return false;
    // Polls the condition every seekPollInterval. The deadline covers this whole wait, and
    // reaching it fails the session with the seek message.
    const auto deadline = std::chrono::steady_clock::now() + self->m_timing.seekWaitDeadline;
    while (true) {
        // A changed session, a lost slot or a stop request ends the wait as false without failing
        // anything.
        if (!self || self->m_playbackID != sessionID || !self->isPlaybackOwner() || stop.stop_requested())
            co_return false;
        if (condition())
            co_return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            self->fail(kSeekFailure);
            co_return false;
        }
        // GCC 12 mishandles temporaries inside co_await expressions: every awaited task is a named local.
        QCoro::Task<> sleep = QCoro::sleepFor(self->m_timing.seekPollInterval);
        co_await sleep;
    }
}

QCoro::Task<> VLCPlaybackController::performQueuedSeeks(QPointer<VLCPlaybackController> self, QUuid sessionID,
                                                        std::stop_token stop)
{
    if (!self || !self->m_player)
        co_return;
    // The session's player; every wait re-checks the session, so it is never used after a teardown.
    EnginePlayer *player = self->m_player.get();
    const auto engineIs = [player](EngineState state, bool playing) {
        return player->state() == state && player->isPlaying() == playing;
    };

    // Each round plays and finishes when nothing is queued and resuming is wanted. Otherwise it
    // pauses the engine, finishes paused if nothing is queued, or else jumps to the queued target.
    while (true) {
        if (!self || self->m_playbackID != sessionID || stop.stop_requested())
            co_return;

        if (!self->m_queuedSeekTime && self->m_resumeAfterSeek) {
            player->play();
            const std::function<bool()> resumedOrRequested = [self, engineIs] {
                // The wait also ends early when a new seek is queued or the user toggles to pause,
                // so the loop decides again.
                return self->m_queuedSeekTime || !self->m_resumeAfterSeek || engineIs(EngineState::Playing, true);
            };
            QCoro::Task<bool> resumeWait = waitForSeek(self, sessionID, stop, resumedOrRequested);
            const bool resumed = co_await resumeWait;
            if (!resumed)
                co_return;
            if (!self->m_queuedSeekTime && self->m_resumeAfterSeek) {
                self->m_seekTask.reset();
                self->setPhase(Phase::playing());
                self->setIsPlaying(true);
                self->setIsBuffering(false);
                self->applyDeferredAudioMode();
                self->refreshProgress();
                co_return;
            }
            continue;
        }

        // The engine must be fully paused before a jump; pause is requested only when it is not
        // paused already.
        if (!engineIs(EngineState::Paused, false)) {
            player->pause();
            const std::function<bool()> enginePaused = [engineIs] { return engineIs(EngineState::Paused, false); };
            QCoro::Task<bool> pauseWait = waitForSeek(self, sessionID, stop, enginePaused);
            const bool paused = co_await pauseWait;
            if (!paused)
                co_return;
        }

        if (!self->m_queuedSeekTime) {
            self->m_seekTask.reset();
            self->setPhase(Phase::paused());
            self->setIsPlaying(false);
            self->setIsBuffering(false);
            self->applyDeferredAudioMode();
            self->restoreIdleTimer();
            self->updateNowPlaying();
            co_return;
        }

        // Taking the target empties the queue, so a request that arrives during the jump becomes
        // the next round's target.
        const double target = *std::exchange(self->m_queuedSeekTime, std::nullopt);
        self->m_activeSeekTime = target;
        bool committed = false;
        for (int attempt = 0; attempt < 2 && !committed; ++attempt) {
            const QUuid seekID = QUuid::createUuid();
            self->m_completedSeekID.reset();
            const qint64 targetMs = std::llround(target * 1000.0);
            // The jump is relative: a 150.0 s target with the player at 120 000 ms gives an offset
            // of 30 000 ms, clamped to the qint32 range. The same target gets at most two
            // attempts.
            const qint32 offset = qint32(std::clamp<qint64>(
                targetMs - player->time(), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
            // The completion callback may run on any thread; it marks this seek's ID on the GUI
            // thread, and the mark of a stale session is dropped.
            const bool accepted = player->jump(offset, [self, sessionID, seekID] {
                onMainThread([self, sessionID, seekID] {
                    if (self && self->m_playbackID == sessionID)
                        self->m_completedSeekID = seekID;
                });
            });
            if (!accepted) {
                self->fail(kSeekFailure);
                co_return;
            }
            const std::function<bool()> jumpCompleted = [self, seekID] { return self->m_completedSeekID == seekID; };
            QCoro::Task<bool> completionWait = waitForSeek(self, sessionID, stop, jumpCompleted);
            const bool completed = co_await completionWait;
            if (!completed)
                co_return;
            // The film plays on where it was; the user hears why.
            if (player->jumpRefused()) {
                self->setNotice(L10n::tr(QString::fromUtf8(kNoJumpBack)));
                committed = true;
                break;
            }
            const double landed = double(player->time()) / 1000.0;
            // A landing within a quarter second commits the target. A newer queued target also
            // commits, because the next round jumps again anyway.
            committed = std::abs(landed - target) <= kLandingTolerance || self->m_queuedSeekTime.has_value();
        }
        if (!committed) {
            self->fail(kSeekFailure);
            co_return;
        }
        self->m_activeSeekTime.reset();
        self->refreshProgress();
    }
}

// MARK: suspension reason and audio output device

void VLCPlaybackController::setSuspensionReason(SuspensionReason value)
{
    publish(m_suspensionReason, std::move(value), &VLCPlaybackController::suspensionReasonChanged);
}

QList<EngineAudioDevice> VLCPlaybackController::audioOutputDevices() const
{
    return m_player ? m_player->audioOutputDevices() : QList<EngineAudioDevice>();
}

QString VLCPlaybackController::currentAudioOutputDevice() const
{
    // An explicit choice wins; otherwise the player's current device, or empty without a player.
    if (m_audioOutputDevice)
        return *m_audioOutputDevice;
    return m_player ? m_player->audioOutputDevice() : QString();
}

void VLCPlaybackController::selectAudioOutputDevice(const std::optional<QString> &id)
{
    // The device in use before the first explicit choice becomes the default. With default A,
    // choosing B publishes B; choosing A again, or nothing, publishes no choice and sends the
    // player back to A.
    if (m_player && !m_audioOutputDevice && !m_defaultAudioOutputDevice) {
        const QString current = m_player->audioOutputDevice();
        if (!current.isEmpty())
            m_defaultAudioOutputDevice = current;
    }
    const bool backToDefault = !id || id == m_defaultAudioOutputDevice;
    if (m_player) {
        if (id)
            m_player->setAudioOutputDevice(*id);
        else if (m_audioOutputDevice && m_defaultAudioOutputDevice)
            m_player->setAudioOutputDevice(*m_defaultAudioOutputDevice);
    }
    publish(m_audioOutputDevice, backToDefault ? std::nullopt : id, &VLCPlaybackController::audioOutputDeviceChanged);
}

void VLCPlaybackController::applyChosenAudioOutputDevice()
{
    // start reapplies an explicit choice to each new player; with none, the player keeps its own
    // device.
    if (m_player && m_audioOutputDevice)
        m_player->setAudioOutputDevice(*m_audioOutputDevice);
}
