#include "Playback/VideoSurface.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A picture with a one-pixel checkerboard, which any scaling would blur into grey.
QImage checkerboard(const QSize &size)
{
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 128));
    return frame;
}

TEST(VideoSurfaceTest, AFrameMadeForItsSizeIsCopiedPixelForPixelBetweenBlackBars)
{
    const struct
    {
        QSize widget;
        QRect picture;
    } cases[] = {
        {{640, 360}, {80, 0, 480, 360}}, // a 4:3 picture in a wider surface: bars left and right
        {{320, 480}, {0, 120, 320, 240}}, // in a taller one: bars above and below
        {{640, 480}, {0, 0, 640, 480}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.widget.width() << "x" << c.widget.height());
        VideoSurface surface;
        surface.resize(c.widget);
        EXPECT_EQ(surface.pixelSize(), c.widget);
        EXPECT_TRUE(surface.pictureRect().isEmpty());

        const QImage frame = checkerboard(c.picture.size());
        surface.presentFrame(frame);
        EXPECT_EQ(surface.pictureRect(), c.picture);
        EXPECT_EQ(surface.framesPresented(), 1);

        const QImage shown = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.copy(c.picture), frame) << "scaled on the way to the screen";
        if (c.picture != QRect(QPoint(0, 0), c.widget)) {
            EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
            EXPECT_EQ(shown.pixelColor(c.widget.width() - 1, c.widget.height() - 1), QColor(Qt::black));
        }

        surface.clear();
        EXPECT_EQ(surface.grab().toImage().pixelColor(c.picture.center()), QColor(Qt::black));
        EXPECT_TRUE(surface.pictureRect().isEmpty());
    }
}

// Frames made before a resize reached the engine, or for a surface that was not laid out yet.
TEST(VideoSurfaceTest, AFrameOfAnotherSizeIsScaledToFitMeanwhile)
{
    const struct
    {
        QSize frame;
        QRect picture;
    } cases[] = {
        {{320, 240}, {80, 0, 480, 360}}, // smaller: enlarged
        {{960, 720}, {80, 0, 480, 360}}, // larger: reduced, never cropped
        {{400, 300}, {80, 0, 480, 360}}, // fills neither side
    };
    VideoSurface surface;
    surface.resize(640, 360);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width() << "x" << c.frame.height());
        QImage frame(c.frame, QImage::Format_RGB32);
        frame.fill(Qt::green);
        surface.presentFrame(frame);
        EXPECT_EQ(surface.pictureRect(), c.picture);
        const QImage shown = surface.grab().toImage();
        EXPECT_EQ(shown.pixelColor(c.picture.center()), QColor(Qt::green));
        EXPECT_EQ(shown.pixelColor(c.picture.left() + 1, c.picture.bottom() - 1), QColor(Qt::green));
        EXPECT_EQ(shown.pixelColor(c.picture.left() - 2, c.picture.center().y()), QColor(Qt::black));
    }
}

TEST(VideoSurfaceTest, TellsTheEngineWhenItsSizeChanges)
{
    VideoSurface surface;
    surface.resize(640, 360);
    surface.show();
    QSignalSpy changed(&surface, &VideoSurface::pixelSizeChanged);
    surface.resize(800, 450);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(surface.pixelSize(), QSize(800, 450));
}

TEST(VideoSurfaceTest, TheFrameHandedOutIsACopy)
{
    // The engine writes the next picture into a frame's memory once nobody else holds it.
    VideoSurface surface;
    surface.resize(320, 240);
    const QImage frame = checkerboard(QSize(320, 240));
    surface.presentFrame(frame);
    const QImage current = surface.currentFrame();
    EXPECT_EQ(current, frame);
    EXPECT_NE(current.constBits(), frame.constBits());
}

} // namespace
