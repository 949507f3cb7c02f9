#include "Core/SearchKeyIndex.h"

#include "Core/SQLiteStatement.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned kMaxLoaderThreads = 4;
// The identifier range is cut into more pieces than there are threads, so a thread that drew a
// sparse piece takes another one.
constexpr int kPiecesPerThread = 8;
// A scan of the whole table through a small page cache reuses a few warm buffers.
constexpr const char *kLoaderCache = "PRAGMA cache_size=-1024";

void lowerASCII(char *bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 'A' && bytes[i] <= 'Z')
            bytes[i] = char(bytes[i] - 'A' + 'a');
    }
}

void appendKey(std::vector<SearchKeyIndex::Block> &blocks, qint64 rowid, const char *text, size_t size)
{
    if (blocks.empty() || blocks.back().keys.size() + size > blocks.back().keys.capacity()) {
        blocks.emplace_back();
        blocks.back().keys.reserve(std::max(SearchKeyIndex::kBlockBytes, size));
    }
    SearchKeyIndex::Block &block = blocks.back();
    const size_t start = block.keys.size();
    block.keys.append(text, size);
    lowerASCII(block.keys.data() + start, size);
    block.ends.push_back(quint32(block.keys.size()));
    block.rowids.push_back(rowid);
}

// Appends the keys of the rows from `low` up to and without `high`, in row order; stops early
// (answering false) once `stop` is set.
bool readKeys(sqlite3 *db, qint64 low, qint64 high, std::vector<SearchKeyIndex::Block> &blocks,
              const std::atomic<bool> *stop)
{
    SQLiteStatement rows(db, "SELECT rowid, search_key FROM channels WHERE rowid >= ? AND rowid < ? ORDER BY rowid");
    rows.bind(1, low);
    rows.bind(2, high);
    while (rows.nextRow()) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        const auto *text = static_cast<const char *>(sqlite3_column_blob(rows.get(), 1));
        appendKey(blocks, rows.integer(0), text ? text : "", size_t(sqlite3_column_bytes(rows.get(), 1)));
    }
    return true;
}

// Every row identifier lies in [first, second).
std::pair<qint64, qint64> rowidRange(sqlite3 *db)
{
    SQLiteStatement bounds(db, "SELECT min(rowid), max(rowid) FROM channels");
    bounds.requireRow();
    if (bounds.isNull(0))
        return {0, 0};
    return {bounds.integer(0), bounds.integer(1) + 1};
}

void wipe(std::vector<SearchKeyIndex::Block> &blocks)
{
    // A wiped catalog leaves no names behind in freed memory either.
    for (SearchKeyIndex::Block &block : blocks)
        explicit_bzero(block.keys.data(), block.keys.size());
    blocks = {};
}

} // namespace

class SearchKeyIndex::Loader
{
public:
    Loader(const QString &storePath, std::pair<qint64, qint64> range) : m_path(QFile::encodeName(storePath))
    {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaxLoaderThreads);
        const qint64 span = range.second - range.first;
        const int pieces = int(std::min<qint64>(span, qint64(threads) * kPiecesPerThread));
        for (int i = 0; i <= pieces; ++i)
            m_bounds.push_back(range.first + span * i / std::max(pieces, 1));
        m_blocks.resize(size_t(std::max(pieces, 0)));
        for (unsigned i = 0; i < threads && pieces > 0; ++i)
            m_threads.emplace_back(&Loader::run, this);
    }

    ~Loader()
    {
        m_stop = true;
        join();
    }

    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    // The keys in row order, none when a thread failed.
    std::optional<std::vector<Block>> wait()
    {
        join();
        if (m_failed)
            return std::nullopt;
        std::vector<Block> all;
        for (std::vector<Block> &piece : m_blocks)
            std::move(piece.begin(), piece.end(), std::back_inserter(all));
        m_blocks.clear();
        return all;
    }

private:
    void join()
    {
        for (std::thread &thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }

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
            executeSQL(raw, kLoaderCache);
            for (size_t piece = m_nextPiece++; piece + 1 < m_bounds.size(); piece = m_nextPiece++) {
                if (!readKeys(raw, m_bounds[piece], m_bounds[piece + 1], m_blocks[piece], &m_stop))
                    return;
            }
        } catch (...) {
            m_failed = true;
            m_stop = true;
        }
    }

    const QByteArray m_path;
    std::vector<qint64> m_bounds;
    std::vector<std::vector<Block>> m_blocks; // one list per piece; each thread writes only its own pieces
    std::atomic<size_t> m_nextPiece = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_failed = false;
    std::vector<std::thread> m_threads;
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

void SearchKeyIndex::startLoading(sqlite3 *db, const QString &storePath)
{
    unload();
    m_loader = std::make_unique<Loader>(storePath, rowidRange(db));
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
    const auto [low, high] = rowidRange(db);
    std::vector<Block> blocks;
    readKeys(db, low, high, blocks, nullptr);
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
        const size_t size = block.keys.size();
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
