#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class VideoSurface;
class WebURL;
struct EngineAudioDevice;

// The roles the phone player asks of its playback engine. The program uses libVLC behind them
// (LibVlcEngine); state-machine tests use a scripted engine. Every call is made on the GUI thread.

// The player's state as the controller reads it. libVLC's own states are mapped onto these codes;
// everything the controller has no use for reads as Other.
enum class EngineState : int { Other = 0, Opening = 1, Playing = 2, Paused = 3, Stopped = 4, Stopping = 5, Error = 6 };

enum class EngineTrackKind { Audio, Text, Video };

// Pictures the engine handed to the output, and those it dropped on purpose (too late to show on
// a machine that cannot keep up, or replaced by a newer one before the surface took it).
struct EnginePictureCounts
{
    quint64 displayed = 0;
    quint64 late = 0;
    quint64 superseded = 0;
};

struct EngineTrack
{
    QString id;
    // The engine's own description ("Track 1 - [Italian]"), in the engine's language.
    QString name;
    bool isSelected = false;
    // The language code and the title the media gives the track; empty when it gives none.
    QString language{};
    QString title{};

    bool operator==(const EngineTrack &) const = default;
};

// Receives the player's notifications on whatever thread the engine uses; an implementation only
// copies the values and hands them to the GUI thread.
class EngineDelegate
{
public:
    virtual ~EngineDelegate() = default;
    virtual void stateChanged(int code) = 0;
    // 1.0 means the buffer is full.
    virtual void bufferingChanged(float fill) = 0;
};

class EngineMedia
{
public:
    virtual ~EngineMedia() = default;
    virtual void addOption(const QString &option) = 0;
    // The caller knows the source is a live broadcast; the engine need not ask the source itself.
    virtual void setKnownLive();
};

class EnginePlayer
{
public:
    virtual ~EnginePlayer() = default;

    // Notifications reach the delegate while it is set and never after it was cleared.
    virtual void setDelegate(std::shared_ptr<EngineDelegate> delegate) = 0;
    // No surface means no video output; audio goes on.
    virtual void setRenderTarget(VideoSurface *surface) = 0;
    virtual VideoSurface *renderTarget() const = 0;
    virtual void setMedia(std::unique_ptr<EngineMedia> media) = 0;
    // 0 fits the video to the surface.
    virtual void setVideoScaleFactor(double factor) = 0;

    // Asynchronous: the state notifications follow.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

    virtual bool canPause() const = 0;
    virtual bool isPlaying() const = 0;
    virtual EngineState state() const = 0;
    // Milliseconds.
    virtual qint32 time() const = 0;
    virtual void setTime(double milliseconds) = 0;
    // Answers whether the jump was accepted; `completion` runs later, once, on any thread.
    virtual bool jump(qint32 offsetMilliseconds, std::function<void()> completion) = 0;
    // The last jump completed without moving: the source cannot go back there, and plays on.
    virtual bool jumpRefused() const;
    // Milliseconds; 0 or less when the media reports no length (live streams), or without media.
    virtual qint32 length() const = 0;
    virtual bool hasMedia() const = 0;
    // 0 to 1.
    virtual double position() const = 0;
    // Whether a seek can reach another point of the media without losing it.
    virtual bool isSeekable() const = 0;
    // The source says it is live (an HLS playlist without an end): its length is a moving window.
    virtual bool isLive() const;
    // A picture or a sound of the media has reached the output. Bytes that decode to neither (a page
    // of text, noise) never make it true, however many come.
    virtual bool hasPresented() const;
    // The engine's own count of the media's pictures so far; none where it keeps no count.
    virtual std::optional<EnginePictureCounts> pictureCounts() const;

    // What the caller asked for; a seek under way may silence the output for a moment on its own.
    virtual void setMuted(bool muted) = 0;
    // Whether the output is silent now, as far as the engine can tell.
    virtual bool isMuted() const;
    // 0 to 100, 100 being the stream's own level.
    virtual void setVolume(int percent);

    // In the engine's order, without "disable" entries.
    virtual QList<EngineTrack> tracks(EngineTrackKind kind) const = 0;
    virtual void selectTrack(EngineTrackKind kind, const QString &id) = 0;
    virtual void deselectAllTracks(EngineTrackKind kind) = 0;

    // The devices of the player's audio output module, in the engine's order; empty where the
    // module lists none (it may still play).
    virtual QList<EngineAudioDevice> audioOutputDevices() const;
    // The device in use; empty when the engine does not say.
    virtual QString audioOutputDevice() const;
    // Moves the sound to `id`, one of audioOutputDevices(), at once.
    virtual void setAudioOutputDevice(const QString &id);
};

class Engine
{
public:
    virtual ~Engine() = default;
    // None when the address cannot be opened.
    virtual std::unique_ptr<EngineMedia> makeMedia(const WebURL &url) = 0;
    virtual std::unique_ptr<EnginePlayer> makePlayer(const QStringList &instanceOptions) = 0;
};

struct EngineAudioDevice
{
    QString id;
    QString name;

    bool operator==(const EngineAudioDevice &) const = default;
};

inline void EngineMedia::setKnownLive() { }
inline bool EnginePlayer::jumpRefused() const
{
    return false;
}
inline bool EnginePlayer::isLive() const
{
    return false;
}
inline bool EnginePlayer::hasPresented() const
{
    return true;
}
inline std::optional<EnginePictureCounts> EnginePlayer::pictureCounts() const
{
    return std::nullopt;
}
inline bool EnginePlayer::isMuted() const
{
    return false;
}
inline void EnginePlayer::setVolume(int) { }

// An engine without device choice plays on its default output.
inline QList<EngineAudioDevice> EnginePlayer::audioOutputDevices() const
{
    return {};
}
inline QString EnginePlayer::audioOutputDevice() const
{
    return {};
}
inline void EnginePlayer::setAudioOutputDevice(const QString &) { }
