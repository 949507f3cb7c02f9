/*
 * Tests language selection, string lookup with its fallbacks, argument formatting, number and
 * digit localization, and bidirectional wrapping. Every lookup resolves the language from the
 * selection stored in UserDefaults together with the device preferences, so tests set that value
 * with select and may override the preferences. Translation tables are written into temporary
 * resource roots as <code>.lproj/Localizable.strings. AppLanguage is a shared object over the same
 * stored selection. Its setSelection stores the value before announcing it. TearDown resets the
 * resource root, the preference override and the stored selection, because all three are
 * process-wide.
 */
#include "Localization/L10n.h"
#include "Localization/AppLanguage.h"
#include "Platform/Storage/UserDefaults.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Each test states the language it needs; settings and seams are restored afterwards.
class L10nTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The resource root ":" is the Qt resource system's root, where the built-in tables are
        // found.
        L10n::setResourceRoot(QStringLiteral(":"));
        L10n::setDevicePreferredLanguagesOverride(std::nullopt);
        platform::UserDefaults::setValue(QLatin1String(L10n::kSelectionSettingsKey), QStringLiteral("system"));
    }

    static void select(const QString &selection)
    {
        platform::UserDefaults::setValue(QLatin1String(L10n::kSelectionSettingsKey), selection);
    }

    // A resource root of our own with the given tables, code to file text.
    static QString makeRoot(QTemporaryDir &dir, const QList<std::pair<QString, QByteArray>> &tables)
    {
        // One folder per language code, each with a Localizable.strings holding the given text.
        // The QTemporaryDir must outlive the lookups that use this root.
        for (const auto &[code, text] : tables) {
            const QString folder = dir.filePath(code + QStringLiteral(".lproj"));
            QDir().mkpath(folder);
            EXPECT_TRUE(testsupport::writeFile(folder + QStringLiteral("/Localizable.strings"), text));
        }
        return dir.path();
    }
};

} // namespace

TEST_F(L10nTest, SupportedLanguagesAndNamesAreFixed)
{
    // A fixed order of fifteen codes. Every code must have a non-empty native name.
    const QStringList expected{"en", "zh-Hans", "hi", "es", "ar", "fr", "bn", "pt",
                               "id", "ur",      "it", "ko", "de", "ru", "tr"};
    EXPECT_EQ(L10n::supportedLanguages(), expected);
    EXPECT_EQ(L10n::nativeName(QStringLiteral("zh-Hans")), QStringLiteral("简体中文"));
    EXPECT_EQ(L10n::nativeName(QStringLiteral("tr")), QStringLiteral("Türkçe"));
    for (const QString &code : expected)
        EXPECT_FALSE(L10n::nativeName(code).isEmpty()) << code.toStdString();
}

