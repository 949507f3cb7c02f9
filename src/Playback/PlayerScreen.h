#pragma once

#include "Core/Channel.h"
#include "Platform/FullScreenCover.h"
#include "Playback/PlayerChannelScope.h"

#include <QWidget>

#include <memory>
#include <optional>

class Engine;
class LibraryModel;
class VLCPlaybackController;

// The full-screen phone player for one channel. A channel list presents it in a full-screen cover;
// it owns its playback controller, starts the stream when the cover appears and shuts it down when
// the cover is dismissed. GUI thread only.
class PlayerScreen : public QWidget, public platform::CoverContent
{
    Q_OBJECT

public:
    // Without a scope the shelf lists the channel's kind and category. The program passes no
    // engine and plays on libVLC; tests pass a scripted one.
    PlayerScreen(LibraryModel &library, Channel channel,
                 std::optional<PlayerChannelScope> selectionScope = std::nullopt, std::shared_ptr<Engine> engine = {},
                 QWidget *parent = nullptr);
    ~PlayerScreen() override;

    const Channel &channel() const { return m_channel; }
    const PlayerChannelScope &selectionScope() const { return m_selectionScope; }
    VLCPlaybackController &playback() const { return *m_playback; }

    // Switches to another channel in place (the shelf's rows).
    void selectChannel(const Channel &selected);
    // The close button: shuts playback down, then dismisses the cover.
    void close();

    void coverDidAppear() override;
    void coverDidDisappear() override;

private:
    LibraryModel &m_library;
    Channel m_channel;
    const PlayerChannelScope m_selectionScope;
    std::unique_ptr<VLCPlaybackController> m_playback;
};
