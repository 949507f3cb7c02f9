#pragma once

#include <QWidget>

class PlayerLabel;
class PlayerScreen;
class QLabel;
class VideoSurface;

// The bottom layer of the video pane: the surface libVLC renders into and, in audio-only mode, the
// card saying that sound goes on with the screen locked. A click on it toggles the controls.
class PlayerVideoContent : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerVideoContent(PlayerScreen &screen, QWidget *parent = nullptr);

    VideoSurface *surface() const { return m_surface; }
    QWidget *audioOnlyCard() const { return m_audioOnlyCard; }
    void render();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PlayerScreen &m_screen;
    VideoSurface *m_surface = nullptr;
    QWidget *m_audioOnlyCard = nullptr;
    QLabel *m_audioOnlySymbol = nullptr;
    QLabel *m_audioOnlyTitle = nullptr;
    PlayerLabel *m_audioOnlyMessage = nullptr;
};
