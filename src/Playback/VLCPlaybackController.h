#pragma once

#include "Platform/Media/AudioSession.h"
#include "Platform/Media/RemoteCommandCenter.h"
#include "Platform/Web/WebURL.h"
#include "Playback/Engine.h"
#include "Playback/PlaybackOwnership.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class VideoSurface;
class VLCEventBridge;

// The playback phase the screens show (VLCPlaybackController::Phase).
class VLCPlaybackPhase
{
    Q_GADGET

public:
    enum class Kind { Failed, Idle, Loading, Playing, Paused, Suspended, Finished };
    Q_ENUM(Kind)

    VLCPlaybackPhase() = default;
    static VLCPlaybackPhase failed(QString message) { return VLCPlaybackPhase(Kind::Failed, std::move(message)); }
    static VLCPlaybackPhase idle() { return VLCPlaybackPhase(Kind::Idle); }
    static VLCPlaybackPhase loading() { return VLCPlaybackPhase(Kind::Loading); }
    static VLCPlaybackPhase playing() { return VLCPlaybackPhase(Kind::Playing); }
    static VLCPlaybackPhase paused() { return VLCPlaybackPhase(Kind::Paused); }
    static VLCPlaybackPhase suspended() { return VLCPlaybackPhase(Kind::Suspended); }
    static VLCPlaybackPhase finished() { return VLCPlaybackPhase(Kind::Finished); }

    Kind kind() const { return m_kind; }
    // Failed, suspended or finished: the stream has stopped and waits for the user.
    bool hasStopped() const { return m_kind == Kind::Failed || m_kind == Kind::Suspended || m_kind == Kind::Finished; }
    // The translated message of a failure; empty otherwise.
    const QString &message() const { return m_message; }
    bool operator==(const VLCPlaybackPhase &) const = default;

private:
    explicit VLCPlaybackPhase(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) { }
    Kind m_kind = Kind::Idle;
    QString m_message;
};

// One audio or subtitle track offered to the user (VLCPlaybackController::Track).
struct VLCPlaybackTrack
{
    Q_GADGET

public:
    QString id;
    // The engine's description, or a numbered name where it has none.
    QString name;
    bool isSelected = false;
    // The language code and the title the media gives the track; empty when it gives none.
    QString language{};
    QString title{};
    bool operator==(const VLCPlaybackTrack &) const = default;
};

// Drives one libVLC playback for the full-screen phone player: opens a stream, publishes its phase,
// progress and tracks, keeps the shared audio session, idle timer and system media controls while it
// owns the playback slot, and moves the position through a careful seek procedure. GUI thread only.
class VLCPlaybackController : public QObject, public PlaybackOwning
{
    Q_OBJECT

public:
    using Phase = VLCPlaybackPhase;
    using Track = VLCPlaybackTrack;

