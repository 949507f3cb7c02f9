// The tab bar as assistive technology meets it: a list of page tabs, the one on show "selected",
// none of them a check box. A tab's one action shows its page, and the pages are announced by the
// tab on show. The symbols of the empty states and of the settings only decorate.
#include "Screens/Shell/CatalogTabs.h"

#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Look/NavigationStack.h"
#include "support/AccessibleTree.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The tab view of an empty catalog, in Italian, on screen.
class CatalogTabsAccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::apply(AppLanguage::shared());
        m_library = std::make_unique<LibraryModel>(m_data.path());
        m_tabs = std::make_unique<CatalogTabs>(*m_library);
        m_tabs->resize(900, 700);
        m_tabs->show();
    }

    QTemporaryDir m_data;
    std::unique_ptr<LibraryModel> m_library;
    std::unique_ptr<CatalogTabs> m_tabs;
};

TEST_F(CatalogTabsAccessibilityTest, TabsAreSelectablePageTabsWhosePressShowsTheirPageUnderItsName)
{
    CatalogTabs &tabs = *m_tabs;
    auto *pages = tabs.findChild<QStackedWidget *>(QStringLiteral("tabPages"));
    ASSERT_NE(pages, nullptr);
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(tabs.findChild<QWidget *>("tabBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::PageTabList);

    // Away from the first tab and back, each step through the accessible action alone.
    const struct
    {
        CatalogTabs::Tab tab;
        const char *title;
    } steps[] = {{CatalogTabs::Tab::Search, "Cerca"},
                 {CatalogTabs::Tab::Favorites, "Preferiti"},
                 {CatalogTabs::Tab::Settings, "Impostazioni"},
                 {CatalogTabs::Tab::Catalog, "Catalogo"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.title);
        QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(tabs.tabButton(step.tab));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name).toStdString(), step.title);
        ASSERT_NE(tab->actionInterface(), nullptr);
        ASSERT_FALSE(tab->actionInterface()->actionNames().isEmpty());
        EXPECT_EQ(tab->actionInterface()->actionNames().first(), QAccessibleActionInterface::pressAction());
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

        EXPECT_EQ(int(tabs.currentTab()), int(step.tab));
        for (const auto &other : steps) {
            const QAccessible::State state = QAccessible::queryAccessibleInterface(tabs.tabButton(other.tab))->state();
            EXPECT_TRUE(state.selectable) << other.title;
            EXPECT_EQ(bool(state.selected), other.tab == step.tab) << other.title;
            EXPECT_FALSE(state.checkable) << other.title << " must not read as a check box";
        }
        QAccessibleInterface *pagesInterface = QAccessible::queryAccessibleInterface(pages);
        ASSERT_NE(pagesInterface, nullptr);
        EXPECT_EQ(pagesInterface->text(QAccessible::Name).toStdString(), step.title);
    }
}

TEST_F(CatalogTabsAccessibilityTest, EmptyStatesAndSettingsSymbolsOnlyDecorate)
{
    // An empty catalog: every tab shows its empty state, or its symbols.
    CatalogTabs &tabs = *m_tabs;
    for (const auto tab : {CatalogTabs::Tab::Catalog, CatalogTabs::Tab::Search, CatalogTabs::Tab::Favorites,
                           CatalogTabs::Tab::Settings}) {
        tabs.selectTab(tab);
        QWidget *page = tabs.stack(tab)->root();
        // The favourites list shows its empty state once its first page has come back empty.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const QList<QLabel *> labels = page->findChildren<QLabel *>();
                return std::any_of(labels.cbegin(), labels.cend(),
                                   [](const QLabel *label) { return !label->pixmap().isNull() && label->isVisible(); });
            },
            5000))
            << int(tab);
        EXPECT_EQ(testsupport::unnamedPicturesReadOut(page), QStringList()) << int(tab);
    }
}

} // namespace
