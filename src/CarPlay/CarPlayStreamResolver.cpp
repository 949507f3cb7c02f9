/*
 * Maps a catalog entry to an address the car player can take. An http(s) address with a host,
 * whose last path component has a playable extension, is passed through unchanged. A live entry
 * whose last component is a number, bare or with ".ts", is rewritten to the ".m3u8" stream on the
 * same server. Refusals are thrown as ResolutionError, either a bad address or an unplayable
 * container. A three-segment path is rewritten only when the playlist's download address names the
 * same server and account.
 */
#include "CarPlay/CarPlayStreamResolver.h"

#include "Localization/L10n.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

using Kind = CarPlayStreamResolver::ResolutionError::Kind;

const QStringList kPlayableExtensions{QStringLiteral("m3u8"), QStringLiteral("mp4"), QStringLiteral("m4v"),
                                      QStringLiteral("mov")};

[[noreturn]] void refuse(Kind kind)
{
    throw CarPlayStreamResolver::ResolutionError(kind);
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Percent-decodes `text`; none when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString &text)
{
    // Every "%" must have two hex digits after it: "a%2" fails because the escape runs past the
    // end, and one bad "%" anywhere makes the whole text undecodable.
    for (qsizetype i = text.indexOf(u'%'); i >= 0; i = text.indexOf(u'%', i + 1)) {
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    // Invalid UTF-8 such as "%FF" is reported through hasError and gives none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// The extension of the last path component, a trailing "/" ignored; a name that starts with
// its only dot (".ts") or ends with a dot has none, as the platform's URL type reports it.
QString pathExtension(const WebURL &url)
{
    QString path = url.path();
    // Example: "/live/u/p/123.TS/" leaves "123.TS", whose extension is "TS".
    while (path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot <= 0 || dot == last.size() - 1)
        return {};
    return last.mid(dot + 1);
}

bool isAsciiDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The address text with its percent-encoded path replaced and everything else kept as written.
// The path ends where the query or fragment starts; neither "?" nor "#" can occur before it.
QString replacingEncodedPath(const WebURL &url, const QString &newPath)
{
    const QString &text = url.absoluteString();
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'?' && text[end] != u'#')
        ++end;
    const qsizetype start = end - url.encodedPath().size();
    return text.left(start) + newPath + text.mid(end);
}

// Query values by name as written in the address, percent-decoded; an item without "=" has no
// value and is left out, while "name=" has an empty one.
QStringList queryValues(const WebURL &url, const QString &name)
{
    const QString &text = url.absoluteString();
    const qsizetype question = text.indexOf(u'?');
    if (question < 0)
        return {};
    const qsizetype hash = text.indexOf(u'#', question);
    const QString query = text.mid(question + 1, hash < 0 ? -1 : hash - question - 1);
    QStringList values;
    // Example: "username=a%40b&flag&password=" gives "a@b" for username, nothing for flag and an
    // empty value for password; a name or value that does not decode is kept as written.
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString itemName = percentDecoded(item.left(equals)).value_or(item.left(equals));
        if (itemName == name)
            values.append(percentDecoded(item.mid(equals + 1)).value_or(item.mid(equals + 1)));
    }
    return values;
}

} // namespace

QString CarPlayStreamResolver::ResolutionError::errorDescription() const
{
    switch (m_kind) {
    case Kind::unsupportedContainer:
        return L10n::tr("Questo formato richiede il player VLC su iPhone. Per il video CarPlay serve una sorgente HLS "
                        "o MP4 compatibile con AirPlay.");
    case Kind::unsupportedAddress:
        return L10n::tr("Questo indirizzo non è una sorgente video HTTP o HTTPS compatibile.");
    }
    return {};
}

const char *CarPlayStreamResolver::ResolutionError::what() const noexcept
{
    return m_kind == Kind::unsupportedContainer ? "unsupported container" : "unsupported address";
}

WebURL CarPlayStreamResolver::videoURL(const Channel &channel, const std::optional<WebURL> &sourceURL)
{
    const WebURL &url = channel.url;
    if (url.isEmpty() || !url.toQUrl().isValid())
        refuse(Kind::unsupportedAddress);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        refuse(Kind::unsupportedAddress);
    if (url.host().isEmpty())
        refuse(Kind::unsupportedAddress);

    const QString ext = pathExtension(url).toLower();
    // A playable extension passes for any entry kind, and the address goes back untouched.
    if (kPlayableExtensions.contains(ext))
        return url;

    const QString encodedPath = url.encodedPath();
    const QStringList encodedParts = encodedPath.split(u'/', Qt::SkipEmptyParts);
    // Rebuilding the path from its non-empty segments exposes an empty path, a "//" or a trailing
    // "/", all refused as addresses. "/" alone passes here with no segments and is refused below
    // as a container.
    if (u'/' + encodedParts.join(u'/') != encodedPath)
        refuse(Kind::unsupportedAddress);

    QStringList parts;
    for (const QString &part : encodedParts)
        parts.append(percentDecoded(part).value_or(part));

    // Only live entries are rewritten; anything else without a playable extension stops here.
    if (channel.kind != MediaKind::live || parts.isEmpty())
        refuse(Kind::unsupportedContainer);

    QString identifier = parts.last();
    // The extension was lower-cased, so "123.TS" also loses its last three characters and becomes
    // "123".
    if (ext == u"ts")
        identifier.chop(3);
    if (!isAsciiDigits(identifier))
        refuse(Kind::unsupportedContainer);
    if (!ext.isEmpty() && ext != u"ts")
        refuse(Kind::unsupportedContainer);

    const QString stream = identifier + QStringLiteral(".m3u8");
    QString newPath;
    // Four segments keep their first three as written: "/live/u/p/123.ts" becomes
    // "/live/u/p/123.m3u8". Three segments gain a leading "live" only when they match the
    // playlist's account: "/u/p/123" becomes "/live/u/p/123.m3u8".
    if (parts.size() == 4 && parts[0] == u"live")
        newPath = u'/' + encodedParts.mid(0, 3).join(u'/') + u'/' + stream;
    else if (parts.size() == 3 && matchesProvider(url, {parts[0], parts[1]}, sourceURL))
        newPath = QStringLiteral("/live/") + encodedParts.mid(0, 2).join(u'/') + u'/' + stream;
    else
        refuse(Kind::unsupportedContainer);

    if (auto rewritten = WebURL::fromString(replacingEncodedPath(url, newPath)))
        return *rewritten;
    refuse(Kind::unsupportedContainer);
}

bool CarPlayStreamResolver::matchesProvider(const WebURL &stream, const QStringList &accountParts,
                                            const std::optional<WebURL> &sourceURL)
{
    if (!sourceURL || sourceURL->isEmpty() || !sourceURL->toQUrl().isValid())
        return false;
    const WebURL &source = *sourceURL;
    if (source.path() != u"/get.php")
        return false;
    if (source.scheme().toLower() != stream.scheme().toLower())
        return false;
    if (source.host().toLower() != stream.host().toLower())
        return false;

    const QStringList usernames = queryValues(source, QStringLiteral("username"));
    const QStringList passwords = queryValues(source, QStringLiteral("password"));
    // A repeated or empty username or password counts as no match.
    if (usernames.size() != 1 || passwords.size() != 1 || usernames[0].isEmpty() || passwords[0].isEmpty())
        return false;
    // Compared with the decoded first two stream segments, case-sensitively, while scheme and host
    // above ignore case.
    return QStringList{usernames[0], passwords[0]} == accountParts;
}
