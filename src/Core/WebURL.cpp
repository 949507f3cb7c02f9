/*
 * Parses an address once in strict mode and keeps the exact text beside the parsed form.
 * fromString is the only code shown here that fills both fields. The decoded getters ask QUrl,
 * while encodedPath scans the stored text itself so escapes stay as written.
 */
#include "Core/WebURL.h"

#include <QUrlQuery>

std::optional<WebURL> WebURL::fromString(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    WebURL result;
    // Kept verbatim; equality and hashing use only this text.
    result.m_text = text;
    result.m_url = std::move(url);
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
    // QUrl answers -1 when the text names no port.
    return m_url.port();
}

QString WebURL::path() const
{
    return m_url.path(QUrl::FullyDecoded);
}

QStringList WebURL::pathComponents() const
{
    // Empty parts are dropped, so "/a//b/" gives ["a", "b"].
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
