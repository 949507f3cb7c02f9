#pragma once

#include "Playback/VLCPlaybackController.h"

#include <QWidget>

class PlayerButton;
class PlayerScreen;
class PlayerSeekSlider;
class QBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

// The bottom of the player's chrome: the seek slider with its time row, the 15-second jumps and
// play/pause, the STREAM badge, the mute button and the volume slider, the playback options and the
// audio and subtitle menu, over a gradient that darkens the video towards the bottom edge. Media
// controls read left to right in every language.
class PlayerTransport : public QWidget
{
    Q_OBJECT

public:
    // The slider works in steps this fine.
    static constexpr int kSliderSteps = 10'000;
    static constexpr int kVolumeSliderWidth = 96;
    // Side by side with the transport buttons, the sound controls need this much width; a stacked
    // row always has room for the mute button. Without them the keys still set the sound.
    static constexpr int kMuteButtonFrom = 420;
    static constexpr int kVolumeSliderFrom = 540;

    explicit PlayerTransport(PlayerScreen &screen, QWidget *parent = nullptr);

    // `compact` below 360 high, `narrow` below 360 wide.
    void setSize(bool compact, bool narrow);
    bool isCompact() const { return m_compact; }
    bool isNarrow() const { return m_narrow; }
    void render();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateMetrics();
    void renderOptionsMenu();
    void renderTracksMenu();
    void sliderValueChanged(int value);

    PlayerScreen &m_screen;
    VLCPlaybackController &m_playback;
    bool m_compact = false;
    bool m_narrow = false;
    bool m_updatingSlider = false;

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_seekBlock = nullptr;
    PlayerSeekSlider *m_slider = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_duration = nullptr;
    QBoxLayout *m_buttonRow = nullptr;
    QWidget *m_transportButtons = nullptr;
    PlayerButton *m_back = nullptr;
    PlayerButton *m_playPause = nullptr;
    PlayerButton *m_forward = nullptr;
    QWidget *m_streamBadge = nullptr;
    QLabel *m_streamSymbol = nullptr;
    QLabel *m_streamText = nullptr;
    PlayerButton *m_mute = nullptr;
    PlayerSeekSlider *m_volume = nullptr;
    PlayerButton *m_options = nullptr;
    QMenu *m_optionsMenu = nullptr;
    PlayerButton *m_tracks = nullptr;
    QMenu *m_tracksMenu = nullptr;

    // What the menus were last built from, so an unchanged state leaves an open menu alone.
    std::optional<bool> m_optionsBuiltForAudioOnly;
    std::optional<std::pair<QList<VLCPlaybackTrack>, QList<VLCPlaybackTrack>>> m_tracksBuiltFor;
};
