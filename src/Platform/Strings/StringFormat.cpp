/*
 * Walks a printf-style format one character at a time, copying plain text and replacing each %@ or
 * integer conversion with the matching argument. Arguments are taken in order, or by a 1-based
 * position.
 */
#include "Platform/Strings/StringFormat.h"

namespace platform {
namespace {

QString render(const FormatArgument &argument, const QLocale &locale)
{
    if (const auto *text = std::get_if<QString>(&argument))
        return *text;
    return locale.toString(std::get<qint64>(argument));
}

} // namespace

QString formatString(const QString &format, const QList<FormatArgument> &arguments, const QLocale &locale)
{
    QString out;
    out.reserve(format.size() + 16);
    qsizetype nextArgument = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out.append(c);
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        // Optional position: digits followed by '$'.
        qsizetype j = i + 1;
        qsizetype position = -1;
        qsizetype k = j;
        while (k < n && format[k].isDigit())
            ++k;
        // Digits count as a position only when a '$' follows them, and a position does not advance
        // the sequential counter: "%2$@" gives index 1. In "%5d" the 5 becomes the conversion, so
        // the spec is copied unchanged.
        if (k > j && k < n && format[k] == u'$') {
            position = format.mid(j, k - j).toLongLong() - 1;
            j = k + 1;
        }
        // Length modifiers (l, ll, q, h, z) and the conversion.
        qsizetype m = j;
        while (m < n && (format[m] == u'l' || format[m] == u'q' || format[m] == u'h' || format[m] == u'z'))
            ++m;
        // A '%' that ends the format, possibly after a position or modifiers, is copied as
        // written.
        if (m >= n) {
            out.append(format.mid(i));
            break;
        }
        const QChar conversion = format[m];
        const bool isText = conversion == u'@';
        const bool isInteger = conversion == u'd' || conversion == u'i' || conversion == u'u';
        // %@ takes no length modifier, so "%l@" is copied as text.
        const bool textWithModifier = isText && m != j;
        if ((!isText && !isInteger) || textWithModifier) {
            out.append(format.mid(i, m - i + 1));
            i = m;
            continue;
        }
        // A sequential conversion uses up its slot even when no argument fills it, so "%@ %@" with
        // one argument renders the first and then nothing.
        const qsizetype index = position >= 0 ? position : nextArgument++;
        if (index >= 0 && index < arguments.size())
            out.append(render(arguments[index], locale));
        i = m;
    }
    return out;
}

} // namespace platform
