#include "Screens/Catalog/CatalogCategoryFilter.h"

#include "Core/LibrarySearchKey.h"

namespace CatalogCategoryFilter {

bool hasOwnCaseRules(const QLocale &locale)
{
    // Turkish and Azerbaijani pair I with dotless ı and İ with i. Other languages' special rules
    // (Lithuanian's kept dots, Greek's final sigma) vanish in the search key's folding anyway.
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

QString matchKey(const QString &text, const QLocale &locale)
{
    if (hasOwnCaseRules(locale))
        return librarySearchKey(locale.toLower(text));
    return librarySearchKey(text);
}

} // namespace CatalogCategoryFilter
