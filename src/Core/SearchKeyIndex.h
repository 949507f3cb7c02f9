#pragma once

#include "Core/LargeBlock.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

// Every catalog row's search key side by side in memory, ASCII letters lower-cased, so the rows
// whose key contains a text are found in one pass over contiguous bytes. It answers exactly what
// SQLite's LIKE '%text%' answers (which also ignores ASCII case) and is used only to pick the
// rows a search reads; it holds nothing the store file does not hold.
//
// Reading the keys means reading every row of the table, so it can run in the background on a
// thread with a read-only connection of its own, while the store's own connection goes on serving
// pages. Such a load reads what was committed when it ran; the store drops the keys when another
// connection commits later (SQLite's data_version tells it).
class SearchKeyIndex
{
public:
    SearchKeyIndex();
    // Stops a load in progress and waits for it.
    ~SearchKeyIndex();

    SearchKeyIndex(const SearchKeyIndex &) = delete;
    SearchKeyIndex &operator=(const SearchKeyIndex &) = delete;

    bool isLoaded() const { return m_loaded; }
    bool isLoading() const { return m_loader != nullptr; }
    size_t size() const { return m_rowCount; }
    // Stops a load in progress and forgets everything; the next search reads the keys again.
    void unload();
    // An empty, loaded index: the catalog has no rows.
    void clear();
    // Starts reading every key of the store file at `storePath` in the background; returns at once.
    void startLoading(const QString &storePath);
    // Waits for the load started before. True when the keys are in; false when it failed, and
    // nothing is loaded then.
    bool finishLoading();
    // Reads every key through `db` on the calling thread.
    void load(sqlite3 *db);

    // The row identifiers whose key contains `needle`, in row order; none when there are more than `limit`.
    std::optional<std::vector<qint64>> find(const QByteArray &needle, size_t limit) const;

    // Keys are kept in blocks of this size (or one key's, when longer), so reading them never
    // copies what is already in.
    static constexpr size_t kBlockBytes = LargeBlock::kHugePage;
    struct Block
    {
        LargeBlock keys;
        size_t used = 0;
        std::vector<quint32> ends; // end offset of each key in `keys`
        std::vector<qint64> rowids;
    };

private:
    class Loader;
    void adopt(std::vector<Block> blocks);

    std::vector<Block> m_blocks;
    size_t m_rowCount = 0;
    bool m_loaded = false;
    std::unique_ptr<Loader> m_loader;
};
