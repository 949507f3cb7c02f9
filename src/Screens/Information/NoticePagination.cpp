/*
 * Splits a notices text into pages measured in grapheme clusters. chunks() first lists every
 * grapheme boundary. It then walks windows of up to the limit and pulls each page end back to just
 * after the window's last line break. Each page is sliced from the original string between
 * boundary offsets, so the pages join back into exactly the input.
 */
#include "Screens/Information/NoticePagination.h"

#include <QTextBoundaryFinder>
#include <QtGlobal>

#include <vector>

namespace NoticePagination {

namespace {

// Offsets in UTF-16 units of every grapheme boundary, both ends of the text included.
std::vector<qsizetype> graphemeBoundaries(const QString &text)
{
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = 0; position != -1; position = finder.toNextBoundary())
        boundaries.push_back(position);
    // Guarantees the list ends at the text's end, so characters below is always boundaries.size()
    // - 1.
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

bool isLineBreak(QStringView character)
{
    return character == u"\n" || character == u"\r\n" || character == u"\r";
}

} // namespace

QStringList chunks(const QString &text, int maximumCharacters)
{
    Q_ASSERT_X(maximumCharacters >= 1, "NoticePagination::chunks", "a page holds at least one character");
    // A release build must still end: a page of at least one character always advances.
    const qsizetype limit = qMax(1, maximumCharacters);
    if (text.isEmpty())
        return {QString()};

    const std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    const qsizetype characters = static_cast<qsizetype>(boundaries.size()) - 1;
    QStringList pages;
    qsizetype start = 0;
    while (start < characters) {
        // Example: limit 5 over "ab\ncdefghijk" (12 graphemes) gives "ab\n" (break found at index
        // 2), then "cdefg" (no break), then the remaining "hijk".
        const qsizetype candidate = qMin(start + limit, characters);
        qsizetype end = candidate;
        // The final window takes everything left, with no search for a break.
        if (candidate < characters) {
            for (qsizetype index = candidate - 1; index >= start; --index) {
                const auto from = boundaries[static_cast<size_t>(index)];
                const auto to = boundaries[static_cast<size_t>(index) + 1];
                // A CRLF is one grapheme, so it matches whole as "\r\n" and is never split across
                // pages.
                if (isLineBreak(QStringView(text).sliced(from, to - from))) {
                    end = index + 1;
                    break;
                }
            }
        }
        const auto from = boundaries[static_cast<size_t>(start)];
        pages.append(text.sliced(from, boundaries[static_cast<size_t>(end)] - from));
        start = end;
    }
    return pages;
}

} // namespace NoticePagination
