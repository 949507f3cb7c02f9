#include "Core/SearchKeyIndex.h"

#include "Core/LargeBlock.h"
#include "Core/LibraryError.h"
#include "Core/SQLiteStatement.h"

#include <QFile>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

// A scan of a whole table or index through a small page cache reuses a few warm buffers.
constexpr const char *kScanCache = "PRAGMA cache_size=-1024";
// The mark of a row that a scan has not given a value (yet).
constexpr quint32 kNone = std::numeric_limits<quint32>::max();
// Values kept by row identifier sit in one array over the identifiers' range while that range is
// at most this many entries, or twice the expected rows; a wider range (identifiers written by
// another program far apart) keeps pairs, sorted afterwards.
constexpr quint64 kDirectRange = quint64(4) << 20;
// A search first walks the page order looking at each row's key, which finds a page of a common
// text after a few rows; once it has looked at this many (a share of the catalog, at least the
// minimum) without filling the page, one pass over all keys in memory is cheaper. Every so many
// rows the walk checks whether the matches it met so far promise a full page within that budget.
constexpr size_t kMinWalk = 2048;
constexpr size_t kWalkShare = 64;
constexpr size_t kWalkCheck = 512;

// Ends a load: the scans, each on its own connection, did not read the same rows (another
// connection committed between them; the store reads everything again after such a commit), or
// the load was told to stop.
struct Inconsistent
{
};

void lowerASCII(char *bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 'A' && bytes[i] <= 'Z')
            bytes[i] = char(bytes[i] - 'A' + 'a');
    }
}

// The first occurrence of `needle` (two bytes or more) in [from, end), or null.
const char *find(const char *from, const char *end, std::string_view needle)
{
    const size_t size = needle.size();
#ifdef __SSE2__
    // Sixteen places at a time, those where both the first and the last byte of the needle are
    // found are compared whole: many times faster than memmem for the short texts users type.
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    for (; end - from >= std::ptrdiff_t(size - 1 + 16); from += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + size - 1));
        auto candidates =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
        while (candidates != 0) {
            const int at = std::countr_zero(candidates);
            if (std::memcmp(from + at + 1, needle.data() + 1, size - 2) == 0)
                return from + at;
            candidates &= candidates - 1;
        }
    }
#endif
    if (from >= end)
        return nullptr;
    return static_cast<const char *>(memmem(from, size_t(end - from), needle.data(), size));
}

void stopIfAsked(const std::atomic<bool> *stop)
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw Inconsistent();
}

// The first and last row identifier of the table; none when it is empty.
std::optional<std::pair<qint64, qint64>> rowidRange(sqlite3 *db)
{
    SQLiteStatement range(db, "SELECT (SELECT min(rowid) FROM channels), (SELECT max(rowid) FROM channels)");
    range.requireRow();
    if (range.isNull(0))
        return std::nullopt;
    return std::pair(range.integer(0), range.integer(1));
}

// Values that a scan in some other order gives each row, kept by row identifier until the rows'
// places in the key order are known.
class ByRowid
{
public:
    ByRowid(std::optional<std::pair<qint64, qint64>> range, qint64 expectedRows)
    {
        if (!range)
            return;
        m_first = range->first;
        const quint64 distance = quint64(range->second) - quint64(range->first);
        m_direct = distance < std::max(kDirectRange, 2 * quint64(std::max<qint64>(expectedRows, 0)));
        if (m_direct)
            m_values = LargeArray<quint32>(size_t(distance) + 1, kNone);
    }

    void set(qint64 rowid, quint32 value)
    {
        if (!m_direct) {
            ++m_count;
            m_pairs.emplace_back(rowid, value);
            return;
        }
        m_pending[m_pendingCount++] = {quint64(rowid) - quint64(m_first), value};
        if (m_pendingCount == kPending)
            flush();
    }

