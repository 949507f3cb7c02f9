#include "Playback/VideoSurface.h"

#include <QPainter>

VideoSurface::VideoSurface(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void VideoSurface::presentFrame(const QImage &frame, const QRect &visible)
{
    m_frame = frame;
    m_visible = visible.intersected(frame.rect());
    ++m_framesPresented;
    update();
    Q_EMIT framePresented();
}

void VideoSurface::clear()
{
    m_frame = QImage();
    m_visible = QRect();
    update();
}

QImage VideoSurface::currentFrame() const
{
    return m_frame.isNull() ? QImage() : m_frame.copy(m_visible);
}

QRect VideoSurface::pictureRect() const
{
    if (m_frame.isNull() || m_visible.isEmpty())
        return {};
    const QSize fitted = m_visible.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame, m_visible);
}
