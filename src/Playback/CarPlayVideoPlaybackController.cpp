/*
 * Plays one stream on the car screen from start to shutdown: start takes the playback slot, saves
 * and replaces the audio session setup, builds a player feeding a video sink, watches its
 * notifications, installs remote commands and arms a progress poll and a watchdog. Every deferred
 * path (player notifications, remote commands, timers, seek completions) carries the playback
 * identifier current when it was set up and acts only while isCurrent still matches, so shutdown,
 * by renewing that identifier, turns anything still queued stale. refreshProgress is the one place
 * that copies the player's state into the published properties and the now-playing information.
 * fail and stopForPlaybackHandoff both end in shutdown, which gives back the audio session, the
 * now-playing information and the slot only if this controller held it.
 */
#include "Playback/CarPlayVideoPlaybackController.h"

#include "Localization/L10n.h"
#include "Platform/Media/NowPlayingInfoCenter.h"

#include <QPointer>

#include <cmath>

namespace {

using platform::AudioSession;
using platform::PlayerTimeControlStatus;

// The wording of kTimeout speaks of 30 seconds, the default Timing::watchdog.
constexpr auto kAudioFailure = "Non riesco ad attivare l’uscita video e audio. Riprova dalla schermata di CarPlay.";
constexpr auto kItemFailure = "Il video non è compatibile o il server non fornisce lo stream HLS richiesto. Prova un "
                              "contenuto HLS/MP4 oppure usa il player su iPhone.";
constexpr auto kTimeout =
    "Il video non risponde da 30 secondi. Verifica che il provider offra una sorgente HLS/MP4 disponibile.";
constexpr auto kArtist = "Tolvarind IPTV";
// Seek targets are rounded to 1/600 s: 12.3456 s gives round(7407.36) = 7407, and 7407 / 600 =
// 12.345 s.
constexpr double kMediaTimescale = 600;

// NaN, infinities and negatives all read as 0; a duration reported as infinite thus becomes 0, and
// seek then refuses to move.
double finiteNonNegative(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 ? seconds : 0;
}

} // namespace

// These subscriptions last as long as the controller, unlike m_observations, which end with each
// playback; pause does nothing unless this controller owns playback.
CarPlayVideoPlaybackController::CarPlayVideoPlaybackController(QObject *parent) : QObject(parent)
{
    AudioSession &session = AudioSession::shared();
    m_subscriptions.append(connect(&session, &AudioSession::interruption, this, [this](const QVariantMap &info) {
        if (platform::unsignedUserInfoValue(info, AudioSession::kInterruptionTypeKey) ==
            unsigned(AudioSession::InterruptionType::Began))
            pause();
    }));
    m_subscriptions.append(connect(&session, &AudioSession::routeChange, this, [this](const QVariantMap &info) {
        if (platform::unsignedUserInfoValue(info, AudioSession::kRouteChangeReasonKey) ==
                unsigned(AudioSession::RouteChangeReason::OldDeviceUnavailable) &&
            !AudioSession::shared().routesToCarOrAirPlay())
            pause();
    }));
}

CarPlayVideoPlaybackController::~CarPlayVideoPlaybackController()
{
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    shutdown();
}

