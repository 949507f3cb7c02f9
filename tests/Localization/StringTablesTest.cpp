// The string tables must keep up with the code: every Italian key the sources pass to L10n::tr or
// mark with L10n::key is in all 15 tables, and every translation keeps its key's placeholders, states
// numbers in its language's own digits, keeps options and addresses left to right inside
// right-to-left text, and speaks of a desktop rather than a phone.
#include "Localization/L10n.h"
#include "Platform/Strings/StringTable.h"
#include "support/TestHelpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString unescapeCppLiteral(const QString &body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 >= body.size()) {
            out.append(body[i]);
            continue;
        }
        const QChar e = body[++i];
        if (e == u'n')
            out.append(u'\n');
        else if (e == u't')
            out.append(u'\t');
        else
            out.append(e);
    }
    return out;
}

// Italian keys written as literals in the sources, with the files that use them.
QMap<QString, QString> keysUsedBySources()
{
    // A key may be split over adjacent literals, and may be wrapped in QStringLiteral.
    static const QRegularExpression call(
        QStringLiteral(R"re(L10n::(?:tr|key)\(\s*(?:QStringLiteral\(\s*)?((?:"(?:[^"\\]|\\.)*"\s*)+))re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QMap<QString, QString> keys;
    for (const auto &[fileName, text] : testsupport::programSources()) {
        for (const auto &match : call.globalMatch(text)) {
            QString key;
            for (const auto &literal : piece.globalMatch(match.captured(1)))
                key += unescapeCppLiteral(literal.captured(1));
            keys.insert(key, fileName);
        }
    }
    return keys;
}

QHash<QString, QString> table(const QString &code)
{
    return platform::StringTable::load(QStringLiteral(":/%1.lproj/Localizable.strings").arg(code))
        .value_or(QHash<QString, QString>());
}

// The conversions of a format, by kind, ignoring position: "%2$@ %1$ld" gives {"@", "ld"}.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression conversion(QStringLiteral(R"(%(?:\d+\$)?(l{0,2}[di]|@|%))"));
    QStringList found;
    for (const auto &match : conversion.globalMatch(text))
        found << match.captured(1);
    found.sort();
    return found;
}

} // namespace

TEST(StringTablesTest, EveryTableParsesAndHoldsEveryKeyTheCodeUses)
{
    const auto keys = keysUsedBySources();
    ASSERT_FALSE(keys.isEmpty());
    for (const QString &code : L10n::supportedLanguages()) {
        ASSERT_TRUE(platform::StringTable::load(QStringLiteral(":/%1.lproj/Localizable.strings").arg(code)))
            << "missing or malformed table: " << code.toStdString();
        const auto translations = table(code);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            EXPECT_TRUE(translations.contains(it.key())) << code.toStdString() << " lacks \"" << it.key().toStdString()
                                                         << "\" used in " << it.value().toStdString();
        }
    }
}

TEST(StringTablesTest, EveryTranslationKeepsItsPlaceholdersAndIsNotEmpty)
{
    const auto italian = table(QStringLiteral("it"));
    for (const QString &code : L10n::supportedLanguages()) {
        const auto translations = table(code);
        EXPECT_EQ(QSet<QString>(translations.keyBegin(), translations.keyEnd()),
                  QSet<QString>(italian.keyBegin(), italian.keyEnd()))
            << code.toStdString() << " and it hold different keys";
        for (auto it = translations.cbegin(); it != translations.cend(); ++it) {
            EXPECT_FALSE(it.value().trimmed().isEmpty()) << code.toStdString() << ": " << it.key().toStdString();
            EXPECT_EQ(placeholders(it.value()), placeholders(it.key()))
                << code.toStdString() << ": \"" << it.key().toStdString() << "\" -> \"" << it.value().toStdString()
                << "\"";
            EXPECT_EQ(it.value().count(u'\n'), it.key().count(u'\n'))
                << code.toStdString() << " changes the line breaks of \"" << it.key().toStdString() << "\"";
        }
    }
}

TEST(StringTablesTest, TranslationsAreNotCopiesOfTheItalianOrEnglishText)
{
    const auto english = table(QStringLiteral("en"));
    for (const QString &code : L10n::supportedLanguages()) {
        if (code == u"it")
            continue;
        const auto translations = table(code);
        qsizetype copies = 0;
        for (auto it = translations.cbegin(); it != translations.cend(); ++it) {
            if (it.value() == it.key() || (code != u"en" && it.value() == english.value(it.key())))
                ++copies;
        }
        // A few texts are the same word in many languages (a brand, "Live"); whole copied tables are not.
        EXPECT_LE(copies * 10, translations.size()) << code.toStdString() << " copies " << copies << " texts";
    }
}

