#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// A web address read the way the phone platform's parser reads one, conservatively. Channel
// identifiers are the SHA-256 of its text, so what a strict parser accepts is kept exactly as
// written (no lower-casing of scheme or host, no re-encoding). An address that only fails because
// of ASCII characters no URL may hold (a space, "|", quotes, braces, a lone "%"...) is kept with
// those characters percent-encoded, and with a non-ASCII host in its IDNA form; that encoded text
// is the address from then on. QUrl in strict mode only answers questions about the parts.
class WebURL
{
public:
    WebURL() = default;

    // None for an empty text and for one that no encoding makes an address (a malformed
    // authority, a port that is not a number, characters a host may not hold...).
    static std::optional<WebURL> fromString(const QString &text);

    const QString &absoluteString() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    QString scheme() const;
    QString host() const;
    int port() const;
    QString path() const;
    QStringList pathComponents() const;
    // The path as it stands in the text, percent-escapes untouched.
    QString encodedPath() const;
    QString query() const;
    QList<std::pair<QString, QString>> queryItems() const;
    QString fragment() const;
    QString userInfo() const;
    const QUrl &toQUrl() const { return m_url; }

    friend bool operator==(const WebURL &a, const WebURL &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const WebURL &a, const WebURL &b) { return !(a == b); }

private:
    QString m_text;
    QUrl m_url;
};

inline size_t qHash(const WebURL &url, size_t seed = 0) noexcept
{
    return qHash(url.absoluteString(), seed);
}

template<> struct std::hash<WebURL>
{
    size_t operator()(const WebURL &url) const noexcept { return qHash(url); }
};