// shutdown comes first and renews m_playbackID, so the identifier captured below belongs to this
// playback only.
void CarPlayVideoPlaybackController::start(const WebURL &url, const QString &title)
{
    shutdown();
    PlaybackOwnership::acquire(this);
    m_currentItemURL = url;
    m_title = title;
    setErrorMessage(std::nullopt);
    setElapsed(0);
    setDuration(0);
    const QUuid identifier = m_playbackID;

    AudioSession &session = AudioSession::shared();
    // Saved before anything changes, so that even when setting the category fails, the shutdown
    // inside fail puts the old setup back.
    m_previousAudio =
        AudioConfiguration{session.category(), session.mode(), session.routeSharingPolicy(), session.categoryOptions()};
    if (!session.setCategory(AudioSession::Category::Playback, AudioSession::Mode::MoviePlayback,
                             AudioSession::RouteSharingPolicy::LongFormVideo, {}) ||
        !session.setActive(true)) {
        // m_ownsAudioSession stays false here, so shutdown does not deactivate a session this call
        // never activated.
        fail(L10n::tr(kAudioFailure));
        return;
    }
    m_ownsAudioSession = true;

    m_player = platform::PlatformPlayer::create(
        platform::PlayerItem{url.toQUrl(), kPreferredForwardBuffer, title, QStringLiteral("und")});
    m_player->setAllowsExternalPlayback(true);
    m_player->setUsesExternalPlaybackWhileExternalScreenIsActive(true);
    m_videoLayer = std::make_unique<QVideoSink>();
    m_player->setVideoOutput(m_videoLayer.get());

    // Observation is set up before play so no status change goes unseen.
    observePlayer(identifier);
    installRemoteCommands();
    m_player->play();
    beginTimeout();

    // The poll ends itself at its first tick after this playback stops being current.
    m_progressTask.reset(new QTimer);
    m_progressTask->setTimerType(Qt::PreciseTimer);
    m_progressTask->setInterval(m_timing.progressInterval);
    connect(m_progressTask.get(), &QTimer::timeout, this, [this, identifier] {
        if (!isCurrent(identifier)) {
            endTask(m_progressTask);
            return;
        }
        refreshProgress();
    });
    m_progressTask->start();
}

void CarPlayVideoPlaybackController::observePlayer(QUuid identifier)
{
    platform::PlatformPlayer *player = m_player.get();
    // Each notification only records what it saw; the work happens in a later task, which checks
    // that this playback is still the current one.
    const auto itemStatus = [this, player, identifier] {
        // The status is read at notification time; only the resulting flag travels into the queued
        // task.
        const bool failed = player->itemStatus() == platform::PlayerItemStatus::failed;
        post([this, identifier, failed] {
            if (failed && isCurrent(identifier))
                fail(L10n::tr(kItemFailure));
        });
    };
    const auto timeControl = [this, identifier] {
        post([this, identifier] {
            if (isCurrent(identifier))
                refreshProgress();
        });
    };
    m_observations.append(connect(player, &platform::PlatformPlayer::itemStatusChanged, this, itemStatus));
    m_observations.append(connect(player, &platform::PlatformPlayer::timeControlStatusChanged, this, timeControl));
    // Running both handlers once covers a state the player reached before the connections existed.
    itemStatus();
    timeControl();
}

void CarPlayVideoPlaybackController::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// The watchdog follows the time control: playing cancels it, waiting to play arms it if it is not
// already armed, and a plain pause leaves it as it is.
void CarPlayVideoPlaybackController::refreshProgress()
{
    if (!isPlaybackOwner() || !m_player)
        return;
    const PlayerTimeControlStatus control = m_player->timeControlStatus();
    setElapsed(finiteNonNegative(m_player->currentTime()));
    setDuration(m_player->hasItem() ? finiteNonNegative(m_player->duration()) : 0);
    setIsPlaying(control == PlayerTimeControlStatus::playing);
    setIsExternalPlaybackActive(m_player->isExternalPlaybackActive());
    if (m_isPlaying)
        cancelTimeout();
    else if (control == PlayerTimeControlStatus::waitingToPlayAtSpecifiedRate)
        beginTimeout();
    publishNowPlaying();
}

void CarPlayVideoPlaybackController::publishNowPlaying()
{
    if (!isPlaybackOwner())
        return;
    platform::NowPlayingInfo info;
    info.title = m_title;
    info.artist = QString::fromUtf8(kArtist);
    info.mediaType = platform::NowPlayingMediaType::Video;
    // The duration is left out while it is 0, so a stream without a length shows none.
    info.playbackRate = m_isPlaying ? 1.0 : 0.0;
    info.defaultPlaybackRate = 1.0;
    info.elapsedPlaybackTime = m_elapsed;
    if (m_duration > 0)
        info.playbackDuration = m_duration;
    platform::NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
}

