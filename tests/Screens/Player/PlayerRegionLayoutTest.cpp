// The region arithmetic of the player: what is left of the bounds once the occlusions are cut
// away, how margins follow the reading direction, and on which side each pane goes.
#include "Screens/Player/PlayerRegionLayout.h"
#include "Screens/Player/PlayerPanePlacement.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QRectF &rect, std::ostream *out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}

TEST(PlayerRegionLayoutTest, UnobscuredFrameKeepsTheLargestStripLeftByEachOcclusionInTurn)
{
    const struct
    {
        const char *name;
        QRectF bounds;
        QList<QRectF> occlusions;
        QRectF expected;
    } cases[] = {
        {"no occlusion", {0, 0, 400, 800}, {}, {0, 0, 400, 800}},
        {"a notch at the top centre: below wins", {0, 0, 400, 800}, {{150, 0, 100, 50}}, {0, 50, 400, 750}},
        {"a bar at the left edge: right wins", {0, 0, 800, 400}, {{0, 150, 50, 100}}, {50, 0, 750, 400}},
        {"bounds away from the origin", {100, 100, 400, 800}, {{250, 100, 100, 50}}, {100, 150, 400, 750}},
        // The first cut leaves the left half; the second then lies outside it. In the other order the
        // second cut goes first and the first one then takes the top.
        {"order: side then top", {0, 0, 400, 400}, {{200, 0, 200, 400}, {250, 0, 100, 50}}, {0, 0, 200, 400}},
        {"order: top then side", {0, 0, 400, 400}, {{250, 0, 100, 50}, {200, 0, 200, 400}}, {0, 50, 200, 350}},
        {"a tie goes to the earlier strip: above before below",
         {0, 0, 100, 300},
         {{0, 100, 100, 100}},
         {0, 0, 100, 100}},
        {"a tie goes to the earlier strip: left before right",
         {0, 0, 300, 100},
         {{100, 0, 100, 100}},
         {0, 0, 100, 100}},
        {"a full cover leaves nothing, at the top", {0, 0, 400, 800}, {{-10, -10, 500, 900}}, {0, 0, 400, 0}},
        {"touching the right edge takes nothing", {0, 0, 400, 800}, {{400, 0, 50, 800}}, {0, 0, 400, 800}},
        {"touching the bottom edge takes nothing", {0, 0, 400, 800}, {{0, 800, 400, 20}}, {0, 0, 400, 800}},
        {"zero width takes nothing", {0, 0, 400, 800}, {{200, 0, 0, 800}}, {0, 0, 400, 800}},
        {"zero height takes nothing", {0, 0, 400, 800}, {{0, 400, 400, 0}}, {0, 0, 400, 800}},
        {"outside the bounds takes nothing", {0, 0, 400, 800}, {{500, 0, 50, 50}}, {0, 0, 400, 800}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayerRegionLayout::unobscuredFrame(c.bounds, c.occlusions), c.expected);
    }
}

TEST(PlayerRegionLayoutTest, OcclusionMarginsBecomeLeftAndRightByReadingDirection)
{
    const platform::ReservedRegion region{platform::ReservedRegion::Kind::Occlusion,
                                          QRectF(100, 50, 200, 40),
                                          {/*top*/ 5, /*leading*/ 10,
                                           /*bottom*/ 7, /*trailing*/ 30}};
    // Left to right: leading is the left. Right to left: leading is the right.
    EXPECT_EQ(PlayerRegionLayout::occlusionFrame(region, Qt::LeftToRight), QRectF(90, 45, 240, 52));
    EXPECT_EQ(PlayerRegionLayout::occlusionFrame(region, Qt::RightToLeft), QRectF(70, 45, 240, 52));

    // The same occlusion, grown by its margins, cuts differently in each direction.
    const QRectF bounds(0, 0, 400, 100);
    const platform::ReservedRegion edge{
        platform::ReservedRegion::Kind::Occlusion, QRectF(0, 0, 40, 100), {0, 0, 0, 60}};
    EXPECT_EQ(PlayerRegionLayout::unobscuredFrame(bounds, {PlayerRegionLayout::occlusionFrame(edge, Qt::LeftToRight)}),
              QRectF(100, 0, 300, 100));
    EXPECT_EQ(PlayerRegionLayout::unobscuredFrame(bounds, {PlayerRegionLayout::occlusionFrame(edge, Qt::RightToLeft)}),
              QRectF(40, 0, 360, 100));
}

TEST(PlayerRegionLayoutTest, TheShelfTakesTheSideWhereReadingStarts)
{
    EXPECT_EQ(PlayerPanePlacement::channelEdge(Qt::LeftToRight), HorizontalEdge::Leading);
    EXPECT_EQ(PlayerPanePlacement::videoEdge(Qt::LeftToRight), HorizontalEdge::Trailing);
    EXPECT_EQ(PlayerPanePlacement::channelEdge(Qt::RightToLeft), HorizontalEdge::Trailing);
    EXPECT_EQ(PlayerPanePlacement::videoEdge(Qt::RightToLeft), HorizontalEdge::Leading);
}
