// The language picker: the device's language, then the supported languages by their own names; a
// choice is stored in the shared selection, and the picker follows changes made elsewhere.
#include "Screens/LanguagePicker/AppLanguagePicker.h"

#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AppLanguagePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InterfaceLanguage::follow(AppLanguage::shared());
        AppLanguage::shared().setSelection(QStringLiteral("it"));
    }
    void TearDown() override { AppLanguage::shared().setSelection(QStringLiteral("it")); }

    // The application posts the language change to its windows: deliver it before looking.
    static void chooseLanguage(const char *code)
    {
        AppLanguage::shared().setSelection(QString::fromLatin1(code));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }
};

QStringList rowTexts(const QComboBox &picker)
{
    QStringList texts;
    for (int row = 0; row < picker.count(); ++row)
        texts << picker.itemText(row);
    return texts;
}

const QStringList kNativeNames{
    QStringLiteral("English"), QStringLiteral("简体中文"),  QStringLiteral("हिन्दी"),
    QStringLiteral("Español"), QStringLiteral("العربية"),   QStringLiteral("Français"),
    QStringLiteral("বাংলা"),   QStringLiteral("Português"), QStringLiteral("Bahasa Indonesia"),
    QStringLiteral("اردو"),    QStringLiteral("Italiano"),  QStringLiteral("한국어"),
    QStringLiteral("Deutsch"), QStringLiteral("Русский"),   QStringLiteral("Türkçe"),
};

} // namespace

TEST_F(AppLanguagePickerTest, DeviceLanguageFirstThenNativeNamesThatNeverTranslate)
{
    AppLanguagePicker row;
    QComboBox *picker = row.findChild<QComboBox *>(QStringLiteral("appLanguagePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Lingua"));
    EXPECT_EQ(rowTexts(*picker), QStringList{QStringLiteral("Lingua del dispositivo")} + kNativeNames);
    QStringList tags;
    for (int index = 0; index < picker->count(); ++index)
        tags << picker->itemData(index).toString();
    EXPECT_EQ(tags, QStringList{QStringLiteral("system")} + L10n::supportedLanguages());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Italiano"));

    // Only the first row and the label change with the language.
    chooseLanguage("ar");
    const QStringList arabic = rowTexts(*picker);
    EXPECT_EQ(arabic.mid(1), kNativeNames);
    EXPECT_NE(arabic.first(), QStringLiteral("Lingua del dispositivo"));
    EXPECT_EQ(arabic.first(), L10n::string(QStringLiteral("Lingua del dispositivo"), QStringLiteral("ar")));
    EXPECT_NE(picker->accessibleName(), QStringLiteral("Lingua"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("العربية"));
}

TEST_F(AppLanguagePickerTest, ChoosingStoresTheTagAndOutsideChangesAreFollowed)
{
    AppLanguagePicker row;
    row.show();
    QComboBox *picker = row.findChild<QComboBox *>(QStringLiteral("appLanguagePicker"));
    ASSERT_NE(picker, nullptr);
    AppLanguage::shared().setSelection(QStringLiteral("de"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Deutsch"));

    // A keyboard user types the language's name, or goes to the first row for the device's language.
    picker->setFocus();
    QTest::keyClicks(picker, QStringLiteral("Ital"));
    EXPECT_EQ(AppLanguage::shared().selection(), QStringLiteral("it"));
    EXPECT_EQ(L10n::storedSelection(), QStringLiteral("it"));
    QTest::keyClick(picker, Qt::Key_Home);
    EXPECT_EQ(AppLanguage::shared().selection(), QStringLiteral("system"));
    EXPECT_EQ(picker->currentIndex(), 0);

    // A stored value that is no language reads as the device's language, and is left as it is.
    AppLanguage::shared().setSelection(QStringLiteral("klingon"));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(AppLanguage::shared().selection(), QStringLiteral("klingon"));

    // Disabled while the catalog is busy: keys change nothing.
    AppLanguage::shared().setSelection(QStringLiteral("it"));
    row.setEnabled(false);
    EXPECT_FALSE(picker->isEnabled());
    QTest::keyClick(picker, Qt::Key_Home);
    EXPECT_EQ(AppLanguage::shared().selection(), QStringLiteral("it"));
}
