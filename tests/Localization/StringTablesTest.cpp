// The string tables must keep up with the code: every Italian key the sources pass to L10n::tr or
// mark with L10n::key is in all 15 tables, and every translation keeps its key's placeholders.
#include "Localization/L10n.h"
#include "Platform/Strings/StringTable.h"
#include "support/TestHelpers.h"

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
