// A tab's navigation bar: the page's title stands in the middle of the bar whichever buttons show
// beside it, in both reading directions.
#include "Look/NavigationStack.h"
#include "Look/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class NavigationStackTest : public ::testing::Test
{
protected:
    // Applied before each test, so the bar's fonts and sizes come from the theme whatever ran
    // before.
    void SetUp() override { Theme::apply(*qApp); }
    // Cases set the direction for the whole application; resetting it keeps right to left from
    // reaching later tests.
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }
};

} // namespace

TEST_F(NavigationStackTest, TheTitleStandsInTheMiddleOfTheBarWhicheverButtonsShow)
{
    const struct
    {
        const char *name;
        bool pushed; // the back button shows
        bool searchButton;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"a pushed page, as Privacy and Licenze are", true, false, Qt::LeftToRight},
        {"a pushed page, right to left", true, false, Qt::RightToLeft},
        {"a root page with a search button", false, true, Qt::LeftToRight},
        {"a pushed page with a search button", true, true, Qt::RightToLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setLayoutDirection(c.direction);
        auto *root = new QWidget;
        NavigationItem::of(root)->setTitle(QStringLiteral("Catalogo"));
        NavigationStack stack(root);
        stack.resize(700, 400);
        QWidget *top = root;
        // Pushing makes a second page the top, and a pushed top shows the back button.
        if (c.pushed) {
            top = new QWidget;
            stack.push(top);
        }
        // Title and search button are set on whichever page is on top, after the push, since the
        // bar shows that page's item.
        NavigationItem::of(top)->setTitle(QStringLiteral("Privacy"));
        NavigationItem::of(top)->setOffersSearchButton(c.searchButton);
        stack.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));

        const auto *bar = stack.findChild<QWidget *>(QStringLiteral("navigationBar"));
        const auto *title = stack.findChild<QLabel *>(QStringLiteral("navigationTitle"));
        ASSERT_TRUE(bar && title);
        ASSERT_EQ(stack.findChild<QToolButton *>(QStringLiteral("navigationBack"))->isVisible(), c.pushed);
        ASSERT_EQ(stack.findChild<QToolButton *>(QStringLiteral("navigationSearch"))->isVisible(), c.searchButton);
        // The label can be wider than its text, so the label's own centre would not do;
        // alignedRect places the text's size inside the contents by alignment and direction,
        // giving where it is actually drawn.
        const QRect text = QStyle::alignedRect(title->layoutDirection(), title->alignment(),
                                               title->fontMetrics().size(0, title->text()), title->contentsRect());
        const int middle = title->mapTo(bar, text.center()).x();
        // For a 700-point-wide bar the middle is 350; one point either way allows for halving an
        // odd width.
        EXPECT_NEAR(middle, bar->width() / 2, 1);
    }
}

TEST_F(NavigationStackTest, ABarWithNothingToShowTakesNoRoom)
{
    auto *root = new QWidget;
    NavigationStack stack(root);
    stack.resize(700, 400);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    const auto *bar = stack.findChild<QWidget *>(QStringLiteral("navigationBar"));
    NavigationItem *item = NavigationItem::of(root);

    const struct
    {
        const char *name;
        QString title;
        bool searchButton;
        bool shown;
    } cases[] = {
        {"no title and no button", QString(), false, false},
        {"a title", QStringLiteral("Preferiti"), false, true},
        {"a search button alone", QString(), true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        item->setTitle(c.title);
        item->setOffersSearchButton(c.searchButton);
        // Lets the bar act on the changed item before its visibility is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->isVisible(), c.shown);
        // The page's top sits at y 0 in the stack exactly when the bar is hidden and takes no
        // room.
        EXPECT_EQ(root->mapTo(&stack, QPoint(0, 0)).y() == 0, !c.shown) << "the page starts under the bar";
    }
    // A pushed page always has its way back, even with nothing else to show.
    item->setTitle(QString());
    item->setOffersSearchButton(false);
    // The root page is left with no title and no search button, so the back button alone must keep
    // the bar shown.
    stack.push(new QWidget);
    EXPECT_TRUE(bar->isVisible());
}