void CarPlayVideoPlaybackController::installRemoteCommands()
{
    using platform::RemoteCommandEvent;
    using Status = platform::RemoteCommandHandlerStatus;
    platform::RemoteCommandCenter &center = platform::RemoteCommandCenter::shared();
    const QPointer<CarPlayVideoPlaybackController> self(this);
    // Each target's token is kept so shutdown can remove exactly the handlers installed here.
    const auto add = [this](platform::RemoteCommand *command, platform::RemoteCommand::Handler handler) {
        m_remoteTargets.append({command, command->addTarget(std::move(handler))});
    };
    // Handlers hold a QPointer and post the work, so a command arriving after the controller is
    // gone does nothing and still answers Success.
    add(center.playCommand(), [self](const RemoteCommandEvent &) {
        if (self)
            self->post([self] { self->resume(); });
        return Status::Success;
    });
    add(center.pauseCommand(), [self](const RemoteCommandEvent &) {
        if (self)
            self->post([self] { self->pause(); });
        return Status::Success;
    });
    add(center.togglePlayPauseCommand(), [self](const RemoteCommandEvent &) {
        if (self)
            self->post([self] {
                // The play state is read when the task runs, not when the command arrived.
                if (!self->isPlaybackOwner())
                    return;
                self->m_isPlaying ? self->pause() : self->resume();
            });
        return Status::Success;
    });
    add(center.changePlaybackPositionCommand(), [self](const RemoteCommandEvent &event) {
        const auto *change = dynamic_cast<const platform::ChangePlaybackPositionCommandEvent *>(&event);
        // An event of any other type is refused.
        if (!change)
            return Status::CommandFailed;
        const double position = change->positionTime();
        if (self)
            self->post([self, position] { self->seek(position); });
        return Status::Success;
    });
    publishNowPlaying();
}

void CarPlayVideoPlaybackController::pause()
{
    if (!isPlaybackOwner())
        return;
    // Clearing the request makes a pending restart from resume drop its play call.
    m_resumeRequestID.reset();
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
    cancelTimeout();
    publishNowPlaying();
}

void CarPlayVideoPlaybackController::resume()
{
    if (!isPlaybackOwner() || !m_player)
        return;
    // The request identifier ties the seek completion to this call; a later pause, resume, seek or
    // shutdown clears or replaces it.
    const QUuid request = QUuid::createUuid();
    m_resumeRequestID = request;
    const double length = m_player->hasItem() ? m_player->duration() : 0;
    const double currentTime = m_player->currentTime();
    // At the end of the item, with length 120 and current time 120, playback first seeks to 0 and
    // plays only once the seek has finished.
    if (std::isfinite(length) && length > 0 && std::isfinite(currentTime) && currentTime >= length) {
        const QUuid identifier = m_playbackID;
        const QPointer<platform::PlatformPlayer> player(m_player.get());
        const QPointer<CarPlayVideoPlaybackController> self(this);
        m_player->seek(0, [self, player, identifier, request](bool finished) {
            if (!finished || !self)
                return;
            self->post([self, player, identifier, request] {
                if (!player || !self->isCurrent(identifier) || self->m_resumeRequestID != request ||
                    self->m_player.get() != player)
                    return;
                self->m_resumeRequestID.reset();
                player->play();
                self->refreshProgress();
            });
        });
    } else {
        m_resumeRequestID.reset();
        m_player->play();
    }
    // The watchdog is armed on both branches; refreshProgress cancels it once playback is under
    // way.
    beginTimeout();
}

void CarPlayVideoPlaybackController::seek(double seconds)
{
    // Without a positive duration (no item, or a stream with no length) a seek is ignored.
    if (!isPlaybackOwner() || !m_player || !(m_duration > 0))
        return;
    // An abandoned restart will never start playing, so its watchdog goes too.
    if (m_resumeRequestID)
        cancelTimeout();
    m_resumeRequestID.reset();
    // Only an undefined value counts as 0: an infinite one is as far as the item goes, either way.
    const double target = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, m_duration);
    m_player->seek(std::round(target * kMediaTimescale) / kMediaTimescale);
}

