// The tab buttons as assistive technology meets them: checkable buttons whose only action is
// "Toggle", which checks the button without clicking it. That action must switch the page, and the
// pages must be announced by the tab on show.
#include "Screens/Shell/CatalogTabs.h"

#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(CatalogTabsAccessibilityTest, EachTabsToggleActionShowsItsPageUnderItsName)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    AppLanguage::shared().setSelection(QStringLiteral("it"));
    InterfaceLanguage::apply(AppLanguage::shared());
    LibraryModel library(data.path());
    CatalogTabs tabs(library);
    tabs.resize(900, 700);
    tabs.show();
    auto *pages = tabs.findChild<QStackedWidget *>(QStringLiteral("tabPages"));
    ASSERT_NE(pages, nullptr);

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
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(tabs.tabButton(step.tab));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->actionInterface(), nullptr);
        ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
            << step.title;
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());

        EXPECT_EQ(int(tabs.currentTab()), int(step.tab)) << step.title;
        EXPECT_TRUE(tabs.tabButton(step.tab)->isChecked()) << step.title;
        QAccessibleInterface *pagesInterface = QAccessible::queryAccessibleInterface(pages);
        ASSERT_NE(pagesInterface, nullptr);
        EXPECT_EQ(pagesInterface->text(QAccessible::Name).toStdString(), step.title);
    }
}

} // namespace
