// The category screen in its navigation stack: the channels of one category of one kind, searched
// within it; a bar with the title and the way back even over a root that hides its bar; a search
// that filters always in sight, and closed only together with its filtering; and every way back,
// which leaves nothing of the page behind.
#include "Screens/CategoryAndSearch/CategoryView.h"

#include "Look/NavigationStack.h"
#include "Screens/Catalog/CatalogView.h"
#include "Screens/ChannelResults/ChannelResultsFixture.h"
#include "Screens/Shell/CatalogTabs.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <functional>

using channelresultstest::ChannelResultsFixture;
using channelresultstest::Entry;

namespace {

// Builds the id from the kind's raw value, a colon and the title, so the same title under two
// kinds gives two distinct ids.
ChannelCategory category(const QString &title, MediaKind kind)
{
    ChannelCategory result;
    result.id = MediaKinds::rawValue(kind) + QStringLiteral(":") + title;
    result.kind = kind;
    result.title = title;
    return result;
}

// Each test starts from one catalog where a live "Sport" category should hold exactly Eurosport
// and Sportitalia. Rai News is in another category, and Sport Story is in the same category but of
// the movie kind.
class CategoryViewTest : public ChannelResultsFixture
{
protected:
    void SetUp() override
    {
        ChannelResultsFixture::SetUp();
        importEntries({{QStringLiteral("Eurosport"), QStringLiteral("Sport")},
                       {QStringLiteral("Rai News"), QStringLiteral("Notizie")},
                       {QStringLiteral("Sportitalia"), QStringLiteral("Sport")},
                       {QStringLiteral("Sport Story"), QStringLiteral("Sport"), MediaKind::movie}});
    }

    // Takes the first ChannelResultsView found under the view, so it assumes the page holds only
    // one.
    static ChannelResultsView *results(CategoryView *view) { return view->findChild<ChannelResultsView *>(); }

    // Polls for up to 5000 ms and returns false on timeout, which callers turn into a failed
    // ASSERT before they read any channels.
    static bool loaded(CategoryView *view)
    {
        return testsupport::waitUntil([&] { return results(view)->isCurrent() && !results(view)->isLoading(); }, 5000);
    }

    // Searches the whole stack by object name, because the field is found under the stack rather
    // than under the page. The result is null if no such field exists.
    static QLineEdit *searchField(NavigationStack &stack)
    {
        return stack.findChild<QLineEdit *>(QStringLiteral("categorySearch"));
    }
};

} // namespace

TEST_F(CategoryViewTest, ListsItsCategoryOfItsKindAndSearchesOnlyWithinIt)
{
    // The root hides its bar, as the catalog does in a narrow window.
    auto *root = new QWidget;
    // The bar is hidden on the root before the stack is built, so the push below must bring the
    // bar back.
    NavigationItem::of(root)->setBarHidden(true);
    NavigationStack stack(root);
    stack.resize(480, 700);
    stack.show();
    auto *bar = stack.findChild<QWidget *>(QStringLiteral("navigationBar"));
    // Confirms the starting state, since the later visibility checks would prove nothing if the
    // bar were already shown.
    ASSERT_FALSE(bar->isVisible());

    auto *view = new CategoryView(*library, category(QStringLiteral("Sport"), MediaKind::live));
    stack.push(view);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(stack.findChild<QWidget *>(QStringLiteral("navigationBack"))->isVisible());
    EXPECT_EQ(stack.findChild<QLabel *>(QStringLiteral("navigationTitle"))->text(), QStringLiteral("Sport"));
    ASSERT_TRUE(loaded(view));
    EXPECT_EQ(names(results(view)->channels()), (QStringList{"Eurosport", "Sportitalia"}));

    // The field opens from the bar's search button, with its prompt.
    QLineEdit *field = searchField(stack);
    // The field exists before it is opened; only its visibility depends on the search button.
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isVisible());
    stack.findChild<QToolButton *>(QStringLiteral("navigationSearch"))->click();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Cerca in questa categoria"));

    // "euro" matches one name in the category, so the list must shrink to Eurosport alone.
    field->setText(QStringLiteral("euro"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !results(view)->isLoading() && names(results(view)->channels()) == QStringList{"Eurosport"}; },
        5000));
    // Another category's entry or another kind's is never found here.
    field->setText(QStringLiteral("s"));
    // "s" also occurs in "Rai News" and "Sport Story", so only the category and kind keep them out
    // of these two names.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return !results(view)->isLoading() &&
                names(results(view)->channels()) == QStringList({"Eurosport", "Sportitalia"});
        },
        5000));
    // Clearing must bring back the whole category, here its two entries.
    field->clear();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !results(view)->isLoading() && results(view)->channels().size() == 2; }, 5000));
}