    // Writes what `set` holds back. The rows come in another order than their identifiers, so each
    // write lands somewhere else in a large array: announced together, the writes wait for memory
    // side by side instead of one after the other.
    void flush()
    {
        for (size_t i = 0; i < m_pendingCount; ++i) {
            if (m_pending[i].first < m_values.size())
                __builtin_prefetch(&m_values[m_pending[i].first], 1);
        }
        for (size_t i = 0; i < m_pendingCount; ++i) {
            const auto [index, value] = m_pending[i];
            if (index >= m_values.size() || m_values[index] != kNone)
                throw Inconsistent();
            m_values[index] = value;
        }
        m_count += m_pendingCount;
        m_pendingCount = 0;
    }

    // The values in the order of `rowids` (every row identifier of the table, rising), below `bound`.
    LargeArray<quint32> bySlot(const LargeArray<qint64> &rowids, quint32 bound) &&
    {
        flush();
        if (m_count != rowids.size())
            throw Inconsistent();
        if (m_direct) {
            // In place: the identifiers rise, so each value moves towards the front, never over
            // one still to be read.
            for (size_t slot = 0; slot < rowids.size(); ++slot) {
                const quint64 index = quint64(rowids[slot]) - quint64(m_first);
                if (index >= m_values.size() || m_values[index] >= bound)
                    throw Inconsistent();
                m_values[slot] = m_values[index];
            }
            m_values.truncate(rowids.size());
            return std::move(m_values);
        }
        std::sort(m_pairs.begin(), m_pairs.end());
        LargeArray<quint32> values;
        values.reserve(rowids.size());
        for (size_t slot = 0; slot < rowids.size(); ++slot) {
            if (m_pairs[slot].first != rowids[slot] || m_pairs[slot].second >= bound)
                throw Inconsistent();
            values.push_back(m_pairs[slot].second);
        }
        return values;
    }

private:
    static constexpr size_t kPending = 64;

    qint64 m_first = 0;
    bool m_direct = true;
    size_t m_count = 0;
    std::array<std::pair<quint64, quint32>, kPending> m_pending;
    size_t m_pendingCount = 0;
    LargeArray<quint32> m_values;
    std::vector<std::pair<qint64, quint32>> m_pairs;
};

// The keys in row identifier order, in blocks of a huge page each (or one key's size, when
// longer), so reading them never copies what is already in.
struct KeyBlock
{
    LargeBlock keys;
    size_t used = 0;
    std::vector<quint32> ends; // end offset of each key in `keys`
    quint32 firstSlot = 0;
};

struct KeyScan
{
    std::vector<KeyBlock> blocks;
    LargeArray<qint64> rowids;

    // Appends the keys of the rows after these.
    void append(KeyScan &&next)
    {
        if (next.rowids.empty())
            return;
        if (!rowids.empty() && next.rowids[0] <= rowids.back())
            throw Inconsistent();
        const auto before = quint32(rowids.size());
        for (KeyBlock &block : next.blocks) {
            block.firstSlot += before;
            blocks.push_back(std::move(block));
        }
        rowids.reserve(rowids.size() + next.rowids.size());
        for (const qint64 rowid : next.rowids)
            rowids.push_back(rowid);
    }
};

void appendKey(KeyScan &scan, const char *text, size_t size)
{
    std::vector<KeyBlock> &blocks = scan.blocks;
    if (blocks.empty() || blocks.back().used + size > blocks.back().keys.size()) {
        blocks.emplace_back();
        blocks.back().keys = LargeBlock(std::max(LargeBlock::kHugePage, size));
        blocks.back().firstSlot = quint32(scan.rowids.size());
    }
    KeyBlock &block = blocks.back();
    char *const start = block.keys.data() + block.used;
    std::memcpy(start, text, size);
    lowerASCII(start, size);
    block.used += size;
    block.ends.push_back(quint32(block.used));
}

