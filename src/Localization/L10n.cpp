/*
 * Interface texts are looked up by key in per-language string tables under the resource root. The
 * language is resolved from the stored selection, or from the device preferences when the
 * selection is not a supported code. Digits, language names and grouping come from that language's
 * QLocale and ICU display names. The resource root and the device languages sit in one
 * mutex-guarded struct that tests can override.
 */
#include "Localization/L10n.h"

#include "Platform/Storage/UserDefaults.h"
#include "Platform/Strings/PreferredLocalizations.h"
#include "Platform/Strings/StringTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <unicode/uldnames.h>
#include <unicode/uloc.h>

namespace L10n {
namespace {

// Test overrides shared by every thread; each read and write takes the mutex.
struct Seams
{
    QMutex mutex;
    // Qt's resource prefix, so the English folder is looked for at ":/en.lproj".
    QString resourceRoot = QStringLiteral(":");
    std::optional<QStringList> deviceLanguages;
};

Seams &seams()
{
    static Seams instance;
    return instance;
}

// Keyed by the codes in supportedLanguages; any other code gets an empty QString from value().
const QHash<QString, QString> &nativeNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("zh-Hans"), QStringLiteral("简体中文")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("bn"), QStringLiteral("বাংলা")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("ur"), QStringLiteral("اردو")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
    };
    return names;
}

// Loads the table at every call; a missing file and a missing key both give `fallback`.
QString lookUp(const QString &bundlePath, const QString &key, const QString &fallback)
{
    const auto table = platform::StringTable::load(bundlePath + QStringLiteral("/Localizable.strings"));
    if (!table)
        return fallback;
    return table->value(key, fallback);
}

} // namespace

const QStringList &supportedLanguages()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("hi"),
                                   QStringLiteral("es"), QStringLiteral("ar"),      QStringLiteral("fr"),
                                   QStringLiteral("bn"), QStringLiteral("pt"),      QStringLiteral("id"),
                                   QStringLiteral("ur"), QStringLiteral("it"),      QStringLiteral("ko"),
                                   QStringLiteral("de"), QStringLiteral("ru"),      QStringLiteral("tr")};
    return codes;
}

QString nativeName(const QString &code)
{
    return nativeNames().value(code);
}

bool isRightToLeft(const QString &code)
{
    return code == u"ar" || code == u"ur";
}

QStringList devicePreferredLanguages()
{
    {
        QMutexLocker lock(&seams().mutex);
        // An override is returned whenever one is set, even an empty list, and then the system
        // locale is not asked.
        if (seams().deviceLanguages)
            return *seams().deviceLanguages;
    }
    return QLocale::system().uiLanguages();
}

QString resolvedLanguage(const QString &selection, const QStringList &preferences)
{
    // "system" is not a supported code, so it always goes on to the preferences. An empty match
    // falls back to English.
    if (supportedLanguages().contains(selection))
        return selection;
    const QStringList matches = platform::preferredLocalizations(supportedLanguages(), preferences);
    return matches.isEmpty() ? QStringLiteral("en") : matches.first();
}

QString resolvedLanguage(const QString &selection)
{
    return resolvedLanguage(selection, devicePreferredLanguages());
}

QString storedSelection()
{
    const QVariant value = platform::UserDefaults::value(QLatin1String(kSelectionSettingsKey));
    // An absent setting means "system".
    return value.isValid() ? value.toString() : QString::fromLatin1(kSystemSelection);
}

QString language()
{
    return resolvedLanguage(storedSelection());
}

QLocale locale()
{
    return QLocale(language());
}

std::optional<QString> bundle(const QString &code)
{
    // With the root ":" and code "fr" this checks ":/fr.lproj".
    const QString path = resourceRoot() + u'/' + code + QStringLiteral(".lproj");
    if (!QDir(path).exists())
        return std::nullopt;
    return path;
}

QString string(const QString &key, const QString &language)
{
    // Three levels of fallback: the key itself, then the English table, then the requested
    // language. A key missing from the German table shows its English text; with no English folder
    // it shows the key.
    QString english = key;
    if (const auto englishBundle = bundle(QStringLiteral("en")))
        english = lookUp(*englishBundle, key, key);
    const auto languageBundle = bundle(language);
    if (!languageBundle)
        return english;
    return lookUp(*languageBundle, key, english);
}

