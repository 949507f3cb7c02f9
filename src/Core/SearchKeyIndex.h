#pragma once

#include <QByteArray>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

// Every catalog row's search key side by side in memory, ASCII letters lower-cased, so the rows
// whose key contains a text are found in one pass over contiguous bytes. It answers exactly what
// SQLite's LIKE '%text%' answers (which also ignores ASCII case) and is used only to pick the
// rows a search reads; it holds nothing the store file does not hold.
class SearchKeyIndex
{
public:
    bool isLoaded() const { return m_loaded; }
    size_t size() const { return m_rowids.size(); }
    // Forgets everything; the next search reads the keys from the store again.
    void unload();
    // An empty, loaded index: the catalog has no rows.
    void clear();
    void load(sqlite3 *db);
    void append(qint64 rowid, const QByteArray &key);
    void markLoaded() { m_loaded = true; }

    // The row identifiers whose key contains `needle`, in row order; none when there are more than `limit`.
    std::optional<std::vector<qint64>> find(const QByteArray &needle, size_t limit) const;

private:
    bool m_loaded = false;
    std::string m_keys;
    std::vector<size_t> m_ends; // end offset of each key in m_keys
    std::vector<qint64> m_rowids;
};
