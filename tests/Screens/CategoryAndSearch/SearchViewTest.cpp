// The "Cerca" tab: a blank text shows the prompt and queries nothing; any other text, as typed,
// searches the whole catalog; the field shows at once, stands out from its bar, and its text
// outlives tab switches.
#include "Screens/CategoryAndSearch/SearchView.h"

#include "Look/NavigationStack.h"
#include "Look/Theme.h"
#include "Screens/ChannelResults/ChannelResultsFixture.h"
#include "Screens/Shell/CatalogTabs.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using channelresultstest::ChannelResultsFixture;

namespace {

class SearchViewTest : public ChannelResultsFixture
{
protected:
    void SetUp() override
    {
        ChannelResultsFixture::SetUp();
        importEntries({{QStringLiteral("Rai News"), QStringLiteral("Notizie")},
                       {QStringLiteral("Eurosport"), QStringLiteral("Sport")},
                       {QStringLiteral("Il film di Rai"), QStringLiteral("Cinema"), MediaKind::movie}});
    }

    // The tab's root in a navigation stack of its own, on screen.
    SearchView *showSearch()
    {
        auto *view = new SearchView(*library);
        stack = std::make_unique<NavigationStack>(view);
        stack->resize(480, 700);
        stack->show();
        return view;
    }

    static EmptyLibraryView *prompt(SearchView &view) { return view.findChild<EmptyLibraryView *>(); }
    static ChannelResultsView *results(SearchView &view) { return view.findChild<ChannelResultsView *>(); }

    std::unique_ptr<NavigationStack> stack;
};

} // namespace

TEST_F(SearchViewTest, ABlankTextShowsThePromptAndAnyOtherTextSearchesTheWholeCatalogAsTyped)
{
    SearchView *view = showSearch();
    QLineEdit *field = view->searchField();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Titolo o categoria"));

    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")}) {
        field->setText(blank);
        ASSERT_TRUE(prompt(*view)->isVisible()) << blank.toStdString();
        EXPECT_EQ(prompt(*view)->title(), QStringLiteral("Cosa vuoi guardare?"));
        EXPECT_EQ(prompt(*view)->message(),
                  QStringLiteral("Cerca un canale, un film o un episodio\nin tutta la tua playlist."));
        // Nothing was ever asked of the catalog.
        EXPECT_EQ(results(*view), nullptr);
    }

    // Every kind and category; the surrounding spaces go to the list untouched.
    field->setText(QStringLiteral(" rai "));
    ChannelResultsView *list = results(*view);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(prompt(*view)->isVisible());
    EXPECT_TRUE(list->requestID().contains(QStringLiteral("| rai |"))) << list->requestID().toStdString();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return list->isCurrent() && !list->isLoading() &&
                names(list->channels()) == QStringList({"Il film di Rai", "Rai News"});
        },
        5000))
        << names(list->channels()).join(u',').toStdString();

    // Blank again: the prompt is back and the list is not asked for the blank text.
    field->setText(QStringLiteral("  "));
    EXPECT_TRUE(prompt(*view)->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(list->requestID().contains(QStringLiteral("| rai |")));
}

TEST_F(SearchViewTest, TheTextOutlivesTabSwitches)
{
    CatalogTabs tabs(*library);
    tabs.resize(480, 700);
    tabs.show();
    tabs.selectTab(CatalogTabs::Tab::Search);
    auto *view = qobject_cast<SearchView *>(tabs.stack(CatalogTabs::Tab::Search)->root());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->searchField()->isVisible());
    view->searchField()->setText(QStringLiteral("euro"));

    for (const auto other : {CatalogTabs::Tab::Catalog, CatalogTabs::Tab::Favorites, CatalogTabs::Tab::Settings}) {
        tabs.selectTab(other);
        tabs.selectTab(CatalogTabs::Tab::Search);
        EXPECT_EQ(view->query(), QStringLiteral("euro"));
        EXPECT_TRUE(view->searchField()->isVisible());
    }
    ChannelResultsView *list = results(*view);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !list->isLoading() && names(list->channels()) == QStringList{"Eurosport"}; }, 5000));
}

TEST_F(SearchViewTest, TheFieldStandsOutFromTheBarAsTheCatalogsFilterDoes)
{
    SearchView *view = showSearch();
    QLineEdit *field = view->searchField();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stack.get()));

    const QImage drawn = field->grab().toImage();
    // Inside the capsule, away from its text and its rounded ends.
    const QColor inside = drawn.pixelColor(drawn.width() - drawn.height(), drawn.height() / 2);
    EXPECT_EQ(inside.rgb(), Theme::fieldFill().rgb());
    EXPECT_NE(inside.rgb(), Theme::background().rgb());
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), Theme::fieldPlaceholder());
}
