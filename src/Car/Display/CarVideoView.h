#pragma once

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

namespace carplay {

// The car's video, full screen: the frames of one video output drawn aspect-fit on black. A frame
// is turned into an image only when it is painted, so frames the screen cannot show cost nothing.
class CarVideoView : public QWidget
{
    Q_OBJECT

public:
    explicit CarVideoView(QWidget *parent = nullptr);
    ~CarVideoView() override;

    // Follows `sink` from now on; none stops and clears the picture.
    void setVideoOutput(QVideoSink *sink);
    QVideoSink *videoOutput() const { return m_sink; }

    bool hasFrame() const { return m_frame.isValid(); }
    int framesReceived() const { return m_framesReceived; }
    QImage currentImage() const;

Q_SIGNALS:
    void firstFrameArrived();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_connection;
    QVideoFrame m_frame;
    int m_framesReceived = 0;
};

} // namespace carplay