// The keys of one of `parts` equal stretches of the row identifiers' range (all of it by default).
KeyScan readKeys(sqlite3 *db, const std::atomic<bool> *stop, quint64 part = 0, quint64 parts = 1)
{
    KeyScan scan;
    const auto range = rowidRange(db);
    if (!range)
        return scan;
    const quint64 stretch = (quint64(range->second) - quint64(range->first)) / parts;
    const quint64 first = quint64(range->first) + stretch * part + (part > 0 ? 1 : 0);
    const quint64 last = part + 1 == parts ? quint64(range->second) : quint64(range->first) + stretch * (part + 1);
    // The whole stretch where it is dense enough for the values kept by row identifier.
    if (stretch < kDirectRange)
        scan.rowids.reserve(size_t(last - first) + 1);
    SQLiteStatement rows(db, "SELECT rowid, search_key FROM channels WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
    rows.bind(1, qint64(first));
    rows.bind(2, qint64(last));
    while (rows.nextRow()) {
        stopIfAsked(stop);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), 1));
        // LIKE reads a text up to its first U+0000.
        const size_t size = text ? strnlen(text, size_t(sqlite3_column_bytes(rows.get(), 1))) : 0;
        if (scan.rowids.size() == kNone)
            throw Inconsistent();
        appendKey(scan, text ? text : "", size);
        scan.rowids.push_back(rows.integer(0));
    }
    return scan;
}

// Each row's place in the page order.
ByRowid readRanks(sqlite3 *db, qint64 expectedRows, const std::atomic<bool> *stop)
{
    ByRowid ranks(rowidRange(db), expectedRows);
    SQLiteStatement rows(db, "SELECT rowid FROM channels ORDER BY name COLLATE NOCASE, id");
    quint32 rank = 0;
    while (rows.nextRow()) {
        stopIfAsked(stop);
        ranks.set(rows.integer(0), rank++);
    }
    return ranks;
}

// A text column's value as SQLite compares it with a bound text: equal only to a text of the same bytes.
struct ColumnText
{
    bool isText = false;
    std::string_view bytes;
};

ColumnText columnText(sqlite3_stmt *statement, int column)
{
    const bool isText = sqlite3_column_type(statement, column) == SQLITE_TEXT;
    const auto *bytes =
        static_cast<const char *>(isText ? static_cast<const void *>(sqlite3_column_text(statement, column))
                                         : sqlite3_column_blob(statement, column));
    return {isText, std::string_view(bytes ? bytes : "", size_t(sqlite3_column_bytes(statement, column)))};
}

// The distinct (kind, category) pairs of the catalog, numbered in the category index's order.
struct Groups
{
    struct Group
    {
        bool kindIsText;
        bool categoryIsText;
        size_t kindAt, kindSize, categoryAt, categorySize; // in `texts`
    };
    std::vector<Group> groups;
    std::string texts;

    Groups() = default;
    Groups(Groups &&) = default;
    Groups &operator=(Groups &&) = default;
    // Category titles are the catalog's own words: none stays behind in freed memory.
    ~Groups() { explicit_bzero(texts.data(), texts.size()); }

    std::string_view kind(const Group &group) const
    {
        return std::string_view(texts).substr(group.kindAt, group.kindSize);
    }
    std::string_view category(const Group &group) const
    {
        return std::string_view(texts).substr(group.categoryAt, group.categorySize);
    }
    bool isLast(const ColumnText &kind, const ColumnText &category) const
    {
        if (groups.empty())
            return false;
        const Group &last = groups.back();
        return last.kindIsText == kind.isText && last.categoryIsText == category.isText &&
            this->kind(last) == kind.bytes && this->category(last) == category.bytes;
    }
    void add(const ColumnText &kind, const ColumnText &category)
    {
        Group group{kind.isText, category.isText, texts.size(), kind.bytes.size(), 0, category.bytes.size()};
        // Rows come in kind order, so most groups share the kind before them.
        if (!groups.empty() && groups.back().kindIsText == kind.isText && this->kind(groups.back()) == kind.bytes)
            group.kindAt = groups.back().kindAt;
        else
            texts.append(kind.bytes);
        group.categoryAt = texts.size();
        texts.append(category.bytes);
        groups.push_back(group);
    }
};

struct GroupScan
{
    Groups groups;
    ByRowid ofRow;
};

