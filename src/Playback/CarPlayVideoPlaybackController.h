#pragma once

#include "Platform/Media/AudioSession.h"
#include "Platform/Media/PlatformPlayer.h"
#include "Platform/Media/RemoteCommandCenter.h"
#include "Platform/Web/WebURL.h"
#include "Playback/PlaybackOwnership.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QVideoSink>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Plays one stream on the car screen through the platform player. It holds the playback slot
// from `start` to the next `shutdown`, and while it does it owns the audio session, the system
// media commands and the now-playing information. GUI thread only.
class CarPlayVideoPlaybackController : public QObject, public PlaybackOwning
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isExternalPlaybackActive READ isExternalPlaybackActive NOTIFY isExternalPlaybackActiveChanged)

public:
    // The progress poll and the watchdog; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds progressInterval{500};
        std::chrono::milliseconds watchdog{30'000};
    };

    static constexpr double kPreferredForwardBuffer = 3.0;

    explicit CarPlayVideoPlaybackController(QObject *parent = nullptr);
    ~CarPlayVideoPlaybackController() override;

    bool isPlaying() const { return m_isPlaying; }
    double elapsed() const { return m_elapsed; }
    double duration() const { return m_duration; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool isExternalPlaybackActive() const { return m_isExternalPlaybackActive; }

    bool hasPlayer() const { return m_player != nullptr; }
    bool isPlaybackOwner() const { return PlaybackOwnership::owns(this); }
    const QString &title() const { return m_title; }
    const std::optional<WebURL> &currentItemURL() const { return m_currentItemURL; }
    // Where the current playback's frames go; the car display shows it. None while idle.
    QVideoSink *videoLayer() const { return m_videoLayer.get(); }

    void start(const WebURL &url, const QString &title);
    void pause();
    void resume();
    void seek(double seconds);
    void shutdown() override;
    void stopForPlaybackHandoff() override;

    void setTimingForTesting(Timing timing) { m_timing = timing; }
    platform::PlatformPlayer *playerForTesting() const { return m_player.get(); }

Q_SIGNALS:
    void isPlayingChanged(bool isPlaying);
    void elapsedChanged(double elapsed);
    void durationChanged(double duration);
    void errorMessageChanged(const std::optional<QString> &errorMessage);
    void isExternalPlaybackActiveChanged(bool active);

private:
    struct AudioConfiguration
    {
        platform::AudioSession::Category category;
        platform::AudioSession::Mode mode;
        platform::AudioSession::RouteSharingPolicy policy;
        platform::AudioSession::CategoryOptions options;
    };

    void refreshProgress();
    void publishNowPlaying();
    void installRemoteCommands();
    void beginTimeout();
    void cancelTimeout();
    void fail(const QString &message);
    void observePlayer(QUuid identifier);
    // Runs `work` as a later task on the GUI thread, dropped if this controller is gone by then.
    void post(std::function<void()> work);
    bool isCurrent(const QUuid &identifier) const { return isPlaybackOwner() && m_playbackID == identifier; }

    void setIsPlaying(bool value);
    void setElapsed(double value);
    void setDuration(double value);
    void setErrorMessage(std::optional<QString> value);
    void setIsExternalPlaybackActive(bool value);

    bool m_isPlaying = false;
    double m_elapsed = 0;
    double m_duration = 0;
    std::optional<QString> m_errorMessage;
    bool m_isExternalPlaybackActive = false;

    std::optional<WebURL> m_currentItemURL;
    std::unique_ptr<platform::PlatformPlayer> m_player;
    std::unique_ptr<QVideoSink> m_videoLayer;
    QList<QMetaObject::Connection> m_observations;
    QList<QMetaObject::Connection> m_subscriptions;
    // A task may end from inside its own timer's signal, so timers are deleted later, never in place.
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    using Task = std::unique_ptr<QTimer, DeleteLater>;
    static void endTask(Task &task);

    Task m_progressTask;
    Task m_timeoutTask;
    QList<std::pair<platform::RemoteCommand *, platform::RemoteCommand::Token>> m_remoteTargets;
    QUuid m_playbackID = QUuid::createUuid();
    std::optional<QUuid> m_resumeRequestID;
    QString m_title = QStringLiteral("Tolvarind IPTV");
    std::optional<AudioConfiguration> m_previousAudio;
    bool m_ownsAudioSession = false;
    Timing m_timing;
};