namespace {

// Numbers a text states (15 days, 30 seconds, 256 MB): runs of digits of any system that are not
// part of a name (M3U8, MP4) or of a placeholder's position (%2$@).
QStringList statedNumbers(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"((?<![A-Za-z\d%$])\d+(?![A-Za-z\d$]))"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    for (const auto &match : number.globalMatch(text))
        found << match.captured();
    return found;
}

} // namespace

TEST(StringTablesTest, EachLanguageStatesItsNumbersInItsOwnDigits)
{
    for (const QString &code : L10n::supportedLanguages()) {
        // The digits the language writes counts and dates in (Qt's locale data for it).
        const QChar zero = QLocale(code).zeroDigit().at(0);
        const auto translations = table(code);
        int numbers = 0;
        for (auto it = translations.cbegin(); it != translations.cend(); ++it) {
            for (const QString &stated : statedNumbers(it.value())) {
                ++numbers;
                for (const QChar digit : stated) {
                    EXPECT_TRUE(digit.unicode() >= zero.unicode() && digit.unicode() <= zero.unicode() + 9)
                        << code.toStdString() << ": \"" << stated.toStdString() << "\" in \""
                        << it.value().toStdString() << "\"";
                }
            }
        }
        EXPECT_GT(numbers, 5) << code.toStdString();
    }
}

TEST(StringTablesTest, OptionsAndAddressesInRightToLeftTextKeepTheirOwnDirection)
{
    // A command option, an address or a host within right-to-left text stands in a left-to-right
    // isolate (U+2066 … U+2069), or the reading order moves its punctuation to the other end.
    static const QRegularExpression leftToRight(
        QStringLiteral(R"((?:--[a-z][a-z-]*|https?://[^\s\x{2069}]*|\b[a-z0-9-]+(?:\.[a-z0-9-]+)+\.[a-z]{2,}\b))"));
    int found = 0;
    for (const QString &code : L10n::supportedLanguages()) {
        if (!L10n::isRightToLeft(code))
            continue;
        const auto translations = table(code);
        for (auto it = translations.cbegin(); it != translations.cend(); ++it) {
            for (const auto &match : leftToRight.globalMatch(it.value())) {
                ++found;
                const qsizetype start = match.capturedStart();
                // The sentence's own full stop or comma after an address is not part of it.
                qsizetype end = match.capturedEnd();
                while (end > start && QStringLiteral(".,،:;!?").contains(it.value().at(end - 1)) &&
                       it.value().at(end - 2) != u'/')
                    --end;
                const bool isolated = start > 0 && it.value().at(start - 1) == QChar(0x2066) &&
                    end < it.value().size() && it.value().at(end) == QChar(0x2069);
                EXPECT_TRUE(isolated) << code.toStdString() << ": \""
                                      << it.value().mid(start, end - start).toStdString() << "\" in \""
                                      << it.value().toStdString() << "\"";
            }
        }
    }
    EXPECT_GT(found, 0) << "the car display's option is named in both right-to-left tables";
}

TEST(StringTablesTest, NoTranslationSpeaksOfTouchingAPhoneScreen)
{
    // The desktop has a mouse, a keyboard and a locked session; the verbs and nouns of a phone's
    // screen, as each table once had them, are gone.
    const struct
    {
        const char *code;
        QStringList words;
    } phoneWords[] = {
        {"en", {"Tap ", "tap ", "screen locked"}},
        {"it", {"Tocca", "schermo bloccato"}},
        {"de", {"Tippe", "gesperrtem Bildschirm"}},
        {"es", {"Toca ", "pantalla bloqueada"}},
        {"fr", {"Touchez", "écran verrouillé"}},
        {"pt", {"Toque ", "tela bloqueada"}},
        {"id", {"Ketuk", "layar terkunci"}},
        {"ru", {"Коснитесь", "заблокированном экране"}},
        {"tr", {"dokunun", "Ekran kilitli"}},
        {"zh-Hans", {"轻点", "锁屏"}},
        {"ko", {"탭하면", "화면이 잠겨"}},
        {"hi", {"टैप", "स्क्रीन लॉक"}},
        {"bn", {"ট্যাপ", "স্ক্রিন লক"}},
        {"ar", {"اضغط على القلب", "قفل الشاشة"}},
        {"ur", {"تھپتھپائیں", "اسکرین لاک"}},
    };
    for (const auto &language : phoneWords) {
        const auto translations = table(QString::fromLatin1(language.code));
        ASSERT_FALSE(translations.isEmpty()) << language.code;
        for (auto it = translations.cbegin(); it != translations.cend(); ++it) {
            for (const QString &word : language.words) {
                EXPECT_FALSE(it.value().contains(word))
                    << language.code << ": \"" << it.value().toStdString() << "\" speaks of a phone";
            }
        }
    }
}
