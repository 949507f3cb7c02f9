#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVideoSink>

#include <functional>
#include <memory>

namespace platform {

// What the player is asked to play: the address, how far ahead it should buffer and the title
// it carries as external metadata (a common title tagged with a language). Qt Multimedia has no
// forward-buffer setting, so the real player keeps that value only for whoever reads it.
struct PlayerItem
{
    QUrl url;
    double preferredForwardBufferDuration = 0; // seconds
    QString title;
    QString titleLanguage = QStringLiteral("und");
};

enum class PlayerItemStatus { unknown, readyToPlay, failed };
enum class PlayerTimeControlStatus { paused, waitingToPlayAtSpecifiedRate, playing };

// The platform's media player with the roles the car video uses: one item, its status, play,
// pause, seek with a completion, times, external-playback flags and a video output. The real one
// runs Qt Multimedia (GStreamer) on a thread of its own and answers from what that thread reports;
// `setFactoryForTesting` swaps in a scriptable one. GUI thread only.
class PlatformPlayer : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<PlatformPlayer>(const PlayerItem &item)>;
    using SeekCompletion = std::function<void(bool finished)>;

    // A player holding `item`, loading it at once and paused until told to play.
    static std::unique_ptr<PlatformPlayer> create(const PlayerItem &item);
    // An empty factory restores the real player.
    static void setFactoryForTesting(Factory factory);

    ~PlatformPlayer() override;

    virtual bool hasItem() const = 0;
    virtual PlayerItemStatus itemStatus() const = 0;
    virtual PlayerTimeControlStatus timeControlStatus() const = 0;
    // Seconds; at the end of a finished item this is its duration.
    virtual double currentTime() const = 0;
    // Seconds; 0 without an item, for live streams and while unknown.
    virtual double duration() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // The completion runs later on the GUI thread: finished is false when a later seek or the
    // item's removal got there first.
    virtual void seek(double seconds, SeekCompletion completion = {}) = 0;
    virtual void replaceCurrentItemWithNone() = 0;

    const PlayerItem &item() const { return m_item; }

    // Frames of the current item go to this sink; none detaches the output.
    void setVideoOutput(QVideoSink *sink);
    QVideoSink *videoOutput() const { return m_videoOutput; }

    // The desktop has no AirPlay: the flags are kept for whoever asks, and playback never goes external.
    bool allowsExternalPlayback() const { return m_allowsExternalPlayback; }
    void setAllowsExternalPlayback(bool allows) { m_allowsExternalPlayback = allows; }
    bool usesExternalPlaybackWhileExternalScreenIsActive() const { return m_usesExternalWhileScreenActive; }
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) { m_usesExternalWhileScreenActive = uses; }
    virtual bool isExternalPlaybackActive() const { return false; }

Q_SIGNALS:
    void itemStatusChanged();
    void timeControlStatusChanged();

protected:
    explicit PlatformPlayer(PlayerItem item);

private:
    PlayerItem m_item;
    QPointer<QVideoSink> m_videoOutput;
    bool m_allowsExternalPlayback = false;
    bool m_usesExternalWhileScreenActive = false;
};

} // namespace platform
