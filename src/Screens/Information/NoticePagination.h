#pragma once

#include <QString>
#include <QStringList>

// Cuts a long notices text into pages a text view can show at once. Lengths count user-perceived
// characters (grapheme clusters), so a page never splits an accented letter, an emoji or a CRLF.
namespace NoticePagination {

// Pages of at most `maximumCharacters` characters whose concatenation is `text`; each page ends
// after its last line break (LF, CRLF or a lone CR) when its window holds one. An empty text is one
// empty page. `maximumCharacters` must be at least 1.
QStringList chunks(const QString &text, int maximumCharacters);

} // namespace NoticePagination
