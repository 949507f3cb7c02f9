#include "Core/SearchKeyIndex.h"

#include "Core/SQLiteStatement.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// A scan of the whole table through a small page cache reuses a few warm buffers.
constexpr const char *kScanCache = "PRAGMA cache_size=-1024";

void lowerASCII(char *bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 'A' && bytes[i] <= 'Z')
            bytes[i] = char(bytes[i] - 'A' + 'a');
    }
}

void appendKey(std::vector<SearchKeyIndex::Block> &blocks, qint64 rowid, const char *text, size_t size)
{
    if (blocks.empty() || blocks.back().used + size > blocks.back().keys.size()) {
        blocks.emplace_back();
        blocks.back().keys = LargeBlock(std::max(SearchKeyIndex::kBlockBytes, size));
    }
    SearchKeyIndex::Block &block = blocks.back();
    char *const start = block.keys.data() + block.used;
    std::memcpy(start, text, size);
    lowerASCII(start, size);
    block.used += size;
    block.ends.push_back(quint32(block.used));
    block.rowids.push_back(rowid);
}

// Every key in row order; stops early (answering false) once `stop` is set.
bool readKeys(sqlite3 *db, std::vector<SearchKeyIndex::Block> &blocks, const std::atomic<bool> *stop)
{
    SQLiteStatement rows(db, "SELECT rowid, search_key FROM channels ORDER BY rowid");
    while (rows.nextRow()) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        const auto *text = static_cast<const char *>(sqlite3_column_blob(rows.get(), 1));
        appendKey(blocks, rows.integer(0), text ? text : "", size_t(sqlite3_column_bytes(rows.get(), 1)));
    }
    return true;
}

void wipe(std::vector<SearchKeyIndex::Block> &blocks)
{
    // A wiped catalog leaves no names behind in freed memory either.
    for (SearchKeyIndex::Block &block : blocks)
        explicit_bzero(block.keys.data(), block.used);
    blocks.clear();
    blocks.shrink_to_fit();
}

} // namespace

// One thread with a read-only connection of its own. One is enough: the reading is bound by
// bringing the table's pages and the keys' memory in, which more threads only share out.
class SearchKeyIndex::Loader
{
public:
    explicit Loader(const QString &storePath) : m_path(QFile::encodeName(storePath)), m_thread(&Loader::run, this) { }

    ~Loader()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    // The keys in row order, none when the reading failed.
    std::optional<std::vector<Block>> wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_failed)
            return std::nullopt;
        return std::move(m_blocks);
    }

private:
    void run()
    {
        sqlite3 *raw = nullptr;
        const int opened =
            sqlite3_open_v2(m_path.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        SQLiteConnection db(raw);
        try {
            if (opened != SQLITE_OK)
                throwSQLiteFailure(raw);
            sqlite3_busy_timeout(raw, 5000);
            executeSQL(raw, kScanCache);
            m_failed = !readKeys(raw, m_blocks, &m_stop);
        } catch (...) {
            m_failed = true;
        }
    }

    const QByteArray m_path;
    std::vector<Block> m_blocks;
    std::atomic<bool> m_stop = false;
    bool m_failed = false;
    std::thread m_thread; // last: it starts once everything above is ready
};

SearchKeyIndex::SearchKeyIndex() = default;

SearchKeyIndex::~SearchKeyIndex()
{
    unload();
}

void SearchKeyIndex::unload()
{
    m_loader.reset();
    wipe(m_blocks);
    m_rowCount = 0;
    m_loaded = false;
}

void SearchKeyIndex::clear()
{
    unload();
    m_loaded = true;
}

void SearchKeyIndex::startLoading(const QString &storePath)
{
    unload();
    m_loader = std::make_unique<Loader>(storePath);
}

bool SearchKeyIndex::finishLoading()
{
    if (!m_loader)
        return m_loaded;
    std::optional<std::vector<Block>> blocks = m_loader->wait();
    m_loader.reset();
    if (!blocks)
        return false;
    adopt(std::move(*blocks));
    return true;
}

void SearchKeyIndex::load(sqlite3 *db)
{
    unload();
    std::vector<Block> blocks;
    readKeys(db, blocks, nullptr);
    adopt(std::move(blocks));
}

void SearchKeyIndex::adopt(std::vector<Block> blocks)
{
    m_blocks = std::move(blocks);
    m_rowCount = 0;
    for (const Block &block : m_blocks)
        m_rowCount += block.rowids.size();
    m_loaded = true;
}

std::optional<std::vector<qint64>> SearchKeyIndex::find(const QByteArray &needle, size_t limit) const
{
    std::string pattern(needle.constData(), size_t(needle.size()));
    lowerASCII(pattern.data(), pattern.size());
    std::vector<qint64> found;
    if (pattern.empty())
        return found;
    for (const Block &block : m_blocks) {
        const char *const base = block.keys.data();
        const size_t size = block.used;
        size_t from = 0;
        while (from + pattern.size() <= size) {
            const void *hit = memmem(base + from, size - from, pattern.data(), pattern.size());
            if (!hit)
                break;
            const size_t at = size_t(static_cast<const char *>(hit) - base);
            // The key holding the hit; a hit that runs over into the next key is no match.
            const size_t key = size_t(std::upper_bound(block.ends.begin(), block.ends.end(), at) - block.ends.begin());
            if (at + pattern.size() <= block.ends[key]) {
                if (found.size() == limit)
                    return std::nullopt;
                found.push_back(block.rowids[key]);
                from = block.ends[key];
            } else {
                from = at + 1;
            }
        }
    }
    return found;
}