// A selection that is a supported code wins outright. Otherwise the first device preference that
// maps to a supported code is used, and English if none does. Regions are dropped, zh-CN and zh_CN
// map to zh-Hans, and zh-TW maps to nothing. "IT" resolving by preference shows the selection
// match is case-sensitive.
TEST_F(L10nTest, ResolvesTheSelectionOrTheDevicePreferences)
{
    const struct
    {
        const char *selection;
        QStringList preferences;
        const char *expected;
    } cases[] = {
        {"it", {"de-DE"}, "it"},
        {"system", {"pt-BR", "en-US"}, "pt"},
        {"system", {"zh-Hans-CN"}, "zh-Hans"},
        {"system", {"zh-CN"}, "zh-Hans"},
        {"system", {"zh_CN"}, "zh-Hans"},
        {"system", {"de-CH"}, "de"},
        {"system", {"ja-JP", "fr-CA"}, "fr"},
        {"system", {"ja-JP"}, "en"},
        {"system", {"zh-TW"}, "en"},
        {"system", {}, "en"},
        {"klingon", {"es-MX"}, "es"},
        {"IT", {"ru-RU"}, "ru"},
        {"", {"ar-EG"}, "ar"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(L10n::resolvedLanguage(QString::fromUtf8(c.selection), c.preferences), QString::fromUtf8(c.expected))
            << c.selection << " " << c.preferences.join(u',').toStdString();
    }
}

TEST_F(L10nTest, RightToLeftIsArabicAndUrduOnly)
{
    // Arabic and Urdu are the only right-to-left languages among the supported codes.
    for (const QString &code : L10n::supportedLanguages())
        EXPECT_EQ(L10n::isRightToLeft(code), code == u"ar" || code == u"ur") << code.toStdString();

    // With "system" selected, AppLanguage follows the preference override. An explicit selection
    // then sets its direction and locale.
    L10n::setDevicePreferredLanguagesOverride(QStringList{QStringLiteral("ar-SA")});
    AppLanguage::shared().setSelection(QStringLiteral("system"));
    EXPECT_EQ(AppLanguage::shared().code(), QStringLiteral("ar"));
    EXPECT_EQ(AppLanguage::shared().direction(), Qt::RightToLeft);
    AppLanguage::shared().setSelection(QStringLiteral("ur"));
    EXPECT_EQ(AppLanguage::shared().direction(), Qt::RightToLeft);
    AppLanguage::shared().setSelection(QStringLiteral("de"));
    EXPECT_EQ(AppLanguage::shared().direction(), Qt::LeftToRight);
    EXPECT_EQ(AppLanguage::shared().locale().language(), QLocale::German);
}

// Lookup tries the language's table, then English, then returns the key itself. A language with no
// folder, such as fr, has no bundle and goes straight to English.
TEST_F(L10nTest, LooksUpTheLanguageThenEnglishThenTheKey)
{
    QTemporaryDir dir;
    L10n::setResourceRoot(makeRoot(dir,
                                   {{"en", "\"Uno\" = \"One\";\n\"Due\" = \"Two\";\n"},
                                    {"it", "/* only one */\n\"Uno\" = \"Uno\";\n"},
                                    {"de", "\"Uno\" = \"Eins\";"}}));
    const struct
    {
        const char *language;
        const char *key;
        const char *expected;
    } cases[] = {
        {"de", "Uno", "Eins"}, {"de", "Due", "Two"}, {"it", "Uno", "Uno"}, {"it", "Due", "Two"},
        {"it", "Tre", "Tre"},  {"en", "Due", "Two"}, {"fr", "Uno", "One"}, // no French folder at all
        {"fr", "Tre", "Tre"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(L10n::string(QString::fromUtf8(c.key), QString::fromUtf8(c.language)), QString::fromUtf8(c.expected))
            << c.language << " " << c.key;
    }
    EXPECT_TRUE(L10n::bundle(QStringLiteral("de")).has_value());
    EXPECT_FALSE(L10n::bundle(QStringLiteral("fr")).has_value());
}

// With no English table, a missing key falls back to the key, which is Italian text, both for a
// listed language and for one without a folder.
TEST_F(L10nTest, WithoutAnEnglishFolderMissingKeysShowTheItalianKey)
{
    QTemporaryDir dir;
    L10n::setResourceRoot(makeRoot(dir, {{"it", "\"Uno\" = \"Uno!\";"}}));
    EXPECT_EQ(L10n::string(QStringLiteral("Uno"), QStringLiteral("it")), QStringLiteral("Uno!"));
    EXPECT_EQ(L10n::string(QStringLiteral("Due"), QStringLiteral("it")), QStringLiteral("Due"));
    EXPECT_EQ(L10n::string(QStringLiteral("Uno"), QStringLiteral("de")), QStringLiteral("Uno"));
}

// Nothing is cached: changing the stored selection changes the very next tr.
TEST_F(L10nTest, EveryLookupReadsTheStoredSelection)
{
    QTemporaryDir dir;
    L10n::setResourceRoot(makeRoot(dir, {{"en", "\"Ciao\" = \"Hello\";"}, {"de", "\"Ciao\" = \"Hallo\";"}}));
    L10n::setDevicePreferredLanguagesOverride(QStringList{QStringLiteral("de-AT")});

    select(QStringLiteral("en"));
    EXPECT_EQ(L10n::tr("Ciao"), QStringLiteral("Hello"));
    select(QStringLiteral("system"));
    EXPECT_EQ(L10n::tr("Ciao"), QStringLiteral("Hallo"));
    // Anything that is not a supported code follows the device, like "system".
    select(QStringLiteral("xx-unknown"));
    EXPECT_EQ(L10n::language(), QStringLiteral("de"));
    EXPECT_EQ(L10n::tr("Ciao"), QStringLiteral("Hallo"));
}

TEST_F(L10nTest, FormatsOnlyWhenArgumentsAreGiven)
{
    QTemporaryDir dir;
    // The tables cover sequential %@, a literal percent sign and positional %2$@ and %1$@
    // arguments.
    L10n::setResourceRoot(makeRoot(dir,
                                   {{"en",
                                     "\"Pagina %@ di %@\" = \"Page %@ of %@\";\n"
                                     "\"Contenuti: %@\" = \"Items: %@\";\n"
                                     "\"Sconto 50%\" = \"50% off\";\n"
                                     "\"%@ di %@\" = \"%2$@ has %1$@\";\n"}}));
    select(QStringLiteral("en"));
    // Arguments fill %@ in order. A key given with no arguments is returned unformatted, so "50%"
    // keeps its percent sign.
    EXPECT_EQ(L10n::tr("Pagina %@ di %@", QStringLiteral("2"), QStringLiteral("9")), QStringLiteral("Page 2 of 9"));
    EXPECT_EQ(L10n::tr("Contenuti: %@", L10n::number(1234)), QStringLiteral("Items: 1,234"));
    EXPECT_EQ(L10n::tr("Sconto 50%"), QStringLiteral("50% off"));
    // Positional specifiers let the translation swap the order, so "a" and "b" come out as "b has
    // a".
    EXPECT_EQ(L10n::tr("%@ di %@", "a", "b"), QStringLiteral("b has a"));
    // A key missing from the table is still formatted: %ld takes the integer 42.
    EXPECT_EQ(L10n::tr("Canali: %ld", 42), QStringLiteral("Canali: 42"));
}

// Grouping follows the selected language: a comma in English, a dot in German and Italian, U+202F
// in French and U+00A0 in Russian.
TEST_F(L10nTest, NumbersAreGroupedAsTheLanguageDoes)
{
    const struct
    {
        const char *language;
        const char16_t *expected;
    } cases[] = {
        {"en", u"1,234,567"},           {"de", u"1.234.567"},           {"it", u"1.234.567"},
        {"fr", u"1\u202f234\u202f567"}, {"ru", u"1\u00a0234\u00a0567"},
    };
    for (const auto &c : cases) {
        select(QString::fromUtf8(c.language));
        EXPECT_EQ(L10n::number(1234567), QString::fromUtf16(c.expected)) << c.language;
    }
    select(QStringLiteral("ar"));
    // Arabic is checked against QLocale itself rather than a written literal.
    EXPECT_EQ(L10n::number(7), QLocale(QStringLiteral("ar")).toString(7));
}

TEST_F(L10nTest, IntegerArgumentsAreWrittenAsTheLanguageWritesNumbers)
{
    QTemporaryDir dir;
    // Only an English table exists, so each case shows the English text with the selected
    // language's number format. For example, de gives "Channels: 1.234".
    L10n::setResourceRoot(makeRoot(dir, {{"en", "\"Canali: %ld\" = \"Channels: %ld\";\n"}}));
    const struct
    {
        const char *language;
        QString expected;
    } cases[] = {
        {"en", QStringLiteral("Channels: 1,234")},
        {"de", QStringLiteral("Channels: 1.234")}, // no German table: the English text, German numbers
        {"ar", QStringLiteral("Channels: ") + QLocale(QStringLiteral("ar")).toString(1234)},
    };
    for (const auto &c : cases) {
        select(QString::fromUtf8(c.language));
        EXPECT_EQ(L10n::tr("Canali: %ld", 1234), c.expected) << c.language;
    }
    // Guards against the Arabic case passing by accident with Latin digits and a comma.
    EXPECT_NE(cases[2].expected, QStringLiteral("Channels: 1,234")) << "Arabic writes its own digits";
}

TEST_F(L10nTest, VersionFallsBackWhenTheApplicationHasNone)
{
    // Without an application version, version returns a built-in fallback. Otherwise it returns
    // the application's own. The saved value is restored at the end.
    EXPECT_EQ(L10n::version(), QStringLiteral("1.5.0"));
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1"));
    EXPECT_EQ(L10n::version(), QStringLiteral("2.0.1"));
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(L10n::version(), QStringLiteral("1.5.0"));
    QCoreApplication::setApplicationVersion(saved);
}

TEST_F(L10nTest, EveryAssignmentIsStoredAndAnnouncedEvenWhenUnchanged)
{
    AppLanguage &language = AppLanguage::shared();
    QStringList events;
    // The handles are kept so both lambdas, which capture locals, are disconnected before the
    // shared AppLanguage outlives them.
    const auto published = QObject::connect(&language, &AppLanguage::selectionChanged, [&](const QString &value) {
        events << QStringLiteral("published:") + value + u'/' + L10n::storedSelection();
    });
    const auto announced = QObject::connect(&language, &AppLanguage::didChange, [&] {
        // The stored value is already the new one when the announcement arrives.
        events << QStringLiteral("announced:") + L10n::storedSelection();
    });

    // Setting the same value twice and an unsupported value all store and emit. selectionChanged
    // comes before didChange, and the stored value is already the new one.
    language.setSelection(QStringLiteral("es"));
    language.setSelection(QStringLiteral("es"));
    language.setSelection(QStringLiteral("bogus"));
    QObject::disconnect(published);
    QObject::disconnect(announced);

    EXPECT_EQ(events,
              (QStringList{"published:es/es", "announced:es", "published:es/es", "announced:es",
                           "published:bogus/bogus", "announced:bogus"}));
    EXPECT_EQ(language.selection(), QStringLiteral("bogus"));
    // The stored bogus selection resolves through the device override, ko-KR giving ko.
    L10n::setDevicePreferredLanguagesOverride(QStringList{QStringLiteral("ko-KR")});
    EXPECT_EQ(language.code(), QStringLiteral("ko"));
}

// localizedDigits gives native digits for Arabic and Bengali, while Hindi and Urdu keep ASCII.
// Each result must fall within the ten code points that start at the zero number(0) writes.
TEST_F(L10nTest, NumbersTheProgramFormatsItselfTakeTheDigitsOfTheLanguage)
{
    const struct
    {
        const char *code;
        const char *time;
    } cases[] = {
        {"it", "1:15:07"}, {"en", "1:15:07"}, {"hi", "1:15:07"},
        {"ar", "١:١٥:٠٧"}, {"bn", "১:১৫:০৭"}, {"ur", "1:15:07"},
    };
    for (const auto &c : cases) {
        select(QString::fromLatin1(c.code));
        EXPECT_EQ(L10n::localizedDigits(QStringLiteral("1:15:07")), QString::fromUtf8(c.time)) << c.code;
        // The same digits as the counts the language writes.
        const QChar zero = L10n::number(0).at(0);
        for (const QChar digit : L10n::localizedDigits(QStringLiteral("0123456789")))
            EXPECT_TRUE(digit.unicode() >= zero.unicode() && digit.unicode() <= zero.unicode() + 9) << c.code;
    }
}

TEST_F(L10nTest, AnOptionOrAHostInsideArabicTextReadsLeftToRight)
{
    // Where a piece of text stands on its line, character by character, in a right-to-left paragraph.
    const auto drawnAt = [](const QString &text) {
        QTextLayout layout(text, QFont());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100'000);
        layout.endLayout();
        QList<qreal> positions;
        for (qsizetype i = 0; i <= text.size(); ++i)
            positions << line.cursorToX(int(i));
        return positions;
    };

    select(QStringLiteral("ar"));
    // The key is Italian text. Its Arabic translation is expected to contain the option
    // "--car-display", whose position is found below.
    const QString sentence = L10n::tr(QStringLiteral(
        "Tolvarind IPTV compare su CarPlay nelle auto che supportano la riproduzione video. Seleziona un contenuto "
        "dal catalogo dell’auto: iOS e il veicolo gestiscono la disponibilità del video durante la sosta. Su auto "
        "senza supporto video l’icona non viene mostrata."));
    const qsizetype option = sentence.indexOf(QStringLiteral("--car-display"));
    ASSERT_GE(option, 0) << sentence.toStdString();
    const auto optionAt = drawnAt(sentence);
    // "--" stays in front of "car-display", on its left: between the dashes, then within "car",
    // then within "display", left to right.
    EXPECT_LT(optionAt[option + 1], optionAt[option + 3]);
    EXPECT_LT(optionAt[option + 3], optionAt[option + 12]);

    // In a right-to-left language the text is wrapped in U+2066 LEFT-TO-RIGHT ISOLATE and U+2069
    // POP DIRECTIONAL ISOLATE.
    const QString host = L10n::leftToRight(QStringLiteral("iptv.example.com:8080"));
    EXPECT_EQ(host.front(), QChar(0x2066));
    EXPECT_EQ(host.back(), QChar(0x2069));
    const auto hostAt = drawnAt(host);
    // The port stays after the name, on its right, as written.
    EXPECT_LT(hostAt[host.indexOf(u'.')], hostAt[host.indexOf(u':')]);
    EXPECT_LT(hostAt[host.indexOf(u':')], hostAt[host.indexOf(QStringLiteral("8080")) + 1]);

    // Left-to-right languages get the text as it is.
    select(QStringLiteral("it"));
    // For a left-to-right language no isolate marks are added.
    EXPECT_EQ(L10n::leftToRight(QStringLiteral("iptv.example.com")), QStringLiteral("iptv.example.com"));
}
