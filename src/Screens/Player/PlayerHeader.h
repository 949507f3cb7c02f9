#pragma once

#include <QWidget>

class AudioRoutePicker;
class PlayerButton;
class PlayerLabel;
class PlayerScreen;
class QHBoxLayout;

// The top of the player's chrome: the close button, the channel's name and category, and the audio
// output choice, over a gradient that darkens the video towards the top edge.
class PlayerHeader : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerHeader(PlayerScreen &screen, QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    void render();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateMargins();

    PlayerScreen &m_screen;
    bool m_compact = false;
    QHBoxLayout *m_layout = nullptr;
    PlayerButton *m_close = nullptr;
    PlayerLabel *m_title = nullptr;
    PlayerLabel *m_group = nullptr;
    AudioRoutePicker *m_route = nullptr;
};