GroupScan readGroups(sqlite3 *db, qint64 expectedRows, const std::atomic<bool> *stop)
{
    GroupScan scan{{}, ByRowid(rowidRange(db), expectedRows)};
    SQLiteStatement rows(db, "SELECT rowid, kind, category FROM channels ORDER BY kind, category");
    while (rows.nextRow()) {
        stopIfAsked(stop);
        const ColumnText kind = columnText(rows.get(), 1);
        const ColumnText category = columnText(rows.get(), 2);
        if (!scan.groups.isLast(kind, category))
            scan.groups.add(kind, category);
        scan.ofRow.set(rows.integer(0), quint32(scan.groups.groups.size() - 1));
    }
    return scan;
}

} // namespace

struct SearchKeyIndex::Contents
{
    std::vector<KeyBlock> blocks;
    size_t rows = 0;
    // The row identifier of each slot (the keys' order), or none when they are `firstRowid` onwards without gaps.
    LargeArray<qint64> rowids;
    qint64 firstRowid = 0;
    LargeArray<quint32> slotRank;
    LargeArray<quint32> rankSlot;
    LargeArray<quint32> slotGroup;
    Groups groups;

    std::vector<quint32> groupRows;

    // Reused by every search, so that none touches fresh memory: one bit per rank, one flag per group.
    LargeArray<quint64> matches;
    std::vector<quint8> groupPasses;

    Contents(KeyScan keys, ByRowid ranks, GroupScan groupScan)
        : blocks(std::move(keys.blocks)), rows(keys.rowids.size()), groups(std::move(groupScan.groups))
    {
        if (rows >= kNone || groups.groups.size() >= kNone)
            throw Inconsistent();
        slotRank = std::move(ranks).bySlot(keys.rowids, quint32(rows));
        slotGroup = std::move(groupScan.ofRow).bySlot(keys.rowids, quint32(groups.groups.size()));
        rankSlot = LargeArray<quint32>(rows, kNone);
        for (quint32 slot = 0; slot < rows; ++slot) {
            quint32 &at = rankSlot[slotRank[slot]];
            if (at != kNone)
                throw Inconsistent();
            at = slot;
        }
        if (rows > 0 && quint64(keys.rowids.back()) - quint64(keys.rowids[0]) == rows - 1)
            firstRowid = keys.rowids[0];
        else
            rowids = std::move(keys.rowids);
        groupRows.assign(groups.groups.size(), 0);
        for (const quint32 group : slotGroup)
            ++groupRows[group];
        matches = LargeArray<quint64>((rows + 63) / 64, 0);
        groupPasses.assign(groups.groups.size(), 0);
    }

    ~Contents()
    {
        // A wiped catalog leaves no names behind in freed memory either.
        for (KeyBlock &block : blocks)
            explicit_bzero(block.keys.data(), block.used);
    }

    Contents(const Contents &) = delete;
    Contents &operator=(const Contents &) = delete;

    qint64 rowidOf(quint32 slot) const { return rowids.empty() ? firstRowid + slot : rowids[slot]; }

    // Marks the groups that pass; answers how many rows they hold.
    size_t prepareFilter(const Filter &filter)
    {
        size_t passing = 0;
        for (size_t i = 0; i < groups.groups.size(); ++i) {
            const Groups::Group &group = groups.groups[i];
            const bool passes =
                (!filter.kind || (group.kindIsText && groups.kind(group) == std::string_view(*filter.kind))) &&
                (!filter.category ||
                 (group.categoryIsText && groups.category(group) == std::string_view(*filter.category)));
            groupPasses[i] = passes;
            if (passes)
                passing += groupRows[i];
        }
        return passing;
    }

    bool keyContains(quint32 slot, std::string_view needle) const
    {
        const auto block = std::upper_bound(blocks.begin(), blocks.end(), slot,
                                            [](quint32 s, const KeyBlock &b) { return s < b.firstSlot; }) -
            1;
        const size_t index = slot - block->firstSlot;
        const size_t start = index == 0 ? 0 : block->ends[index - 1];
        return memmem(block->keys.data() + start, block->ends[index] - start, needle.data(), needle.size()) != nullptr;
    }

