/*
 * Checks the parser for .strings tables and the formatter that fills their placeholders. parse
 * takes raw bytes and returns an empty optional for malformed input. formatString substitutes a
 * list of string or integer arguments into %@, %d and %ld conversions, whether they are positional
 * or not.
 */
#include "Platform/Strings/StringTable.h"
#include "Platform/Strings/StringFormat.h"

#include <gtest/gtest.h>

using platform::FormatArgument;

TEST(StringTableTest, ReadsTheAppleFormat)
{
    const QByteArray text = "\xEF\xBB\xBF/* A comment with \"quotes\" = and ; */\n"
                            "// a line comment\n"
                            "\"Semplice\" = \"Simple\";\n"
                            "\"Dell’app\"=\"Of the app\" ;\n"
                            "\"Righe\\ndue\" = \"Lines\\ntwo \\\"quoted\\\" \\\\ back\";\n"
                            "\"Unicode\" = \"\\U00E9\\u00e8 \xE4\xB8\xAD\xE6\x96\x87\";\n"
                            "bare_key = \"bare value\";\n"
                            "\"Doppio\" = \"first\";\n"
                            "\"Doppio\" = \"second\";\n";
    const auto table = platform::StringTable::parse(text);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->value(QStringLiteral("Semplice")), QStringLiteral("Simple"));
    EXPECT_EQ(table->value(QString::fromUtf8("Dell’app")), QStringLiteral("Of the app"));
    EXPECT_EQ(table->value(QStringLiteral("Righe\ndue")), QStringLiteral("Lines\ntwo \"quoted\" \\ back"));
    EXPECT_EQ(table->value(QStringLiteral("Unicode")), QString::fromUtf8("éè 中文"));
    EXPECT_EQ(table->value(QStringLiteral("bare_key")), QStringLiteral("bare value"));
    // A repeated key keeps its last value.
    EXPECT_EQ(table->value(QStringLiteral("Doppio")), QStringLiteral("second"));
    // There are seven assignments but only six distinct keys, since Doppio is given twice.
    EXPECT_EQ(table->size(), 6);
}

TEST(StringTableTest, RejectsMalformedTables)
{
    // In order, these lack a closing ;, lack an =, leave a value unterminated, leave a comment
    // unterminated, have no value and have no key.
    for (const char *text : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b;", "/* open", "\"a\" = ;", "= \"b\";"})
        EXPECT_FALSE(platform::StringTable::parse(text).has_value()) << text;
    // Empty input is a valid, empty table, unlike a file that cannot be read.
    EXPECT_TRUE(platform::StringTable::parse("").has_value());
    EXPECT_FALSE(platform::StringTable::load(QStringLiteral("/nonexistent/Localizable.strings")).has_value());
}

TEST(StringFormatTest, FillsTheConversionsTheTablesUse)
{
    const struct
    {
        const char *format;
        QList<FormatArgument> arguments;
        const char *expected;
    } cases[] = {
        {"Contenuti: %@", {QStringLiteral("12")}, "Contenuti: 12"},
        {"Pagina %@ di %@", {QStringLiteral("1"), QStringLiteral("3")}, "Pagina 1 di 3"},
        {"%ld canali, %d categorie", {qint64(1200), qint64(7)}, "1200 canali, 7 categorie"},
        {"%2$@ / %1$@", {QStringLiteral("a"), QStringLiteral("b")}, "b / a"},
        {"%1$ld%%", {qint64(50)}, "50%"},
        {"100%% sicuro", {QStringLiteral("x")}, "100% sicuro"},
        {"%s %n %x", {QStringLiteral("x")}, "%s %n %x"},
        {"Manca %@ e %@", {QStringLiteral("uno")}, "Manca uno e "},
        {"finale %", {QStringLiteral("x")}, "finale %"},
        {"%@", {qint64(-3)}, "-3"},
        {"%ld", {QStringLiteral("text")}, "text"},
    };
    // Unknown conversions such as %s, %n and %x are copied verbatim, and missing arguments become
    // empty. A lone trailing % stays, and an argument of the wrong kind is still printed: -3 for
    // %@ and text for %ld.
    for (const auto &c : cases)
        EXPECT_EQ(platform::formatString(QString::fromUtf8(c.format), c.arguments), QString::fromUtf8(c.expected))
            << c.format;
}