void CarPlayVideoPlaybackController::beginTimeout()
{
    // An armed watchdog is not restarted, so repeated waiting does not push the deadline back.
    if (m_timeoutTask)
        return;
    const QUuid identifier = m_playbackID;
    m_timeoutTask.reset(new QTimer);
    m_timeoutTask->setTimerType(Qt::PreciseTimer);
    m_timeoutTask->setSingleShot(true);
    connect(m_timeoutTask.get(), &QTimer::timeout, this, [this, identifier] {
        // The one-shot timer ends itself before failing, since fail runs shutdown and
        // cancelTimeout again.
        endTask(m_timeoutTask);
        if (isCurrent(identifier))
            fail(L10n::tr(kTimeout));
    });
    m_timeoutTask->start(m_timing.watchdog);
}

void CarPlayVideoPlaybackController::cancelTimeout()
{
    endTask(m_timeoutTask);
}

void CarPlayVideoPlaybackController::endTask(Task &task)
{
    if (task) {
        task->stop();
        // Disconnecting first keeps a timer that is still alive until its deferred deletion from
        // firing into this controller.
        task->disconnect();
        task.reset();
    }
}

void CarPlayVideoPlaybackController::fail(const QString &message)
{
    // The error is set after shutdown so it outlives the teardown; only the next start clears it.
    shutdown();
    setErrorMessage(message);
}

void CarPlayVideoPlaybackController::shutdown()
{
    // Ownership is read before anything is torn down, since it decides what is handed back at the
    // end.
    const bool wasOwner = isPlaybackOwner();
    // Renew the generation first: everything still queued for the old playback must see it as stale.
    m_playbackID = QUuid::createUuid();
    m_resumeRequestID.reset();

    for (const auto &observation : std::as_const(m_observations))
        disconnect(observation);
    m_observations.clear();
    endTask(m_progressTask);
    cancelTimeout();

    if (m_player) {
        m_player->pause();
        m_player->replaceCurrentItemWithNone();
        // The player is detached from the sink before the sink is destroyed on the next line.
        m_player->setVideoOutput(nullptr);
    }
    m_videoLayer.reset();
    m_player.reset();
    m_currentItemURL.reset();

    // Remote targets are removed whether or not this controller still owns playback.
    for (const auto &[command, token] : std::as_const(m_remoteTargets))
        command->removeTarget(token);
    m_remoteTargets.clear();

    setIsPlaying(false);
    setIsExternalPlaybackActive(false);

    // Only the owner clears now-playing, gives back the audio session and releases the slot; a
    // controller that lost the slot leaves all three to the new owner.
    if (wasOwner) {
        platform::NowPlayingInfoCenter::shared().setNowPlayingInfo(std::nullopt);
        AudioSession &session = AudioSession::shared();
        // Failures of giving the session back change nothing the driver could act on.
        if (m_ownsAudioSession)
            static_cast<void>(session.setActive(false, AudioSession::SetActiveOption::NotifyOthersOnDeactivation));
        if (m_previousAudio)
            static_cast<void>(session.setCategory(m_previousAudio->category, m_previousAudio->mode,
                                                  m_previousAudio->policy, m_previousAudio->options));
        PlaybackOwnership::release(this);
    }
    // These are reset in every case, so a later shutdown never restores a setup saved for an
    // earlier playback.
    m_ownsAudioSession = false;
    m_previousAudio.reset();
}

void CarPlayVideoPlaybackController::stopForPlaybackHandoff()
{
    shutdown();
}

void CarPlayVideoPlaybackController::setIsPlaying(bool value)
{
    // Each setter emits even when the value is unchanged.
    m_isPlaying = value;
    Q_EMIT isPlayingChanged(value);
}

void CarPlayVideoPlaybackController::setElapsed(double value)
{
    m_elapsed = value;
    Q_EMIT elapsedChanged(value);
}

void CarPlayVideoPlaybackController::setDuration(double value)
{
    m_duration = value;
    Q_EMIT durationChanged(value);
}

void CarPlayVideoPlaybackController::setErrorMessage(std::optional<QString> value)
{
    m_errorMessage = std::move(value);
    Q_EMIT errorMessageChanged(m_errorMessage);
}

void CarPlayVideoPlaybackController::setIsExternalPlaybackActive(bool value)
{
    m_isExternalPlaybackActive = value;
    Q_EMIT isExternalPlaybackActiveChanged(value);
}
