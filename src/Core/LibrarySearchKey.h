#pragma once

#include <QString>

// The catalog's search key: case, diacritics and width folded away, the same for stored rows
// and for query texts, whatever the interface language. Nothing is trimmed.
QString librarySearchKey(const QString &text);
