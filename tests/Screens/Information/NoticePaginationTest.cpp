// Paging the notices: pages end after their last line break, count user-perceived characters, and
// together give back the text exactly.
#include "Screens/Information/NoticePagination.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString repeated(const char *piece, qsizetype times)
{
    // Builds `times` copies of a UTF-8 piece, which keeps the 20000-character cases short to
    // write.
    return QString::fromUtf8(piece).repeated(times);
}

// The invariants every paging keeps, whatever the text.
void expectWholeAndBounded(const QStringList &pages, const QString &text, int maximum, const std::string &label)
{
    // Paging never yields zero pages, not even for empty text.
    ASSERT_FALSE(pages.isEmpty()) << label;
    // Joining with no separator must give back the input exactly, so a character dropped or
    // doubled at a page seam fails here.
    EXPECT_EQ(pages.join(QString()), text) << label << ": characters lost or repeated";
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The bound is in grapheme clusters, not UTF-16 units. Three accented letters are six code
        // units and still fit a maximum of 3.
        EXPECT_LE(graphemeCount(pages[i]), maximum) << label << ", page " << i;
        // Only the last page may be empty; the empty-text case depends on this, because its one
        // page is also its last.
        if (i + 1 < pages.size()) {
            EXPECT_FALSE(pages[i].isEmpty()) << label << ", page " << i;
        }
    }
}

} // namespace

TEST(NoticePaginationTest, PagesEndAfterTheLastLineBreakOfTheirWindow)
{
    // 149 letters and a newline put the window's only break at its 150th character.
    const QString beforeBreak = repeated("a", 149) + u'\n';
    // 19950 characters follow the break, so the text is 20100 long and needs a second page. The
    // first page stops after the newline, not at 20000, and the rest then fits in one page.
    const QString afterBreak = repeated("b", 19850) + repeated("c", 100);
    const QString accented = QStringLiteral("e\u0301");
    // Two regional indicator code points that join into one flag, one grapheme.
    const QString flag = QStringLiteral("\U0001F1EE\U0001F1F9");

    const struct
    {
        const char *name;
        QString text;
        int maximum;
        QStringList expected;
    } cases[] = {
        {"exactly one page", repeated("x", 20000), 20000, {repeated("x", 20000)}},
        {"one character more, no break", repeated("x", 20001), 20000, {repeated("x", 20000), QStringLiteral("x")}},
        {"last break is the 150th character", beforeBreak + afterBreak, 20000, {beforeBreak, afterBreak}},
        {"CRLF inside the window ends the page after both",
         QStringLiteral("ab\r\ncdef"),
         5,
         {QStringLiteral("ab\r\n"), QStringLiteral("cdef")}},
        {"CRLF is one character at the window's end",
         QStringLiteral("ab\r\ncd"),
         3,
         {QStringLiteral("ab\r\n"), QStringLiteral("cd")}},
        {"a lone CR is a break", QStringLiteral("ab\rcdef"), 5, {QStringLiteral("ab\r"), QStringLiteral("cdef")}},
        {"a form feed is no break", QStringLiteral("ab\fcdefg"), 4, {QStringLiteral("ab\fc"), QStringLiteral("defg")}},
        {"a line separator is no break",
         QStringLiteral("ab\u2028cdefg"),
         4,
         {QStringLiteral("ab\u2028c"), QStringLiteral("defg")}},
        {"a paragraph separator is no break",
         QStringLiteral("ab\u2029cdefg"),
         4,
         {QStringLiteral("ab\u2029c"), QStringLiteral("defg")}},
        {"the window's only break is its first character",
         QStringLiteral("\nabcdefg"),
         4,
         {QStringLiteral("\n"), QStringLiteral("abcd"), QStringLiteral("efg")}},
        {"accents and flags count as one character each",
         accented.repeated(4) + flag + flag,
         3,
         {accented.repeated(3), accented + flag + flag}},
        {"empty text is one empty page", QString(), 20000, {QString()}},
    };
    // For example, "ab\fcdefg" with a maximum of 4 has no line break, so its first page is cut at
    // exactly four characters, "ab\fc". "ab\r\ncd" with a maximum of 3 counts a, b and CRLF as
    // three characters, so the page ends after the whole CRLF.
    for (const auto &c : cases) {
        const QStringList pages = NoticePagination::chunks(c.text, c.maximum);
        EXPECT_EQ(pages, c.expected) << c.name;
        // The exact expected pages are also checked against the general invariants.
        expectWholeAndBounded(pages, c.text, c.maximum, c.name);
    }
}

TEST(NoticePaginationTest, MixedTextLosesAndRepeatsNothingAtAnyPageSize)
{
    // Lines of varied length with every kind of break and separator, accents and wide characters.
    QString text;
    // The empty ending lets some lines run into the next. Form feed and line separator are kept as
    // endings that the pager must not treat as breaks.
    const QStringList endings{QStringLiteral("\n"), QStringLiteral("\r\n"),   QStringLiteral("\r"),
                              QStringLiteral("\f"), QStringLiteral("\u2028"), QString()};
    for (int line = 0; line < 400; ++line) {
        text += QStringLiteral("riga %1 è già ").arg(line);
        // Zero to six wide characters per line, so line lengths vary.
        text += QStringLiteral("漢字").repeated(line % 7);
        // Zero to two decomposed accents per line, each one grapheme made of two code points.
        text += QStringLiteral("e\u0301").repeated(line % 3);
        text += endings[line % endings.size()];
    }
    // A maximum of 1 forces one grapheme per page; 20000 likely holds the whole text in one page.
    for (const int maximum : {1, 2, 7, 64, 500, 20000}) {
        const QStringList pages = NoticePagination::chunks(text, maximum);
        expectWholeAndBounded(pages, text, maximum, "page size " + std::to_string(maximum));
        // A page cut short of the maximum ended at a line break.
        for (qsizetype i = 0; i + 1 < pages.size(); ++i) {
            // Only the last page is exempt. A shorter page must end in LF or CR; a CRLF page ends
            // in LF. A page cut at a form feed or a line separator fails here.
            if (graphemeCount(pages[i]) < maximum) {
                EXPECT_TRUE(pages[i].endsWith(u'\n') || pages[i].endsWith(u'\r'))
                    << "page size " << maximum << ", page " << i;
            }
        }
    }
}
