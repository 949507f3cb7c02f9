#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace platform {

enum class NowPlayingMediaType : unsigned { None = 0, Audio = 1, Video = 2 };

// What the system's media controls show about the media being played.
struct NowPlayingInfo
{
    QString title;
    QString artist;
    NowPlayingMediaType mediaType = NowPlayingMediaType::None;
    double playbackRate = 0.0;
    double defaultPlaybackRate = 1.0;
    // Seconds; absent when the media has no known length (live streams).
    std::optional<double> playbackDuration;
    std::optional<double> elapsedPlaybackTime;
    bool isLiveStream = false;

    bool operator==(const NowPlayingInfo &) const = default;
};

// The process-wide now-playing information, offered to the desktop as an MPRIS2 player. GUI thread only.
class NowPlayingInfoCenter : public QObject
{
    Q_OBJECT

public:
    static NowPlayingInfoCenter &shared();

    const std::optional<NowPlayingInfo> &nowPlayingInfo() const { return m_info; }
    // Replaces the whole information; nothing clears it.
    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);

Q_SIGNALS:
    void nowPlayingInfoChanged();

private:
    NowPlayingInfoCenter() = default;

    std::optional<NowPlayingInfo> m_info;
};

} // namespace platform
