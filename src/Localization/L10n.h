#pragma once

#include "Platform/Strings/StringFormat.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>

// The localization layer. Every interface text is an Italian literal that is its own key in the
// per-language string tables. The language is read from the settings on every lookup, so a
// change reaches every later text at once, on every thread. No state of its own beyond the
// test seams below.
namespace L10n {

inline constexpr auto kSelectionSettingsKey = "tolvarind.appLanguage";
inline constexpr auto kSystemSelection = "system";
inline constexpr auto kFallbackVersion = "1.5.0";

// Marks an Italian key that is stored now and translated where it is shown.
constexpr const char *key(const char *italianText)
{
    return italianText;
}

const QStringList &supportedLanguages();
// The language's own name, shown untranslated in the picker.
QString nativeName(const QString &code);
bool isRightToLeft(const QString &code);

QStringList devicePreferredLanguages();
QString resolvedLanguage(const QString &selection, const QStringList &preferences);
QString resolvedLanguage(const QString &selection);

// The stored selection, "system" when absent; read from the settings at every call.
QString storedSelection();
QString language();
QLocale locale();

// The folder of the language's string table, none when the resources have no such folder.
std::optional<QString> bundle(const QString &code);
QString string(const QString &key, const QString &language);

QString tr(const QString &key);
QString trWithArguments(const QString &key, const QList<platform::FormatArgument> &arguments);

inline platform::FormatArgument formatArgument(const QString &text)
{
    return text;
}
inline platform::FormatArgument formatArgument(const char *text)
{
    return QString::fromUtf8(text);
}
template<std::integral T> platform::FormatArgument formatArgument(T value)
{
    return static_cast<qint64>(value);
}

template<typename... Args>
requires(sizeof...(Args) > 0) QString tr(const QString &key, const Args &...arguments)
{
    return trWithArguments(key, {formatArgument(arguments)...});
}

// The name of the language a media track gives as `code` (ISO 639-1, 639-2 or 639-3: "it", "ita"),
// in the current interface language: "italiano" in Italian, "Italian" in English. Empty for a code
// that names no language ("und", "mul", a code nobody knows).
QString languageName(const QString &code);

// A count written with the grouping of the current language.
QString number(qint64 value);
// `text` with its ASCII digits written in the current language's digits (٠–٩ in Arabic, ০–৯ in
// Bengali), for numbers the program formats itself, such as clock times.
QString localizedDigits(const QString &text);
// `text` kept left to right inside the interface's text: in a right-to-left language an address,
// a host or a command option would otherwise have its punctuation and numbers moved to the other
// end. There it is wrapped in Unicode's left-to-right isolate, which draws nothing; left-to-right
// languages get the text as it is, so what the user copies holds nothing more.
QString leftToRight(const QString &text);
QString version();

// Test seams: where the string tables live (":/" in the program) and what the device prefers.
void setResourceRoot(const QString &root);
QString resourceRoot();
void setDevicePreferredLanguagesOverride(std::optional<QStringList> languages);

} // namespace L10n
