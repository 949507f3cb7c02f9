#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// Shows the latest video frame, fitted to the widget with black bars, so the player's controls can
// be drawn over it as ordinary child widgets. Fed on the GUI thread by the engine.
class VideoSurface : public QWidget
{
    Q_OBJECT

public:
    explicit VideoSurface(QWidget *parent = nullptr);

    // `visible` is the part of `frame` that holds the picture (decoders may pad the bottom).
    void presentFrame(const QImage &frame, const QRect &visible);
    // Back to black, as when no video plays.
    void clear();

    QImage currentFrame() const;
    qint64 framesPresented() const { return m_framesPresented; }
    // Where the picture is drawn inside the widget.
    QRect pictureRect() const;

Q_SIGNALS:
    void framePresented();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    QRect m_visible;
    qint64 m_framesPresented = 0;
};
