/*
 * Matches preferred locale tags against available localization codes. Each tag is split into
 * language, script and region, and the first preference that any available code serves decides the
 * result. Codes equal to that preference come first, then every other code that serves it.
 */
#include "Platform/Strings/PreferredLocalizations.h"

#include <QRegularExpression>

namespace platform {
namespace {

struct Tag
{
    QString language;
    QString script;
    QString region;
};

Tag splitTag(QString text)
{
    text.replace(u'_', u'-');
    // "en-US@calendar=..." or "de-DE.UTF-8" style suffixes carry nothing we match on.
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[@.]")));
    if (cut >= 0)
        text.truncate(cut);
    Tag tag;
    const QStringList parts = text.split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return tag;
    tag.language = parts[0].toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // A four-letter subtag is a script only before any region, and a two-letter or digit-led
        // three-letter subtag is a region; other subtags and repeats are dropped. For example
        // "zh_hant_tw.UTF-8" gives zh, Hant, TW.
        if (part.size() == 4 && tag.script.isEmpty() && tag.region.isEmpty())
            tag.script = part.left(1).toUpper() + part.mid(1).toLower();
        else if ((part.size() == 2 || (part.size() == 3 && part[0].isDigit())) && tag.region.isEmpty())
            tag.region = part.toUpper();
    }
    return tag;
}

// Chinese is served per script: without one, the region says which script is meant.
QString chineseScript(const Tag &tag)
{
    if (!tag.script.isEmpty())
        return tag.script;
    if (tag.region == u"TW" || tag.region == u"HK" || tag.region == u"MO")
        return QStringLiteral("Hant");
    return QStringLiteral("Hans");
}

bool serves(const Tag &available, const Tag &preferred)
{
    if (available.language != preferred.language)
        return false;
    if (available.language == u"zh") {
        // Scripts are compared after inference, so zh-Hans serves zh-CN (inferred Hans) but not
        // zh-TW (inferred Hant).
        if (chineseScript(available) != chineseScript(preferred))
            return false;
        return available.region.isEmpty() || available.region == preferred.region;
    }
    // A code with neither script nor region serves every tag of its language (de serves de-CH),
    // while pt-BR serves only a preference with region BR.
    if (!available.script.isEmpty() && available.script != preferred.script)
        return false;
    return available.region.isEmpty() || available.region == preferred.region;
}

} // namespace

QStringList preferredLocalizations(const QStringList &available, const QStringList &preferences)
{
    for (const QString &preference : preferences) {
        const Tag preferred = splitTag(preference);
        // A preference with no language, such as "" or "@x", is skipped.
        if (preferred.language.isEmpty())
            continue;
        QStringList matches;
        for (const QString &code : available) {
            // A code equal to the preference text, ignoring case, is put at the front.
            if (code.compare(preference, Qt::CaseInsensitive) == 0 && !matches.contains(code))
                matches.prepend(code);
        }
        for (const QString &code : available) {
            if (!matches.contains(code) && serves(splitTag(code), preferred))
                matches.append(code);
        }
        if (!matches.isEmpty())
            return matches;
    }
    return {};
}

} // namespace platform
