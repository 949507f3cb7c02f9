#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <variant>

namespace platform {

// One argument of a localized format: a text for %@, an integer for %ld and %d.
using FormatArgument = std::variant<QString, qint64>;

// Fills a localized format the way the platform's String(format:locale:) does for the
// conversions the string tables use: %@, %ld, %lld, %d, %i, %u, %%, and positional forms such as
// %2$@. Integers are written as `locale` writes numbers (its digits and grouping); the C locale
// writes plain digits. It never hands text to C printf; an unknown conversion is left as written
// and a missing argument is replaced by nothing.
QString formatString(const QString &format, const QList<FormatArgument> &arguments,
                     const QLocale &locale = QLocale::c());

} // namespace platform