QString tr(const QString &key)
{
    return string(key, language());
}

namespace {

// The language's own way of writing numbers, its group separator included.
QLocale numberLocale()
{
    QLocale numbers = locale();
    // Resets options such as OmitGroupSeparator, so counts are written with the language's
    // grouping.
    numbers.setNumberOptions(QLocale::DefaultNumberOptions);
    return numbers;
}

} // namespace

QString trWithArguments(const QString &key, const QList<platform::FormatArgument> &arguments)
{
    return platform::formatString(tr(key), arguments, numberLocale());
}

QString languageName(const QString &code)
{
    // A media track may carry a region ("it-IT") or a whole name; only the language code counts.
    const QString language = code.trimmed().section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
    // Only two or three letters can be an ISO 639 code; a whole name such as "Italian" gets an
    // empty result.
    if (language.size() < 2 || language.size() > 3)
        return {};
    const QLocale::Language named = QLocale::codeToLanguage(language);
    // Qt returns AnyLanguage for a code it does not know; C is the "C" locale. Neither one names a
    // language.
    if (named == QLocale::AnyLanguage || named == QLocale::C)
        return {};
    // Qt has no names of one language in another; ICU's locale data has them, capitalised as a menu
    // item of the interface language is.
    const QByteArray displayLocale = L10n::language().replace(u'-', u'_').toLatin1();
    UDisplayContext context = UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU;
    UErrorCode status = U_ZERO_ERROR;
    ULocaleDisplayNames *names = uldn_openForContext(displayLocale.constData(), &context, 1, &status);
    QString name;
    if (U_SUCCESS(status)) {
        UChar buffer[128];
        // Qt's own code for the language, so "it" and "ita" reach ICU as the same tag.
        const QByteArray tag = QLocale::languageToCode(named).toLatin1();
        const int32_t length = uldn_languageDisplayName(names, tag.constData(), buffer, 128, &status);
        // U_USING_DEFAULT_WARNING means ICU had no data for the interface language and used its
        // root data. That name is dropped, and so is any result that does not fit the buffer.
        if (U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING && length > 0 && length <= 128)
            name = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
    }
    // Closed on every path, whether or not the open or the lookup succeeded.
    uldn_close(names);
    // Without an ICU name, the language is given in its own words, e.g. "italiano".
    return name.isEmpty() ? QLocale(named).nativeLanguageName() : name;
}

QString number(qint64 value)
{
    return numberLocale().toString(value);
}

QString localizedDigits(const QString &text)
{
    // In Qt 6 zeroDigit is a string. A zero outside the BMP takes two UTF-16 units and cannot be
    // put in one QChar, so such text is left as it is.
    const QString zero = numberLocale().zeroDigit();
    if (zero == u"0" || zero.size() != 1)
        return text;
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'0' && c <= u'9')
            c = QChar(char16_t(zero.at(0).unicode() + (c.unicode() - u'0')));
    }
    return out;
}

QString leftToRight(const QString &text)
{
    if (!isRightToLeft(language()))
        return text;
    // U+2066 opens a left-to-right isolate and U+2069 closes it.
    return QChar(0x2066) + text + QChar(0x2069);
}

QString version()
{
    const QString version = QCoreApplication::applicationVersion();
    // An application that sets no version reports kFallbackVersion.
    return version.isEmpty() ? QString::fromLatin1(kFallbackVersion) : version;
}

void setResourceRoot(const QString &root)
{
    // The mutex lets a test change the root while other threads are looking up texts.
    QMutexLocker lock(&seams().mutex);
    seams().resourceRoot = root;
}

QString resourceRoot()
{
    QMutexLocker lock(&seams().mutex);
    return seams().resourceRoot;
}

void setDevicePreferredLanguagesOverride(std::optional<QStringList> languages)
{
    QMutexLocker lock(&seams().mutex);
    seams().deviceLanguages = std::move(languages);
}

} // namespace L10n
