/*
 * Parses a strings table into a key-to-value hash. Reader splits the text into quoted or bare
 * tokens while skipping whitespace and both comment styles. parse drives it over "key = value;"
 * and lone "key;" entries and rejects the whole text on any malformed entry. load caches each
 * path's result, a failed one included, behind a mutex.
 */
#include "Platform/Strings/StringTable.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace platform::StringTable {
namespace {

// This is a cursor over a borrowed text. Every public call first skips space and comments, so
// callers see only tokens and punctuation.
class Reader
{
public:
    explicit Reader(const QString &text) : m_text(text) { }

    bool atEnd()
    {
        skipSpaceAndComments();
        return m_pos >= m_text.size();
    }

    std::optional<QString> token()
    {
        skipSpaceAndComments();
        if (m_pos >= m_text.size())
            return std::nullopt;
        if (m_text[m_pos] == u'"')
            return quoted();
        return bare();
    }

    bool expect(QChar c)
    {
        skipSpaceAndComments();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool failed() const { return m_failed; }

private:
    void skipSpaceAndComments()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'*') {
                const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_pos + 2);
                if (end < 0) {
                    m_failed = true;
                    m_pos = m_text.size();
                    return;
                }
                m_pos = end + 2;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'/') {
                // A // comment runs up to and including its newline, or to the end of the text.
                const qsizetype end = m_text.indexOf(u'\n', m_pos);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                return;
            }
        }
    }

    std::optional<QString> bare()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            // Bare words allow letters, digits and _ . - $ : /; any other character, such as '='
            // or ';', ends the word. An empty word is no token.
            if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-' || c == u'$' || c == u':' || c == u'/'))
                break;
            ++m_pos;
        }
        if (m_pos == start)
            return std::nullopt;
        return m_text.mid(start, m_pos - start);
    }

    std::optional<uint> hexDigits(int count)
    {
        // Fewer than count characters left, or a run that is not hex, gives none and leaves the
        // position unmoved.
        if (m_pos + count > m_text.size())
            return std::nullopt;
        bool ok = false;
        const uint value = m_text.mid(m_pos, count).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        m_pos += count;
        return value;
    }

    std::optional<QString> quoted()
    {
        ++m_pos; // opening quote
        QString out;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            // A trailing backslash leaves the loop and ends as an unterminated string, which is
            // none.
            if (m_pos >= m_text.size())
                break;
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case 'n':
                out.append(u'\n');
                break;
            case 't':
                out.append(u'\t');
                break;
            case 'r':
                out.append(u'\r');
                break;
            case '0':
                out.append(QChar(0));
                break;
            case 'u':
            case 'U': {
                // Four digits are one UTF-16 unit; characters beyond it come as surrogate pairs.
                const auto code = hexDigits(4);
                if (!code)
                    return std::nullopt;
                out.append(QChar(char16_t(*code)));
                break;
            }
            default:
                // \" \\ \' and any other escaped character stand for themselves.
                out.append(e);
                break;
            }
        }
        return std::nullopt;
    }

    // This is held by reference, so the Reader must not outlive the text; parse keeps the text
    // alive for its whole loop.
    const QString &m_text;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

} // namespace

std::optional<QHash<QString, QString>> parse(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // The UTF-8 byte-order mark is dropped before decoding so that it cannot become part of the
    // first key.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    Reader reader(text);
    QHash<QString, QString> table;
    while (!reader.atEnd()) {
        const auto key = reader.token();
        if (!key)
            return std::nullopt;
        // A key followed straight by ';' maps to itself: "Done;" gives Done to Done.
        if (reader.expect(u';')) {
            // A lone key stands for itself.
            table.insert(*key, *key);
            continue;
        }
        if (!reader.expect(u'='))
            return std::nullopt;
        const auto value = reader.token();
        if (!value || !reader.expect(u';'))
            return std::nullopt;
        // insert replaces any earlier entry, so a later duplicate key wins.
        table.insert(*key, *value);
    }
    if (reader.failed())
        return std::nullopt;
    return table;
}

std::optional<QHash<QString, QString>> load(const QString &path)
{
    // Tables are part of the program's resources and never change while it runs, so each is
    // parsed once; the lookup itself still goes through the path every time.
    static QMutex mutex;
    // A missing file or failed parse is cached as none too, so it is never retried.
    static QHash<QString, std::optional<QHash<QString, QString>>> cache;
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(path);
        if (it != cache.constEnd())
            return *it;
    }
    // The lock is released while reading and parsing, so two threads may both parse one path; the
    // later insert then replaces the earlier result with the same table.
    std::optional<QHash<QString, QString>> table;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        table = parse(file.readAll());
    QMutexLocker lock(&mutex);
    cache.insert(path, table);
    return table;
}

} // namespace platform::StringTable
