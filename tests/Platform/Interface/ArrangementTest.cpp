// The arrangement layer: the desktop sets a division aside only when the shelf fits beside a video
// of 640 by 360, and an arrangement follows its container and reports only real changes.
#include "Platform/Interface/Arrangement.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using platform::ReservedRegion;

// The cases put the thresholds at 1000 wide, a 360 shelf beside a 640 video, and 360 high. At 999
// by 720 nothing is reserved, at 1000 by 720 the leading 360 columns are. Right to left, the
// division starts at width minus 360: 1000 − 360 = 640 and 1920 − 360 = 1560.
TEST(ArrangementTest, TheDesktopReservesADivisionOnlyWhereTheShelfFitsBesideTheVideo)
{
    const platform::DesktopRegionProvider desktop;
    const struct
    {
        QSizeF size;
        Qt::LayoutDirection direction;
        std::optional<QRectF> division;
    } cases[] = {
        {{999, 720}, Qt::LeftToRight, std::nullopt},
        {{1000, 720}, Qt::LeftToRight, QRectF(0, 0, 360, 720)},
        {{1000, 720}, Qt::RightToLeft, QRectF(640, 0, 360, 720)},
        {{1920, 1080}, Qt::RightToLeft, QRectF(1560, 0, 360, 1080)},
        {{1000, 359}, Qt::LeftToRight, std::nullopt},
        {{1000, 360}, Qt::LeftToRight, QRectF(0, 0, 360, 360)},
        {{360, 800}, Qt::LeftToRight, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " " << int(c.direction));
        const QList<ReservedRegion> regions = desktop.reservedRegions(c.size, c.direction);
        if (!c.division) {
            EXPECT_TRUE(regions.isEmpty());
            continue;
        }
        // The desktop provider gives a single region, the division, and never an occlusion.
        ASSERT_EQ(regions.size(), 1) << "the desktop has no occlusions";
        EXPECT_EQ(regions.first().kind, ReservedRegion::Kind::Division);
        EXPECT_EQ(regions.first().frame, *c.division);
    }
}

TEST(ArrangementTest, FollowsTheContainerAndMapsRegionsIntoItsDescendants)
{
    platform::DesktopRegionProvider desktop;
    QWidget container;
    container.resize(800, 600);
    // The inner widget sits at 360,20, so the same division mapped into it is moved by that
    // offset: (0,0) becomes (−360,−20).
    auto *inner = new QWidget(&container);
    inner->setGeometry(360, 20, 400, 300);
    container.show();
    platform::Arrangement arrangement(&container, desktop);
    QSignalSpy changes(&arrangement, &platform::Arrangement::regionsChanged);
    EXPECT_FALSE(arrangement.hasDivision());

    // 900 is still under the 1000 threshold, so the arrangement stays without a division and must
    // emit nothing.
    container.resize(900, 600);
    EXPECT_EQ(changes.count(), 0) << "still too narrow: nothing changed";
    // At 1200 by 700 the division appears with the container's full height of 700, and exactly one
    // change is reported.
    container.resize(1200, 700);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(arrangement.hasDivision());
    EXPECT_EQ(arrangement.reservedRegions(ReservedRegion::Kind::Division, inner).first().frame,
              QRectF(-360, -20, 360, 700));
    EXPECT_TRUE(arrangement.reservedRegions(ReservedRegion::Kind::Occlusion).isEmpty());

    // A change of layout direction alone counts as a change: the division moves to 1200 − 360 =
    // 840.
    container.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(arrangement.reservedRegions(ReservedRegion::Kind::Division).first().frame, QRectF(840, 0, 360, 700));

    // At 700 wide the division goes away, which is the third change.
    container.resize(700, 700);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(arrangement.hasDivision());
}
