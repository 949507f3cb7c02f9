/*
 * Holds the process-wide now-playing information and signals each replacement; the shared instance
 * attaches itself to MprisService when it is created.
 */
#include "Platform/Media/NowPlayingInfoCenter.h"

#include "Platform/Media/MprisService.h"

namespace platform {

NowPlayingInfoCenter &NowPlayingInfoCenter::shared()
{
    static NowPlayingInfoCenter *instance = [] {
        auto *center = new NowPlayingInfoCenter();
        MprisService::shared().attach(center);
        return center;
    }();
    return *instance;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info)
{
    m_info = std::move(info);
    // Emitted even when the new value equals the old one.
    Q_EMIT nowPlayingInfoChanged();
}

} // namespace platform
