#pragma once

#include <QLocale>
#include <QString>

// How the catalog screen matches category titles against the filter as typed: letter case,
// accents and character widths do not count, the language's own case rules do, and nothing is
// trimmed (a single space finds only titles that hold a space).
namespace CatalogCategoryFilter {

// The form in which a title and a filter text are compared: the catalog's search key, taken after
// the language's own lower-casing where that differs from the general rule.
QString matchKey(const QString &text, const QLocale &locale);

// Whether `locale` lower-cases some letters its own way, so keys folded for it differ from others.
bool hasOwnCaseRules(const QLocale &locale);

} // namespace CatalogCategoryFilter
