#include "Platform/Web/WebURL.h"

#include <QUrlQuery>

#include <algorithm>

namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isSchemeCharacter(QChar c, bool first)
{
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (first)
        return letter;
    return letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// ASCII characters that no part of an address may hold as they are.
bool mayNotStand(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'"':
    case u'<':
    case u'>':
    case u'\\':
    case u'^':
    case u'`':
    case u'{':
    case u'|':
    case u'}':
    case 0x7F:
        return true;
    default:
        return c.unicode() < 0x20;
    }
}

// Escapes those characters and every "%" that does not begin an escape; an escape already
// written, a delimiter and non-ASCII text stay as they are.
QString escaped(QStringView part)
{
    QString out;
    out.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c == u'%' && !(i + 2 < part.size() && isHex(part[i + 1]) && isHex(part[i + 2])))
            out += QLatin1String("%25");
        else if (mayNotStand(c))
            out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

// The host of "host[:port]" in its IDNA form when it has non-ASCII letters; none when it has no
// such form. An IP literal and an ASCII host are left to the parser as written.
std::optional<QString> asciiHostAndPort(const QString &hostAndPort)
{
    if (hostAndPort.startsWith(u'[') ||
        std::all_of(hostAndPort.cbegin(), hostAndPort.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return hostAndPort;
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    const QString host = colon < 0 ? hostAndPort : hostAndPort.left(colon);
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(ace) + (colon < 0 ? QString() : hostAndPort.mid(colon));
}

// The text with what a strict parser refuses but the platform encodes written as escapes; none
// when the text has no scheme, so there is nothing to read it as.
std::optional<QString> encodedText(const QString &text)
{
    qsizetype colon = 0;
    while (colon < text.size() && isSchemeCharacter(text[colon], colon == 0))
        ++colon;
    if (colon == 0 || colon == text.size() || text[colon] != u':')
        return std::nullopt;

    QString result = text.left(colon + 1);
    qsizetype rest = colon + 1;
    if (QStringView(text).mid(rest, 2) == u"//") {
        rest += 2;
        qsizetype end = rest;
        while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        const QString authority = text.mid(rest, end - rest);
        const qsizetype at = authority.lastIndexOf(u'@');
        const std::optional<QString> hostAndPort = asciiHostAndPort(authority.mid(at + 1));
        if (!hostAndPort)
            return std::nullopt;
        result += QLatin1String("//");
        if (at >= 0)
            result += escaped(QStringView(authority).left(at)) + u'@';
        result += *hostAndPort;
        rest = end;
    }
    return result + escaped(QStringView(text).mid(rest));
}

} // namespace

std::optional<WebURL> WebURL::fromString(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    WebURL result;
    result.m_text = text;
    result.m_url = QUrl(text, QUrl::StrictMode);
    // What parses as written is kept byte for byte: identifiers are computed from this text.
    if (result.m_url.isValid())
        return result;
    std::optional<QString> encoded = encodedText(text);
    if (!encoded)
        return std::nullopt;
    result.m_url = QUrl(*encoded, QUrl::StrictMode);
    if (!result.m_url.isValid())
        return std::nullopt;
    result.m_text = std::move(*encoded);
    return result;
}

QString WebURL::scheme() const
{
    return m_url.scheme();
}

QString WebURL::host() const
{
    return m_url.host(QUrl::FullyDecoded);
}

int WebURL::port() const
{
    return m_url.port();
}

QString WebURL::path() const
{
    return m_url.path(QUrl::FullyDecoded);
}

QStringList WebURL::pathComponents() const
{
    return path().split(u'/', Qt::SkipEmptyParts);
}

QString WebURL::encodedPath() const
{
    // Skip "scheme:" and a "//authority", then take everything up to the query or fragment.
    qsizetype start = m_text.indexOf(u':');
    if (start < 0)
        start = 0;
    else
        ++start;
    if (m_text.mid(start, 2) == u"//") {
        start += 2;
        while (start < m_text.size() && m_text[start] != u'/' && m_text[start] != u'?' && m_text[start] != u'#')
            ++start;
    }
    qsizetype end = start;
    while (end < m_text.size() && m_text[end] != u'?' && m_text[end] != u'#')
        ++end;
    return m_text.mid(start, end - start);
}

QString WebURL::query() const
{
    return m_url.query(QUrl::FullyDecoded);
}

QList<std::pair<QString, QString>> WebURL::queryItems() const
{
    QList<std::pair<QString, QString>> items;
    const QUrlQuery query(m_url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        items.append({key, value});
    return items;
}

QString WebURL::fragment() const
{
    return m_url.fragment(QUrl::FullyDecoded);
}

QString WebURL::userInfo() const
{
    return m_url.userInfo(QUrl::FullyDecoded);
}
