/*
 * Keeps the latest frame and paints it centred in the widget, with black everywhere else.
 * presentFrame stores the frame and schedules a repaint. devicePictureRect works out, in device
 * pixels, where the picture lands and whether it can be copied one to one. paintEvent and
 * pictureRect turn that back into logical coordinates. Resizes and screen changes raise
 * pixelSizeChanged so the engine can make frames for the new room.
 */
#include "Playback/VideoSurface.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

VideoSurface::VideoSurface(QWidget *parent) : QWidget(parent)
{
    // paintEvent itself covers every exposed pixel, with bars around the picture or all black
    // without one, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void VideoSurface::presentFrame(const QImage &frame)
{
    m_frame = frame;
    ++m_framesPresented;
    update();
    Q_EMIT framePresented();
}

void VideoSurface::clear()
{
    m_frame = QImage();
    update();
}

QSize VideoSurface::pixelSize() const
{
    // For example, 375 logical pixels at ratio 3 give 1125 device pixels.
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

// A 1000x500 frame in a 1000x600 area fills the width, so it counts as made for the area and sits
// at (0,50). A 400x300 frame is scaled to 800x600 and centred at x 100.
QRect VideoSurface::devicePictureRect(bool *unscaled) const
{
    const QSize area = pixelSize();
    if (m_frame.isNull() || area.isEmpty())
        return {};
    QSize shown = m_frame.size();
    // The engine fits its frames to the room it was told of: one side fills it, the other fits.
    const bool madeForArea = shown.width() <= area.width() && shown.height() <= area.height() &&
        (shown.width() == area.width() || shown.height() == area.height());
    if (!madeForArea)
        shown = shown.scaled(area, Qt::KeepAspectRatio);
    if (unscaled)
        *unscaled = madeForArea;
    return QRect(QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown);
}

QRect VideoSurface::pictureRect() const
{
    const QRect device = devicePictureRect(nullptr);
    const qreal ratio = devicePixelRatioF();
    return QRectF(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio).toRect();
}

bool VideoSurface::event(QEvent *event)
{
    // A screen of another scale changes pixelSize without any resize event.
    if (event->type() == QEvent::ScreenChangeInternal)
        Q_EMIT pixelSizeChanged();
    return QWidget::event(event);
}

void VideoSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT pixelSizeChanged();
}

void VideoSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    bool unscaled = false;
    const QRect device = devicePictureRect(&unscaled);
    const qreal ratio = devicePixelRatioF();
    const QRectF picture(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio);
    // The bars stop at whole pixels inside the picture, which is drawn over any seam they leave.
    const QPoint innerTopLeft(int(std::ceil(picture.left())), int(std::ceil(picture.top())));
    const QPoint innerEnd(int(std::floor(picture.right())), int(std::floor(picture.bottom())));
    const QRect inner(innerTopLeft, QSize(innerEnd.x() - innerTopLeft.x(), innerEnd.y() - innerTopLeft.y()));
    // Only the parts of the repaint area outside the picture are filled; with no picture, inner is
    // empty and the whole area turns black.
    for (const QRect &bar : QRegion(event->rect()).subtracted(inner))
        painter.fillRect(bar, Qt::black);
    if (device.isEmpty())
        return;
    if (unscaled) {
        // Device pixels one to one: the frame is copied to the screen as it is.
        painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        painter.drawImage(device.topLeft(), m_frame);
        return;
    }
    // Only a frame made for another size reaches this point; it is smoothed into the logical
    // picture rect until a matching frame arrives.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(picture, m_frame);
}