    // The page found by walking the page order; none when it would take more than the walk's budget.
    std::optional<std::vector<quint32>> walk(std::string_view needle, bool filtered, size_t passing, size_t offset,
                                             size_t limit) const
    {
        const size_t budget = std::max(kMinWalk, rows / kWalkShare);
        const size_t wanted = offset + limit;
        // Even if every row that passes the filter matched, the page lies this far down the order.
        if (wanted > budget || double(wanted) * double(rows) > double(passing) * double(budget))
            return std::nullopt;
        std::vector<quint32> page;
        size_t found = 0;
        for (quint32 rank = 0; rank < rows; ++rank) {
            if (rank % kWalkCheck == 0 && rank > 0 && double(found) * double(budget) < double(wanted) * double(rank))
                return std::nullopt;
            const quint32 slot = rankSlot[rank];
            if ((filtered && !groupPasses[slotGroup[slot]]) || !keyContains(slot, needle))
                continue;
            if (found++ < offset)
                continue;
            page.push_back(rank);
            if (page.size() == limit)
                break;
        }
        return page;
    }

    // The page found by one pass over every key, marking the ranks of the matches.
    std::vector<quint32> scan(std::string_view needle, bool filtered, size_t offset, size_t limit)
    {
        std::fill(matches.begin(), matches.end(), 0);
        for (const KeyBlock &block : blocks) {
            const char *const base = block.keys.data();
            const quint32 *const ends = block.ends.data();
            const size_t keys = block.ends.size();
            size_t key = 0;
            size_t from = 0;
            while (key < keys && from + needle.size() <= block.used) {
                const char *hit = needle.size() == 1
                    ? static_cast<const char *>(std::memchr(base + from, needle.front(), block.used - from))
                    : find(base + from, base + block.used, needle);
                if (!hit)
                    break;
                const auto at = quint32(hit - base);
                // The key holding the hit, searched onwards from the last one: close by when most keys match.
                size_t step = 1;
                while (key + step < keys && ends[key + step - 1] <= at) {
                    key += step;
                    step *= 2;
                }
                key = size_t(std::upper_bound(ends + key, ends + std::min(key + step, keys), at) - ends);
                // A hit that runs over into the next key is no match, and no later hit in this key can fit.
                if (at + needle.size() <= ends[key]) {
                    const quint32 slot = block.firstSlot + quint32(key);
                    if (!filtered || groupPasses[slotGroup[slot]]) {
                        const quint32 rank = slotRank[slot];
                        matches[rank / 64] |= quint64(1) << (rank % 64);
                    }
                }
                from = ends[key];
                ++key;
            }
        }
        std::vector<quint32> page;
        size_t skip = offset;
        for (size_t word = 0; word < matches.size() && page.size() < limit; ++word) {
            quint64 bits = matches[word];
            if (const auto count = size_t(std::popcount(bits)); skip >= count) {
                skip -= count;
                continue;
            }
            while (bits && page.size() < limit) {
                const int bit = std::countr_zero(bits);
                bits &= bits - 1;
                if (skip > 0)
                    --skip;
                else
                    page.push_back(quint32(word * 64 + size_t(bit)));
            }
        }
        return page;
    }
};

// Threads with read-only connections of their own: two for the keys, each reading half of the
// table, one for the page order (the name index) and one for the categories (the category
// index); on this machine the reading takes about half as long as on one thread. Each reads in a
// transaction of its own; if another connection commits between them, they disagree and the load
// fails, or it changes SQLite's data_version, which makes the store read again.
class SearchKeyIndex::Loader
{
public:
    Loader(const QString &storePath, qint64 expectedRows)
        : m_path(QFile::encodeName(storePath)), m_expectedRows(expectedRows), m_thread(&Loader::run, this)
    {
    }

    ~Loader()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    // Everything read, none when the reading failed.
    std::unique_ptr<Contents> wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        return std::move(m_contents);
    }

