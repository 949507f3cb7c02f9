#include "Playback/VideoSurface.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoSurfaceTest, PaintsTheVisiblePartFittedOnBlack)
{
    // A 320x258 decoder picture whose bottom 18 rows are padding, drawn red.
    QImage frame(320, 258, QImage::Format_RGB32);
    frame.fill(Qt::green);
    for (int y = 240; y < 258; ++y)
        for (int x = 0; x < 320; ++x)
            frame.setPixel(x, y, qRgb(255, 0, 0));

    const struct
    {
        QSize widget;
        QRect picture;
    } cases[] = {
        {{640, 360}, {80, 0, 480, 360}}, // wider than 4:3: bars left and right
        {{320, 480}, {0, 120, 320, 240}}, // taller: bars above and below
        {{640, 480}, {0, 0, 640, 480}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.widget.width() << "x" << c.widget.height());
        VideoSurface surface;
        surface.resize(c.widget);
        EXPECT_TRUE(surface.pictureRect().isEmpty());
        surface.presentFrame(frame, QRect(0, 0, 320, 240));
        EXPECT_EQ(surface.pictureRect(), c.picture);
        EXPECT_EQ(surface.currentFrame().size(), QSize(320, 240));

        const QImage shown = surface.grab().toImage();
        EXPECT_EQ(shown.pixelColor(c.picture.center()), QColor(Qt::green));
        EXPECT_EQ(shown.pixelColor(c.picture.left() + 1, c.picture.bottom() - 1), QColor(Qt::green))
            << "the padding never shows";
        if (c.picture != QRect(QPoint(0, 0), c.widget)) {
            EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
        }

        surface.clear();
        EXPECT_EQ(surface.grab().toImage().pixelColor(c.picture.center()), QColor(Qt::black));
    }
}

} // namespace
