#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// A web address that keeps its text exactly as written. Channel identifiers are the SHA-256 of
// that text, so it is never normalised (no lower-casing of scheme or host, no re-encoding);
// QUrl in strict mode only answers questions about the parts.
class WebURL
{
public:
    WebURL() = default;

    // Accepts what a strict URL parser accepts; an empty text or one the parser rejects gives none.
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
