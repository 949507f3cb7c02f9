// The search field's own buttons as assistive technology meets them: the magnifying glass and the
// clear button, each named in the interface language and doing what its name says when pressed.
#include "Screens/CategoryAndSearch/SearchField.h"

#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QWidget>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The field's buttons that assistive technology sees, by name.
std::map<std::string, QAccessibleInterface *> buttonsOf(QLineEdit *field)
{
    // Keyed by accessible name, so two buttons sharing a name would count as one.
    std::map<std::string, QAccessibleInterface *> buttons;
    // With no interface the loop does not run, and the map comes back empty.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(field);
    for (int i = 0; interface && i < interface->childCount(); ++i) {
        QAccessibleInterface *child = interface->child(i);
        if (child && child->role() == QAccessible::Button)
            buttons[child->text(QAccessible::Name).toStdString()] = child;
    }
    return buttons;
}

class SearchFieldAccessibilityTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The tests switch the shared language, so Italian is restored for whatever runs next.
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::apply(AppLanguage::shared());
    }
};

TEST_F(SearchFieldAccessibilityTest, TheMagnifierAndTheClearButtonAreNamedInTheInterfaceLanguage)
{
    const struct
    {
        const char *language;
        const char *magnifier;
        const char *clear;
    } cases[] = {{"it", "Cerca", "Cancella ricerca"}, {"en", "Search", "Clear search"}};
    // The field is made once and the language changed afterwards, so the button names must follow
    // the language while the field is alive.
    QWidget window;
    QLineEdit *field = makeSearchField(QStringLiteral("search"), &window);
    window.show();
    field->setText(QStringLiteral("rai"));
    for (const auto &expected : cases) {
        AppLanguage::shared().setSelection(QString::fromLatin1(expected.language));
        InterfaceLanguage::apply(AppLanguage::shared());
        const auto buttons = buttonsOf(field);
        // Exactly two named buttons, with the text already set, for each language.
        ASSERT_EQ(buttons.size(), 2U) << expected.language;
        EXPECT_TRUE(buttons.contains(expected.magnifier)) << expected.language;
        EXPECT_TRUE(buttons.contains(expected.clear)) << expected.language;
    }
}

TEST_F(SearchFieldAccessibilityTest, PressingTheClearButtonClearsAndTheMagnifierGoesIntoTheField)
{
    AppLanguage::shared().setSelection(QStringLiteral("it"));
    InterfaceLanguage::apply(AppLanguage::shared());
    QWidget window;
    QLineEdit *field = makeSearchField(QStringLiteral("search"), &window);
    // A second field takes the focus so that the magnifier moving focus into the search field can
    // be observed.
    auto *elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    elsewhere->setFocus();
    field->setText(QStringLiteral("rai"));

    const auto buttons = buttonsOf(field);
    ASSERT_TRUE(buttons.contains("Cerca"));
    ASSERT_TRUE(buttons.contains("Cancella ricerca"));
    ASSERT_FALSE(field->hasFocus());
    // A pressed button may click at once or a moment later, once it has shown itself pressed.
    buttons.at("Cerca")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressing the magnifier focuses the field and must leave its text untouched.
    EXPECT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->text().toStdString(), "rai");

    buttons.at("Cancella ricerca")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The clear button empties the field, possibly after a short delay, hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return field->text().isEmpty(); }));
}

} // namespace
