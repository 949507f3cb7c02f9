#pragma once

#include "Core/Channel.h"
#include "Platform/Interface/FullScreenCover.h"
#include "Platform/Interface/ScenePhase.h"
#include "Playback/PlayerChannelScope.h"
#include "Playback/VLCPlaybackController.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class Engine;
class LibraryModel;
class PlayerChannelShelf;
class PlayerChrome;
class PlayerUnobscuredRegion;
class PlayerVideoContent;
class QTimer;

namespace platform {
class Arrangement;
}

// The full-screen phone player for one channel. A channel list presents it in a full-screen cover;
// it owns its playback controller, starts the stream when the cover appears and shuts it down when
// the cover is dismissed. Beside the video it shows the list it was opened from while the window
// has room for it. The controls hide by themselves 5 seconds after playback settles, unless
// assistive technology is listening. GUI thread only.
//
// Keys: Escape leaves full screen, else closes; Space plays and pauses, the left and right arrows
// jump 15 seconds, the up and down arrows change the volume and M mutes, Page Up and Page Down (and
// the media keys Previous and Next) play the previous or next entry of the list beside the video,
// F11 switches the window's full screen; a focused control keeps the keys it uses itself. In full
// screen the list steps aside and the video takes the whole window, and the controls come back
// when the mouse moves.
class PlayerScreen : public QWidget, public platform::CoverContent
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds controlsHideDelay{5'000};
        std::chrono::milliseconds fade{200};
    };

    // Without a scope the shelf lists the channel's kind and category. The program passes no
    // engine and plays on libVLC; tests pass a scripted one.
    PlayerScreen(LibraryModel &library, Channel channel,
                 std::optional<PlayerChannelScope> selectionScope = std::nullopt, std::shared_ptr<Engine> engine = {},
                 QWidget *parent = nullptr);
    ~PlayerScreen() override;

    // Makes this the player that a channel list's row opens; the program and the tests call it once.
    static void openFromChannelLists();

    // sRGB (0.69, 0.96, 0.36): status symbols, buttons, the slider, the chosen audio output.
    static QColor accent();
    // Whole seconds as "m:ss", or "h:mm:ss" from an hour on, in the digits of the interface
    // language; negative times read 0:00.
    static QString timeLabel(double seconds);

    const Channel &channel() const { return m_channel; }
    const PlayerChannelScope &selectionScope() const { return m_selectionScope; }
    VLCPlaybackController &playback() const { return *m_playback; }

    bool controlsVisible() const { return m_controlsVisible; }
    bool hasActiveDivision() const { return m_hasActiveDivision; }
    bool isSeeking() const { return m_isSeeking; }
    double seekPosition() const { return m_seekPosition; }
    bool isControlsHidePending() const;

    // Switches to another channel in place (the shelf's rows).
    void selectChannel(const Channel &selected);
    // Shows or hides the controls after a click on the video; nothing while the shelf is beside it.
    void toggleControls();
    // (Re)arms the auto-hide when playback has settled.
    void scheduleControlsHide();
    // The close button: shuts playback down, then dismisses the cover.
    void close();
    void toggleFullScreen();

    // The buttons' and keys' operations; each re-arms the auto-hide.
    void togglePlayback();
    void jumpBackward();
    void jumpForward();
    void toggleAudioOnly();
    // A change of the volume also ends the muting, as on every desktop player.
    void setVolume(int percent);
    void toggleMute();
    // Plays the entry `step` rows away in the list beside the video (shown or not), reading further
    // pages of it as needed; nothing past its true ends.
    void playNeighbour(int step);
    // The mouse moved over the video: in full screen the controls come back.
    void pointerMoved();

    static constexpr int kVolumeStep = 5;

    // The window the player covers is full screen.
    bool isFullScreen() const;

    // The seek slider's edit: begun with the thumb where playback stands, moved, and ended with one seek.
    void beginSeeking();
    void setSeekPosition(double fraction);
    void endSeeking();

    void coverDidAppear() override;
    void coverDidDisappear() override;

    // Test seams: the engine of screens made without one (as a list makes them; none is libVLC's),
    // shorter waits, and the pieces by role.
    static void setDefaultEngineForTesting(std::shared_ptr<Engine> engine);
    void setTimingForTesting(const Timing &timing) { m_timing = timing; }
    PlayerChrome *chromeForTesting() const { return m_chrome; }
    PlayerChannelShelf *shelfForTesting() const { return m_shelf; }
    PlayerVideoContent *videoContentForTesting() const { return m_videoContent; }

Q_SIGNALS:
    // After the screen has drawn a change of its own state or of its controller's.
    void rendered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setControlsVisible(bool visible, bool animated = false);
    void cancelControlsHide();
    void revealControls();
    void watchWindow(QWidget *window);
    void applyPhaseRule();
    void applyScenePhase(platform::ScenePhase::Phase phase);
    void applyDivisionChange();
    void layoutPanes();
    void scheduleRender();
    void render();

    LibraryModel &m_library;
    Channel m_channel;
    const PlayerChannelScope m_selectionScope;
    std::unique_ptr<VLCPlaybackController> m_playback;
    Timing m_timing;

    bool m_controlsVisible = true;
    bool m_hasActiveDivision = false;
    QTimer *m_hideControlsTask = nullptr;
    bool m_isSeeking = false;
    double m_seekPosition = 0;

    bool m_presented = false;
    bool m_renderPending = false;
    bool m_animateChrome = false;
    VLCPlaybackPhase m_renderedPhase;
    std::optional<Qt::WindowStates> m_windowStateBeforeFullScreen;
    QPointer<QWidget> m_watchedWindow;

    platform::Arrangement *m_arrangement = nullptr;
    PlayerChannelShelf *m_shelf = nullptr;
    PlayerUnobscuredRegion *m_shelfPane = nullptr;
    QWidget *m_videoPane = nullptr;
    PlayerVideoContent *m_videoContent = nullptr;
    PlayerUnobscuredRegion *m_videoRegion = nullptr;
    PlayerChrome *m_chrome = nullptr;
    PlayerUnobscuredRegion *m_chromeRegion = nullptr;
};
