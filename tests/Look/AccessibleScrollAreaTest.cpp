// A scroll area as a screen reader meets it when the content shrinks under it: the scroll bars that
// went away leave no place behind, and a reader still counting them is told there is nothing there.
#include "Look/AccessibleScrollArea.h"
#include "Look/ScrollPage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counted on a later turn of the event loop, as Qt lays out the scroll bars.
void settle()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST(AccessibleScrollAreaTest, AScrollBarThatWentAwayLeavesNoPlaceForAReaderCountingItStill)
{
    AccessibleScrollArea::install();
    const struct
    {
        const char *area;
        bool pageOfScreen; // a screen's scrolling page, or an area scrolling both ways
        QSize tallContent;
        int scrollBars;
    } cases[] = {
        {"a screen's scrolling page", true, {200, 2000}, 1},
        {"an area scrolling both ways", false, {2000, 2000}, 2},
    };
    for (const auto &shape : cases) {
        SCOPED_TRACE(shape.area);
        QWidget page;
        page.resize(300, 300);
        auto *content = new QWidget;
        content->setMinimumSize(shape.tallContent);
        QScrollArea *area = nullptr;
        if (shape.pageOfScreen) {
            area = makeVerticalScrollPage(&page, content, QStringLiteral("page"));
        } else {
            area = new QScrollArea(&page);
            area->resize(page.size());
            area->setWidgetResizable(true);
            area->setWidget(content);
        }
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        settle();

        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(area);
        ASSERT_NE(reading, nullptr);
        ASSERT_TRUE(reading->isValid());
        // The viewport first, then each scroll bar on show.
        const int counted = reading->childCount();
        ASSERT_EQ(counted, 1 + shape.scrollBars);
        for (int place = 0; place < counted; ++place) {
            QAccessibleInterface *child = reading->child(place);
            ASSERT_NE(child, nullptr) << place;
            EXPECT_EQ(reading->indexOfChild(child), place);
        }
        EXPECT_EQ(reading->child(0)->object(), area->viewport());

        // The content shrinks to fit: the scroll bars go, and a reader asks for the places it counted.
        content->setMinimumSize(10, 10);
        content->resize(10, 10);
        settle();
        ASSERT_FALSE(area->verticalScrollBar()->isVisible());
        ASSERT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_EQ(reading->childCount(), 1);
        for (int place = 1; place < counted + 64; ++place)
            EXPECT_EQ(reading->child(place), nullptr) << place;
        EXPECT_EQ(reading->child(-1), nullptr);
        ASSERT_NE(reading->child(0), nullptr);
        EXPECT_EQ(reading->child(0)->object(), area->viewport());
        EXPECT_EQ(reading->parent()->object(), area->parentWidget());
    }
}

} // namespace
