/*
 * Shows the frames of one QVideoSink. setVideoOutput moves the single connection to the new sink's
 * videoFrameChanged signal and keeps only the latest valid frame, asking for a repaint each time.
 * paintEvent then turns that frame into an image and draws it aspect-fit on black.
 */
#include "Car/Display/CarVideoView.h"

#include <QPainter>

namespace carplay {

CarVideoView::CarVideoView(QWidget *parent) : QWidget(parent)
{
    // Every paint fills the whole rectangle with black first, so Qt does not need to clear the
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CarVideoView::~CarVideoView() = default;

void CarVideoView::setVideoOutput(QVideoSink *sink)
{
    if (sink == m_sink)
        return;
    // The old connection is dropped first, so frames from the previous sink can no longer replace
    // the picture.
    disconnect(m_connection);
    m_sink = sink;
    m_frame = QVideoFrame();
    m_framesReceived = 0;
    if (sink) {
        m_connection = connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (!frame.isValid())
                return;
            m_frame = frame;
            // The count restarts at zero on every switch and counts only valid frames, so
            // firstFrameArrived fires once for each sink.
            if (++m_framesReceived == 1)
                Q_EMIT firstFrameArrived();
            update();
        });
    }
    update();
}

QImage CarVideoView::currentImage() const
{
    return m_frame.isValid() ? m_frame.toImage() : QImage();
}

void CarVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage image = currentImage();
    if (image.isNull())
        return;
    // For example, a 1920x1080 frame in an 800x600 view scales to 800x450 and is placed at y =
    // (600-450)/2 = 75.
    const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace carplay
