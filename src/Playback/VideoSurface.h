#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// Shows the latest video frame, fitted to the widget with black bars, so the player's controls can
// be drawn over it as ordinary child widgets. Fed on the GUI thread by the engine, which makes its
// frames at pixelSize() with the picture's aspect kept: such a frame is painted pixel for pixel. A
// frame of another size (made before a resize reached the engine) is scaled to fit meanwhile, so a
// resize never shows black or a torn picture.
class VideoSurface : public QWidget
{
    Q_OBJECT

public:
    explicit VideoSurface(QWidget *parent = nullptr);

    void presentFrame(const QImage &frame);
    // Back to black, as when no video plays.
    void clear();

    // A copy of the frame shown: the engine reuses the frame's memory once the surface lets go of it.
    QImage currentFrame() const { return m_frame.copy(); }
    qint64 framesPresented() const { return m_framesPresented; }
    // Where the picture is drawn inside the widget.
    QRect pictureRect() const;
    // The widget's size in device pixels: the room a frame made for this surface fills.
    QSize pixelSize() const;

Q_SIGNALS:
    void framePresented();
    // The widget was resized or moved to a screen of another scale.
    void pixelSizeChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The picture in device pixels; unscaled when the frame was made for this size.
    QRect devicePictureRect(bool *unscaled) const;

    QImage m_frame;
    qint64 m_framesPresented = 0;
};