TEST_F(CategoryViewTest, AFilterInEffectIsAlwaysInSightAndClosingTheFieldEndsIt)
{
    // Switches to the Search tab and back, so the category page is hidden and then shown again
    // without being popped.
    const auto leaveAndComeBack = [](CatalogTabs &tabs) {
        tabs.selectTab(CatalogTabs::Tab::Search);
        tabs.selectTab(CatalogTabs::Tab::Catalog);
    };
    // Each case gives the text typed into the open field, the action taken, and then the expected
    // presented state, query and listed names.
    const struct
    {
        const char *name;
        QString text;
        std::function<void(CatalogTabs &, NavigationStack &)> act;
        bool presented;
        QString query;
        QStringList shown;
    } cases[] = {
        {"an empty field, left and found again",
         QString(),
         [&](CatalogTabs &tabs, NavigationStack &) { leaveAndComeBack(tabs); },
         false,
         QString(),
         {"Eurosport", "Sportitalia"}},
        {"a filtering field, left and found again",
         QStringLiteral("euro"),
         [&](CatalogTabs &tabs, NavigationStack &) { leaveAndComeBack(tabs); },
         true,
         QStringLiteral("euro"),
         {"Eurosport"}},
        {"a filtering field, closed with the magnifier",
         QStringLiteral("euro"),
         [](CatalogTabs &, NavigationStack &stack) {
             // Clicking the magnifier while text is in the field must close the field and drop its
             // filter together.
             QTest::mouseClick(stack.findChild<QToolButton *>(QStringLiteral("navigationSearch")), Qt::LeftButton);
         },
         false,
         QString(),
         {"Eurosport", "Sportitalia"}},
    };
    // A fresh CatalogTabs for each case, so no field text or stack depth carries over between
    // cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CatalogTabs tabs(*library);
        tabs.resize(480, 700);
        tabs.show();
        NavigationStack *stack = tabs.stack(CatalogTabs::Tab::Catalog);
        auto *catalog = qobject_cast<CatalogView *>(stack->root());
        ASSERT_NE(catalog, nullptr);
        // Emitting the catalog's signal is the route that pushes the category page, as the
        // top-of-stack check below requires.
        Q_EMIT catalog->categorySelected(category(QStringLiteral("Sport"), MediaKind::live));
        auto *view = qobject_cast<CategoryView *>(stack->top());
        ASSERT_NE(view, nullptr);
        auto *magnifier = stack->findChild<QToolButton *>(QStringLiteral("navigationSearch"));
        // The magnifier's checked state is expected to mirror whether the field is open.
        EXPECT_FALSE(magnifier->isChecked());
        QTest::mouseClick(magnifier, Qt::LeftButton);
        QLineEdit *field = searchField(*stack);
        ASSERT_TRUE(field->isVisible());
        EXPECT_TRUE(magnifier->isChecked()) << "the magnifier shows that its field is open";
        field->setText(c.text);

        c.act(tabs, *stack);
        // No action here pops the page; only the search state may change.
        EXPECT_EQ(stack->top(), view);
        // Presented state, field visibility and magnifier check must all agree, and a hidden field
        // must leave no query behind.
        EXPECT_EQ(view->isSearchPresented(), c.presented);
        EXPECT_EQ(field->isVisible(), c.presented);
        EXPECT_EQ(magnifier->isChecked(), c.presented);
        EXPECT_EQ(view->query(), c.query);
        // On timeout the names actually listed are printed, which shows the filter that was left
        // in force.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return !results(view)->isLoading() && names(results(view)->channels()) == c.shown; }, 5000))
            << names(results(view)->channels()).join(u',').toStdString();
    }
}

TEST_F(CategoryViewTest, EveryWayBackPopsThePageAndLeavesNothingOfItBehind)
{
    const struct
    {
        const char *name;
        std::function<void(NavigationStack &, CategoryView *)> goBack;
    } ways[] = {
        {"the back button",
         [](NavigationStack &stack, CategoryView *) {
             stack.findChild<QToolButton *>(QStringLiteral("navigationBack"))->click();
         }},
        {"Alt+Left",
         [](NavigationStack &, CategoryView *view) {
             // Focus goes to the list first so that the shortcut is delivered from a focused
             // widget on the page.
             results(view)->list()->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(results(view)->list(), Qt::Key_Left, Qt::AltModifier);
         }},
        {"the mouse's back button over the list",
         [](NavigationStack &, CategoryView *view) {
             QWidget *target = results(view)->list()->viewport();
             const QPointF at(10, 10);
             // The press carries BackButton as held; the matching release holds no buttons.
             QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::BackButton, Qt::BackButton,
                               Qt::NoModifier);
             QApplication::sendEvent(target, &press);
             QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::BackButton, Qt::NoButton,
                                 Qt::NoModifier);
             QApplication::sendEvent(target, &release);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        NavigationStack stack(new QWidget);
        stack.resize(480, 700);
        stack.show();
        // The window must be exposed and active for keyboard focus and key events to reach the
        // list.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
        stack.activateWindow();
        // Three push-and-back rounds on the same stack, so each page must leave nothing that
        // affects the next.
        for (int round = 0; round < 3; ++round) {
            auto *view = new CategoryView(*library, category(QStringLiteral("Sport"), MediaKind::live));
            stack.push(view);
            // Presenting the search creates the field, which the final check requires to be gone
            // as well.
            view->setSearchPresented(true);
            ASSERT_TRUE(loaded(view));
            // QPointer becomes null once the page is destroyed, even if that happens after the
            // pop.
            QPointer<CategoryView> page(view);
            way.goBack(stack, view);
            EXPECT_EQ(stack.depth(), 1);
            // Waits because the page may be deleted later from the event loop rather than during
            // the pop.
            ASSERT_TRUE(testsupport::waitUntil([&] { return page.isNull(); }, 2000));
        }
        // The root is a plain QWidget with no line edit, so any QLineEdit here would have to be
        // left over from a popped page.
        EXPECT_TRUE(stack.findChildren<QLineEdit *>().isEmpty());
    }
}