private:
    // Runs `read` on a new connection in one read transaction; none when that failed.
    template<typename Read> auto onOwnConnection(Read read) -> std::optional<decltype(read(nullptr))>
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
            executeSQL(raw, "BEGIN");
            auto result = read(raw);
            executeSQL(raw, "COMMIT");
            return result;
        } catch (...) {
            // The others need not go on.
            m_stop = true;
            return std::nullopt;
        }
    }

    void run()
    {
        try {
            read();
        } catch (...) {
            // A thread that could not start, scans that disagree or no memory left: the store then
            // reads on its own connection.
            m_contents.reset();
        }
    }

    void read()
    {
        static constexpr quint64 kKeyParts = 2;
        const std::atomic<bool> *stop = &m_stop;
        std::optional<ByRowid> ranks;
        std::optional<GroupScan> groups;
        std::array<std::optional<KeyScan>, kKeyParts> keys;
        {
            const std::jthread rankReader(
                [&] { ranks = onOwnConnection([&](sqlite3 *db) { return readRanks(db, m_expectedRows, stop); }); });
            const std::jthread groupReader(
                [&] { groups = onOwnConnection([&](sqlite3 *db) { return readGroups(db, m_expectedRows, stop); }); });
            std::array<std::jthread, kKeyParts - 1> keyReaders;
            for (quint64 part = 1; part < kKeyParts; ++part) {
                keyReaders[part - 1] = std::jthread([&, part] {
                    keys[part] = onOwnConnection([&](sqlite3 *db) { return readKeys(db, stop, part, kKeyParts); });
                });
            }
            keys[0] = onOwnConnection([&](sqlite3 *db) { return readKeys(db, stop, 0, kKeyParts); });
        }
        if (!ranks || !groups || std::any_of(keys.begin(), keys.end(), [](const auto &part) { return !part; }))
            return;
        for (quint64 part = 1; part < kKeyParts; ++part)
            keys[0]->append(std::move(*keys[part]));
        m_contents = std::make_unique<Contents>(std::move(*keys[0]), std::move(*ranks), std::move(*groups));
    }

    const QByteArray m_path;
    const qint64 m_expectedRows;
    std::unique_ptr<Contents> m_contents;
    std::atomic<bool> m_stop = false;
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
    m_contents.reset();
}

void SearchKeyIndex::startLoading(const QString &storePath, qint64 expectedRows)
{
    unload();
    m_loader = std::make_unique<Loader>(storePath, expectedRows);
}

bool SearchKeyIndex::finishLoading()
{
    if (!m_loader)
        return isLoaded();
    m_contents = m_loader->wait();
    m_loader.reset();
    return isLoaded();
}

void SearchKeyIndex::load(sqlite3 *db, qint64 expectedRows)
{
    unload();
    executeSQL(db, "BEGIN");
    try {
        KeyScan keys = readKeys(db, nullptr);
        ByRowid ranks = readRanks(db, expectedRows, nullptr);
        GroupScan groups = readGroups(db, expectedRows, nullptr);
        executeSQL(db, "COMMIT");
        m_contents = std::make_unique<Contents>(std::move(keys), std::move(ranks), std::move(groups));
    } catch (const Inconsistent &) {
        // One transaction cannot disagree with itself; only a table of more rows than a search
        // can number gets here.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw LibraryError::database(SQLITE_TOOBIG);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<qint64> SearchKeyIndex::page(const QByteArray &needle, const Filter &filter, qint64 offset, size_t limit)
{
    std::vector<qint64> rowids;
    Contents &c = *m_contents;
    if (needle.isEmpty() || limit == 0 || offset < 0 || quint64(offset) >= c.rows)
        return rowids;
    std::string pattern(needle.constData(), size_t(needle.size()));
    lowerASCII(pattern.data(), pattern.size());
    const bool filtered = filter.kind || filter.category;
    const size_t passing = filtered ? c.prepareFilter(filter) : c.rows;
    if (passing == 0)
        return rowids;
    std::optional<std::vector<quint32>> ranks = c.walk(pattern, filtered, passing, size_t(offset), limit);
    if (!ranks)
        ranks = c.scan(pattern, filtered, size_t(offset), limit);
    rowids.reserve(ranks->size());
    for (const quint32 rank : *ranks)
        rowids.push_back(c.rowidOf(c.rankSlot[rank]));
    return rowids;
}
