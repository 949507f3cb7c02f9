#include "Core/LibrarySearchKey.h"

QString librarySearchKey(const QString &text)
{
    // Most playlist names are plain ASCII; folding them is only lower-casing, and the import
    // computes a key for every row.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();

    // Compatibility decomposition maps full-width and other width variants to their plain forms
    // and splits accented letters so their marks can be dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        stripped.append(c);
    }
    return stripped.toCaseFolded().normalized(QString::NormalizationForm_C);
}