    // How long the controller waits, shortened by tests.
    struct Timing
    {
        std::chrono::milliseconds loadingTimeout{30'000};
        std::chrono::milliseconds progressInterval{1'000};
        std::chrono::milliseconds seekPollInterval{20};
        std::chrono::milliseconds seekWaitDeadline{30'000};
        // How often the clock of a playing stream is looked at, and how long it may stand still
        // (beyond the steps it normally moves in) before the stream counts as waiting for data.
        std::chrono::milliseconds stallPollInterval{250};
        std::chrono::milliseconds stallThreshold{1'000};
        // How long a notice stays up.
        std::chrono::milliseconds noticeDuration{4'000};
    };

    Q_PROPERTY(VLCPlaybackPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isAudioOnly READ isAudioOnly NOTIFY isAudioOnlyChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool isSeekable READ isSeekable NOTIFY isSeekableChanged)
    Q_PROPERTY(QList<VLCPlaybackTrack> audioTracks READ audioTracks NOTIFY audioTracksChanged)
    Q_PROPERTY(QList<VLCPlaybackTrack> subtitleTracks READ subtitleTracks NOTIFY subtitleTracksChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)
    Q_PROPERTY(int volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

    // The program passes no engine and gets libVLC; tests pass a scripted one.
    explicit VLCPlaybackController(bool restrictToAudio = false, std::shared_ptr<Engine> engine = {},
                                   QObject *parent = nullptr);
    ~VLCPlaybackController() override;

    const Phase &phase() const { return m_phase; }
    bool isBuffering() const { return m_isBuffering; }
    bool isPlaying() const { return m_isPlaying; }
    bool isAudioOnly() const { return m_isAudioOnly; }
    double elapsed() const { return m_elapsed; }
    double duration() const { return m_duration; }
    double position() const { return m_position; }
    bool isSeekable() const { return m_isSeekable; }
    const QList<Track> &audioTracks() const { return m_audioTracks; }
    const QList<Track> &subtitleTracks() const { return m_subtitleTracks; }
    // A broadcast rather than a film: the catalog says so, or the source (an HLS playlist without
    // an end, a length that grows or that the clock runs past). Live streams offer no seeking.
    bool isLive() const { return m_isLive; }
    // 0 to 100, kept in the user defaults for the next start; muting leaves it as it is.
    int volume() const { return m_volume; }
    bool isMuted() const { return m_isMuted; }
    // A short translated word on a request that could not be carried out while playback goes on;
    // empty when there is none. It goes by itself after a few seconds.
    const QString &notice() const { return m_notice; }

    bool showsLoading() const;
    bool canSeek() const;
    std::optional<QString> failureMessage() const;

    // `isLiveChannel`: the catalog files the entry as a live channel.
    void startIfNeeded(const WebURL &url, const QString &title, bool isLiveChannel = false);
    // By value: retry() passes the controller's own fields, which this overwrites.
    void start(WebURL url, QString title, bool isLiveChannel = false);
    void retry();
    void togglePlayback();
    void shutdown() override;
    void stopForPlaybackHandoff() override;
    void enteredBackground();
    void suspend();
    void attach(VideoSurface *view);
    void handleAudioInterruption(const QVariantMap &userInfo);
    void handleAudioRouteChange(const QVariantMap &userInfo);

    void seek(double fraction);
    void jump(double seconds);

    void selectAudio(const QString &id);
    void selectSubtitle(const std::optional<QString> &id);
    void toggleAudioOnly();

    void setVolume(int percent);
    void setMuted(bool muted);

    // The user defaults key of the volume.
    static constexpr auto kVolumeSettingsKey = "tolvarind.playerVolume";

    // Test seams: shorter waits, and a look at the running session.
    void setTimingForTesting(const Timing &timing) { m_timing = timing; }
    EnginePlayer *playerForTesting() const { return m_player.get(); }
    bool isSeekRunningForTesting() const { return m_seekTask.has_value(); }
    // The target the engine is moving to now, while it does.
    std::optional<double> activeSeekTimeForTesting() const { return m_activeSeekTime; }
    std::optional<WebURL> streamURLForTesting() const { return m_streamURL; }

Q_SIGNALS:
    void phaseChanged();
    void isBufferingChanged();
    void isPlayingChanged();
    void isAudioOnlyChanged();
    void elapsedChanged();
    void durationChanged();
    void positionChanged();
    void isSeekableChanged();
    void audioTracksChanged();
    void subtitleTracksChanged();
    void isLiveChanged();
    void volumeChanged();
    void isMutedChanged();
    void noticeChanged();

private:
    friend class VLCEventBridge;
    struct AudioConfiguration
    {
        platform::AudioSession::Category category;
        platform::AudioSession::Mode mode;
        platform::AudioSession::RouteSharingPolicy policy;
        platform::AudioSession::CategoryOptions options;
    };
    struct SeekTask
    {
        std::stop_source stop;
    };
    enum class EventKind { State, Buffering };
    struct Event
    {
        EventKind kind;
        int state = 0;
        float fill = 0;
    };

    template<typename T> void publish(T &field, T value, void (VLCPlaybackController::*changed)());
    void setPhase(Phase value);
    void setIsBuffering(bool value);
    void setIsPlaying(bool value);
    void setIsAudioOnly(bool value);
    void setElapsed(double value);
    void setDuration(double value);
    void setPosition(double value);
    void setIsSeekable(bool value);
    void setAudioTracks(QList<Track> value);
    void setSubtitleTracks(QList<Track> value);
    void setIsLive(bool value);
    void setNotice(QString value);

    bool isPlaybackOwner() const { return PlaybackOwnership::owns(this); }
    bool audioOnlyInEffect() const { return m_isAudioOnly != m_deferredAudioModeChange; }

    void tearDown(bool releasingOwnership);
    void fail(const char *message);
    void beginTimeout();
    void cancelTimeout();
    void restoreIdleTimer();
    void disableIdleTimer();

    static void deliver(QPointer<VLCPlaybackController> controller, QUuid sessionID, Event event);
    void receive(const Event &event);
    void applyEndOfStreamRule();

    void beginProgressUpdates();
    void refreshProgress();
    void updateLiveness(qint32 lengthMs, qint32 timeMs);
    void watchClock();
    // Until the stream's first picture or sound, it waits for data whatever the engine says.
    bool stillAwaitsOutput();
    void endStall();
    QList<Track> tracksFromEngine(EngineTrackKind kind, const char *fallback) const;
    void applyAudioOnlyMode();
    void applyDeferredAudioMode();
    void installRemoteCommands();
    void removeRemoteCommands();
    void updateNowPlaying();

    void showSeekIntent();
    static QCoro::Task<> performQueuedSeeks(QPointer<VLCPlaybackController> self, QUuid sessionID,
                                            std::stop_token stop);
    static QCoro::Task<bool> waitForSeek(QPointer<VLCPlaybackController> self, QUuid sessionID, std::stop_token stop,
                                         std::function<bool()> condition);

    std::shared_ptr<Engine> m_engine;
    Timing m_timing;

    Phase m_phase = Phase::idle();
    bool m_isBuffering = false;
    bool m_isPlaying = false;
    bool m_isAudioOnly = false;
    double m_elapsed = 0;
    double m_duration = 0;
    double m_position = 0;
    bool m_isSeekable = false;
    QList<Track> m_audioTracks;
    QList<Track> m_subtitleTracks;
    bool m_isLive = false;
    int m_volume = 100;
    bool m_isMuted = false;
    QString m_notice;
    QTimer *m_noticeExpiry = nullptr;

    std::unique_ptr<EnginePlayer> m_player;
    std::shared_ptr<VLCEventBridge> m_eventBridge;
    QPointer<VideoSurface> m_videoView;
    std::optional<WebURL> m_streamURL;
    QUuid m_playbackID = QUuid::createUuid();
    QTimer *m_progressTask = nullptr;
    QTimer *m_timeoutTask = nullptr;
    std::optional<SeekTask> m_seekTask;
    std::optional<double> m_queuedSeekTime;
    std::optional<double> m_activeSeekTime;
    std::optional<QUuid> m_completedSeekID;
    bool m_resumeAfterSeek = false;
    bool m_deferredAudioModeChange = false;
    double m_lastObservedElapsed = 0;
    bool m_ownsAudioSession = false;
    QString m_displayTitle = QStringLiteral("Tolvarind IPTV");
    std::optional<QString> m_savedVideoTrackID;
    QList<std::pair<platform::RemoteCommand *, platform::RemoteCommand::Token>> m_remoteCommandTargets;
    std::optional<AudioConfiguration> m_previousAudioConfiguration;
    std::optional<bool> m_previousIdleTimerState;
    const bool m_restrictToAudio;

    bool m_streamIsLiveChannel = false;
    // The first length the engine reported this session, to see it grow.
    qint32 m_firstLengthMs = 0;
    // The clock of a playing stream as last seen changing: its value, when, and how often it has
    // moved since the watch began. A stream still starting up is not stalled, only slow, and the
    // watch needs one whole step to know the clock's pace.
    struct ClockReading
    {
        qint32 timeMs = 0;
        std::chrono::steady_clock::time_point changedAt;
        int moves = 0;
    };
    QTimer *m_clockWatch = nullptr;
    std::optional<ClockReading> m_clock;
    // The longest step the clock took lately while data came, so a clock that moves in whole
    // seconds (HLS) is not taken for one that stopped.
    std::chrono::milliseconds m_clockStep{0};
    bool m_stalled = false;
    bool m_awaitingOutput = false;

    // MARK: suspension reason and audio output device

public:
    // Why the phase is suspended: the window went to the background, or another player took the slot.
    enum class SuspensionReason { Background, PlaybackHandoff };
    Q_ENUM(SuspensionReason)
    Q_PROPERTY(SuspensionReason suspensionReason READ suspensionReason NOTIFY suspensionReasonChanged)
    Q_PROPERTY(std::optional<QString> audioOutputDevice READ audioOutputDevice NOTIFY audioOutputDeviceChanged)

    // Published before the suspended phase, so a screen reading it on that phase sees the new reason.
    SuspensionReason suspensionReason() const { return m_suspensionReason; }

    // The devices of the running session's audio output, in the engine's order; empty without a
    // session or where the output lists none.
    QList<EngineAudioDevice> audioOutputDevices() const;
    // The device the user chose for this controller's streams; none plays on the system's default.
    const std::optional<QString> &audioOutputDevice() const { return m_audioOutputDevice; }
    // The device the running session plays on, as far as the engine says: the user's choice, else
    // the engine's own; empty when unknown.
    QString currentAudioOutputDevice() const;
    // Moves the running stream to `id` and keeps the choice for later streams; none goes back to
    // the device the session played on before the first choice. Choosing that device again also
    // counts as the default.
    void selectAudioOutputDevice(const std::optional<QString> &id);

Q_SIGNALS:
    void suspensionReasonChanged();
    void audioOutputDeviceChanged();

private:
    void setSuspensionReason(SuspensionReason value);
    void applyChosenAudioOutputDevice();

    SuspensionReason m_suspensionReason = SuspensionReason::Background;
    std::optional<QString> m_audioOutputDevice;
    // What the engine played on before the user's first choice; where "default" leads back to.
    std::optional<QString> m_defaultAudioOutputDevice;
};

Q_DECLARE_METATYPE(VLCPlaybackPhase)
Q_DECLARE_METATYPE(VLCPlaybackTrack)
