#include "Core/SearchKeyIndex.h"

#include "Core/SQLiteStatement.h"

#include <algorithm>
#include <cstring>

namespace {

void lowerASCII(char *bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 'A' && bytes[i] <= 'Z')
            bytes[i] = char(bytes[i] - 'A' + 'a');
    }
}

} // namespace

void SearchKeyIndex::unload()
{
    clear();
    m_loaded = false;
}

void SearchKeyIndex::clear()
{
    // A wiped catalog leaves no names behind in freed memory either.
    explicit_bzero(m_keys.data(), m_keys.size());
    m_keys = std::string();
    m_ends = std::vector<size_t>();
    m_rowids = std::vector<qint64>();
    m_loaded = true;
}

void SearchKeyIndex::load(sqlite3 *db)
{
    unload();
    SQLiteStatement rows(db, "SELECT rowid, search_key FROM channels ORDER BY rowid");
    while (rows.nextRow()) {
        const auto *text = static_cast<const char *>(sqlite3_column_blob(rows.get(), 1));
        append(rows.integer(0), QByteArray::fromRawData(text ? text : "", sqlite3_column_bytes(rows.get(), 1)));
    }
    m_loaded = true;
}

void SearchKeyIndex::append(qint64 rowid, const QByteArray &key)
{
    const size_t start = m_keys.size();
    m_keys.append(key.constData(), size_t(key.size()));
    lowerASCII(m_keys.data() + start, size_t(key.size()));
    m_ends.push_back(m_keys.size());
    m_rowids.push_back(rowid);
}

std::optional<std::vector<qint64>> SearchKeyIndex::find(const QByteArray &needle, size_t limit) const
{
    std::string pattern(needle.constData(), size_t(needle.size()));
    lowerASCII(pattern.data(), pattern.size());
    std::vector<qint64> found;
    if (pattern.empty())
        return found;
    const char *const base = m_keys.data();
    size_t from = 0;
    while (from + pattern.size() <= m_keys.size()) {
        const void *hit = memmem(base + from, m_keys.size() - from, pattern.data(), pattern.size());
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const char *>(hit) - base);
        // The key holding the hit; a hit that runs over into the next key is no match.
        const size_t key = size_t(std::upper_bound(m_ends.begin(), m_ends.end(), at) - m_ends.begin());
        if (at + pattern.size() <= m_ends[key]) {
            if (found.size() == limit)
                return std::nullopt;
            found.push_back(m_rowids[key]);
            from = m_ends[key];
        } else {
            from = at + 1;
        }
    }
    return found;
}
