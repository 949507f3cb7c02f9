#include "Core/LibraryDatabase.h"

#include "Core/ImportRows.h"
#include "Core/LibraryError.h"
#include "Core/LibrarySearchKey.h"
#include "Core/M3UParser.h"
#include "Core/SQLiteStatement.h"
#include "Core/SearchKeyIndex.h"
#include "Platform/Cancellation.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
constexpr int kBusyTimeoutMs = 5000;
// A log that a checkpoint has emptied is cut back to this size when it is reused, so the small
// writes between imports (favourites) never keep a large file of older frames.
constexpr qint64 kJournalSizeLimitBytes = 4 * 1024 * 1024;
// After an import, a file more than a quarter free (a smaller catalog replaced a larger one) is
// rebuilt at the new catalog's size.
constexpr qint64 kFreeShareDivisor = 4;
constexpr int kMaxPageSize = 500;
// Page cache of the connection (KiB, as SQLite's negative cache sizes): a steady size for the
// page queries, and a small one for an import. The import writes every table and index from front
// to back, so a page it leaves is not wanted again; while the indexes are built SQLite sorts in
// memory up to the cache size on top of the cache itself, and a small cache keeps that share small
// too (it merges through temporary files).
constexpr int kSteadyCacheKiB = 32 * 1024;
constexpr int kImportCacheKiB = 4 * 1024;
constexpr int kIndexBuildCacheKiB = 2 * 1024;
constexpr int kIndexBuildThreads = 4;
// A scan of a whole index through a small cache reuses a few warm buffers; through the steady one
// it first faults in every page slot of the cache, which made the summary after opening twice as slow.
constexpr int kScanCacheKiB = 2 * 1024;
constexpr const char *kSchema =
    "PRAGMA journal_mode=WAL;\n"
    "PRAGMA synchronous=NORMAL;\n"
    "PRAGMA secure_delete=ON;\n"
    "CREATE TABLE IF NOT EXISTS channels (\n"
    "    id TEXT PRIMARY KEY NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    category TEXT NOT NULL,\n"
    "    kind TEXT NOT NULL,\n"
    "    url TEXT NOT NULL,\n"
    "    logo_url TEXT,\n"
    "    search_key TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS channels_category ON channels(kind, category, name COLLATE NOCASE);\n"
    "CREATE INDEX IF NOT EXISTS channels_name ON channels(name COLLATE NOCASE, id);\n"
    "CREATE TABLE IF NOT EXISTS favorites (id TEXT PRIMARY KEY NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";

// A new store's page size: a store is written and read mostly in long runs of pages (imports,
// index builds, checkpoints, whole-table reads), and each page costs SQLite a system call or two
// besides its bytes, so larger pages make those runs markedly cheaper; 16 KiB still keeps a
// single row's page small. SQLite fixes the size when the file is first written, so an existing
// store keeps its own.
constexpr const char *kNewStorePageSize = "PRAGMA page_size=16384";

constexpr const char *kSecondaryIndexes =
    "CREATE INDEX IF NOT EXISTS channels_category ON channels(kind, category, name COLLATE NOCASE);\n"
    "CREATE INDEX IF NOT EXISTS channels_name ON channels(name COLLATE NOCASE, id);";

// The columns of the tables the schema creates, in order; none for a table it does not create.
QStringList ownColumns(const QString &table)
{
    if (table == u"channels")
        return {QStringLiteral("id"),  QStringLiteral("name"),     QStringLiteral("category"),  QStringLiteral("kind"),
                QStringLiteral("url"), QStringLiteral("logo_url"), QStringLiteral("search_key")};
    if (table == u"favorites")
        return {QStringLiteral("id")};
    if (table == u"metadata")
        return {QStringLiteral("key"), QStringLiteral("value")};
    return {};
}

bool holdsForeignTables(sqlite3 *db)
{
    SQLiteStatement tables(db,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                           "ESCAPE '\\'");
    while (tables.nextRow()) {
        const QString name = tables.string(0);
        const QStringList expected = ownColumns(name);
        if (expected.isEmpty())
            return true;
        SQLiteStatement columns(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        columns.bind(1, name);
        QStringList found;
        while (columns.nextRow())
            found.append(columns.string(0));
        if (found != expected)
            return true;
    }
    return false;
}

// Checked before the schema runs, so another program's database is refused exactly as it was found
// (the schema would add our tables and switch the file to a log of its own). An unreadable file
// fails here the way the schema would fail on it.
void refuseForeignStore(sqlite3 *db)
{
    bool foreign = false;
    try {
        foreign = holdsForeignTables(db);
    } catch (const LibraryError &error) {
        throw LibraryError::database(QStringLiteral("schema"), error.resultCode());
    }
    if (foreign)
        throw LibraryError::database(QString::fromLatin1(LibraryDatabase::kForeignStore));
}

qint64 pragmaNumber(sqlite3 *db, const char *pragma)
{
    SQLiteStatement statement(db, pragma);
    statement.requireRow();
    return statement.integer(0);
}

std::optional<QString> metadataValue(sqlite3 *db, const char *key)
{
    SQLiteStatement statement(db, "SELECT value FROM metadata WHERE key = ?");
    statement.bind(1, QString::fromLatin1(key));
    if (!statement.nextRow())
        return std::nullopt;
    if (statement.isNull(0))
        throwSQLiteFailure(db);
    return statement.string(0);
}

QByteArray cacheSizePragma(int kibibytes)
{
    return "PRAGMA cache_size=-" + QByteArray::number(kibibytes) + ";";
}

// A page cache of another size for one piece of work; the steady size comes back on every path.
class CacheSizeFor
{
public:
    CacheSizeFor(sqlite3 *db, int kibibytes) : m_db(db) { executeSQL(db, cacheSizePragma(kibibytes)); }
    ~CacheSizeFor() { sqlite3_exec(m_db, cacheSizePragma(kSteadyCacheKiB).constData(), nullptr, nullptr, nullptr); }
    CacheSizeFor(const CacheSizeFor &) = delete;
    CacheSizeFor &operator=(const CacheSizeFor &) = delete;

private:
    sqlite3 *m_db;
};

// Runs `body` inside BEGIN IMMEDIATE ... COMMIT; any failure rolls back and the first error goes on.
template<typename Body> void inTransaction(sqlite3 *db, Body body)
{
    executeSQL(db, "BEGIN IMMEDIATE");
    try {
        body();
        executeSQL(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void eraseUserContent(sqlite3 *db)
{
    inTransaction(db, [&] {
        executeSQL(db, "DELETE FROM channels; DELETE FROM favorites; DELETE FROM metadata;");
        executeSQL(db,
                   "INSERT INTO metadata(key, value) VALUES ('user_playlists_v1', '1');\n"
                   "INSERT INTO metadata(key, value) VALUES ('secure_cleanup_pending', '1');");
    });
}

void truncateWAL(sqlite3 *db)
{
    const int result = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw LibraryError::database(result);
}

void finishSecureCleanup(sqlite3 *db)
{
    truncateWAL(db);
    executeSQL(db, "VACUUM");
    truncateWAL(db);
    executeSQL(db, "DELETE FROM metadata WHERE key = 'secure_cleanup_pending'");
    truncateWAL(db);
}

// A log that outlived its program (a crash, a kill) may still hold the frames of a transaction that
// never committed: a whole playlist's entries. A truncating checkpoint keeps what committed and drops
// the rest. While another connection still reads or writes, it answers busy at once and the log stays.
void emptyLogLeftBehind(sqlite3 *db)
{
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

bool prepareUserPlaylistStorage(sqlite3 *db)
{
    bool wiped = false;
    if (metadataValue(db, "user_playlists_v1") != QStringLiteral("1")) {
        eraseUserContent(db);
        wiped = true;
    }
    if (metadataValue(db, "secure_cleanup_pending") == QStringLiteral("1"))
        finishSecureCleanup(db);
    return wiped;
}

QString escapedLikePattern(QString folded)
{
    folded.replace(u'\\', QStringLiteral("\\\\"));
    folded.replace(u'%', QStringLiteral("\\%"));
    folded.replace(u'_', QStringLiteral("\\_"));
    return u'%' + folded + u'%';
}

// Large work frees much memory at once; the C library keeps freed memory for later unless told,
// which would leave the program's size at its high-water mark.
void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

QString importTimeText(const QDateTime &importedAt)
{
    const double seconds = double(importedAt.toMSecsSinceEpoch()) / 1000.0;
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// What a job on the store thread ended with; exceptions travel as they are, to be rethrown with
// their own type in the awaiting coroutine.
template<typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};
struct Nothing
{
};

// Started from plain functions: GCC 12 destroys lambda temporaries inside a co_await expression twice.
template<typename Job> auto startOnStoreThread(QThreadPool *pool, Job job)
{
    using R = std::invoke_result_t<Job>;
    using T = std::conditional_t<std::is_void_v<R>, Nothing, R>;
    return QtConcurrent::run(pool, [job = std::move(job)]() -> Outcome<T> {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                return {Nothing(), nullptr};
            } else {
                return {job(), nullptr};
            }
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

template<typename T> QCoro::Task<T> awaitOutcome(QFuture<Outcome<T>> future)
{
    Outcome<T> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

QCoro::Task<void> awaitCompletion(QFuture<Outcome<Nothing>> future)
{
    const Outcome<Nothing> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

template<typename Job> auto onStoreThread(QThreadPool *pool, Job job)
{
    if constexpr (std::is_void_v<std::invoke_result_t<Job>>)
        return awaitCompletion(startOnStoreThread(pool, std::move(job)));
    else
        return awaitOutcome(startOnStoreThread(pool, std::move(job)));
}

} // namespace

class LibraryDatabase::Private
{
public:
    SQLiteConnection connection;
    bool didMigrateLegacyStorage = false;
    QThreadPool pool;

    sqlite3 *database() const
    {
        if (!connection)
            throw LibraryError::database(QStringLiteral("closed"));
        return connection.get();
    }

    // Both caches below hold only while this connection is the store's one writer; a second copy
    // of the app or any SQLite client may commit too, and SQLite counts such commits in data_version.
    void forgetCachesIfChangedElsewhere();
    LibrarySnapshot snapshot();
    QList<Channel> channels(std::optional<MediaKind> kind, const std::optional<QString> &category, const QString &query,
                            bool favoritesOnly, int limit, qint64 offset);
    void setFavorite(const QString &id, bool value);
    // Starts reading what searches read in the background unless it is in or on its way.
    void startReadingSearchKeys();
    // What searches read, read now when no background reading brought it.
    void requireSearchKeys();
    // The row identifiers of a search's page, found in memory; none for a search that only the
    // statement answers as the plain query does.
    std::optional<std::vector<qint64>> searchInMemory(std::optional<MediaKind> kind,
                                                      const std::optional<QString> &category, const QString &folded,
                                                      const QString &pattern, int limit, qint64 offset);
    // The rows with these identifiers, in the page order.
    QList<Channel> rowsInPageOrder(const std::vector<qint64> &rows);
    std::optional<WebURL> playlistSource();
    LibrarySnapshot clearPlaylist();
    LibrarySnapshot importPlaylist(const QString &filePath, const QDateTime &importedAt,
                                   const std::optional<WebURL> &sourceURL, const std::stop_token &cancellation,
                                   const ImportObserver &observer);
    qint64 favoriteCount();
    void compactAfterImport();
    void close();

    QString storePath;
    std::function<void(ImportPhase)> importPhaseObserver;

private:
    // What searches read, in memory: read from the store in the background once asked for (after
    // the summary at start-up and after each import) or at the first search, so that a search
    // reads only the rows of its page from the store.
    SearchKeyIndex m_searchKeys;
    // The entry count when the summary is known, else 0: it sizes the reading of the search keys.
    qint64 expectedRows() const;

    // The catalog part of the summary (entry count and categories), which changes only through
    // this object: worked out by each import while it inserts, or read once after opening.
    struct CatalogSummary
    {
        qint64 channelCount = 0;
        QList<ChannelCategory> categories;
    };
    std::optional<CatalogSummary> m_summary;
    CatalogSummary readSummary();
    CatalogSummary insertInKeyOrder(ImportRows &rows);
    void reached(ImportPhase phase) const;

    std::optional<qint64> m_dataVersion;
};

LibraryDatabase::LibraryDatabase(const QString &filePath) : d(std::make_unique<Private>())
{
    const std::filesystem::path folder = std::filesystem::path(QFileInfo(filePath).absolutePath().toStdString());
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError)
        throw std::filesystem::filesystem_error("cannot create the store folder", folder, folderError);

    d->storePath = filePath;
    // SQLite would open a store it may read but not write read-only and make its log files beside
    // it: a store out of the program's reach is refused as it was found.
    const QByteArray native = QFile::encodeName(filePath);
    if (::faccessat(AT_FDCWD, native.constData(), F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) != 0)
        throw LibraryError::database(QStringLiteral("permissions"), SQLITE_PERM);
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(native.constData(), &raw, kOpenFlags, nullptr);
    SQLiteConnection connection(raw);
    if (opened != SQLITE_OK || !raw)
        throw LibraryError::database(QStringLiteral("open"), opened);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    refuseForeignStore(raw);
    if (const int sized = sqlite3_exec(raw, kNewStorePageSize, nullptr, nullptr, nullptr); sized != SQLITE_OK)
        throw LibraryError::database(QStringLiteral("schema"), sized);
    if (const int applied = sqlite3_exec(raw, kSchema, nullptr, nullptr, nullptr); applied != SQLITE_OK)
        throw LibraryError::database(QStringLiteral("schema"), applied);
    // SQLite opens a file it may not write read-only without a word; every import would then fail.
    if (sqlite3_db_readonly(raw, "main") == 1)
        throw LibraryError::database(QStringLiteral("readonly"), SQLITE_READONLY);
    executeSQL(raw, "PRAGMA journal_size_limit=" + QByteArray::number(kJournalSizeLimitBytes) + ";");
    emptyLogLeftBehind(raw);
    d->didMigrateLegacyStorage = prepareUserPlaylistStorage(raw);
    executeSQL(raw, cacheSizePragma(kSteadyCacheKiB).constData());
    d->connection = std::move(connection);
    d->forgetCachesIfChangedElsewhere();

    // One thread that stays for the store's life: the connection is used only from it.
    d->pool.setMaxThreadCount(1);
    d->pool.setExpiryTimeout(-1);
}

LibraryDatabase::~LibraryDatabase()
{
    close();
}

void LibraryDatabase::close()
{
    // Started on the pool and awaited with a semaphore: waiting for a QFuture may run a job that has
    // not started yet on the waiting thread, and the connection is used from its own thread only.
    QSemaphore closed;
    d->pool.start([d = d.get(), &closed] {
        d->close();
        closed.release();
    });
    closed.acquire();
}

bool LibraryDatabase::didMigrateLegacyStorage() const
{
    return d->didMigrateLegacyStorage;
}

QCoro::Task<LibrarySnapshot> LibraryDatabase::snapshot()
{
    return onStoreThread(&d->pool, [d = d.get()] { return d->snapshot(); });
}

QCoro::Task<void> LibraryDatabase::prepareSearch()
{
    return onStoreThread(&d->pool, [d = d.get()] { d->startReadingSearchKeys(); });
}

void LibraryDatabase::setImportPhaseObserver(std::function<void(ImportPhase)> observer)
{
    d->importPhaseObserver = std::move(observer);
}

QCoro::Task<QList<Channel>> LibraryDatabase::channels(std::optional<MediaKind> kind, std::optional<QString> category,
                                                      QString query, bool favoritesOnly, int limit, qint64 offset)
{
    return onStoreThread(&d->pool,
                         [d = d.get(), kind, category = std::move(category), query = std::move(query), favoritesOnly,
                          limit, offset] { return d->channels(kind, category, query, favoritesOnly, limit, offset); });
}

QCoro::Task<void> LibraryDatabase::setFavorite(QString id, bool value)
{
    return onStoreThread(&d->pool, [d = d.get(), id = std::move(id), value] { d->setFavorite(id, value); });
}

QCoro::Task<std::optional<WebURL>> LibraryDatabase::playlistSource()
{
    return onStoreThread(&d->pool, [d = d.get()] { return d->playlistSource(); });
}

QCoro::Task<LibrarySnapshot> LibraryDatabase::clearPlaylist()
{
    return onStoreThread(&d->pool, [d = d.get()] { return d->clearPlaylist(); });
}

QCoro::Task<LibrarySnapshot> LibraryDatabase::importPlaylist(QString filePath, QDateTime importedAt,
                                                             std::optional<WebURL> sourceURL,
                                                             std::stop_token cancellation, ImportObserver observer)
{
    return onStoreThread(
        &d->pool,
        [d = d.get(), filePath = std::move(filePath), importedAt = std::move(importedAt),
         sourceURL = std::move(sourceURL), cancellation = std::move(cancellation), observer = std::move(observer)] {
            try {
                LibrarySnapshot imported = d->importPlaylist(filePath, importedAt, sourceURL, cancellation, observer);
                d->compactAfterImport();
                return imported;
            } catch (...) {
                d->compactAfterImport();
                throw;
            }
        });
}

QCoro::Task<qint64> LibraryDatabase::favoriteCount()
{
    return onStoreThread(&d->pool, [d = d.get()] { return d->favoriteCount(); });
}

LibraryDatabase::Private::CatalogSummary LibraryDatabase::Private::readSummary()
{
    // Every row belongs to exactly one (kind, category) group, so the groups' counts add up to the
    // entry count; one pass over the category index gives both.
    CatalogSummary summary;
    const CacheSizeFor cache(database(), kScanCacheKiB);
    SQLiteStatement categories(database(),
                               "SELECT category, kind, COUNT(*) FROM channels\n"
                               "GROUP BY kind, category ORDER BY MIN(rowid)");
    while (categories.nextRow()) {
        summary.channelCount += categories.integer(2);
        const std::optional<MediaKind> kind = MediaKinds::fromRaw(categories.string(1));
        if (!kind)
            continue;
        const QString title = categories.string(0);
        summary.categories.append({ChannelCategory::makeId(*kind, title), title, *kind, categories.integer(2)});
    }
    return summary;
}

void LibraryDatabase::Private::forgetCachesIfChangedElsewhere()
{
    SQLiteStatement version(database(), "PRAGMA data_version");
    version.requireRow();
    const qint64 current = version.integer(0);
    if (m_dataVersion && *m_dataVersion != current) {
        m_searchKeys.unload();
        m_summary.reset();
    }
    m_dataVersion = current;
}

LibrarySnapshot LibraryDatabase::Private::snapshot()
{
    LibrarySnapshot result;
    if (const std::optional<QString> text = metadataValue(database(), "imported_at")) {
        bool ok = false;
        const double seconds = text->toDouble(&ok);
        if (ok)
            result.importedAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
    }
    forgetCachesIfChangedElsewhere();
    if (!m_summary)
        m_summary = readSummary();
    result.channelCount = m_summary->channelCount;
    result.categories = m_summary->categories;
    return result;
}

namespace {

// Reads the rows of a page statement into channels; a row whose kind or address does not read is skipped.
QList<Channel> channelsOf(SQLiteStatement &statement)
{
    QList<Channel> page;
    while (statement.nextRow()) {
        const std::optional<MediaKind> rowKind = MediaKinds::fromRaw(statement.string(3));
        if (!rowKind)
            continue;
        std::optional<WebURL> url = WebURL::fromString(statement.string(4));
        if (!url)
            continue;
        std::optional<WebURL> logo = statement.isNull(5) ? std::nullopt : WebURL::fromString(statement.string(5));
        page.append(Channel{statement.string(0), statement.string(1), statement.string(2), *rowKind, std::move(*url),
                            std::move(logo), statement.integer(6) == 1});
    }
    return page;
}

} // namespace

QList<Channel> LibraryDatabase::Private::channels(std::optional<MediaKind> kind, const std::optional<QString> &category,
                                                  const QString &query, bool favoritesOnly, int limit, qint64 offset)
{
    const int pageSize = std::clamp(limit, 1, kMaxPageSize);
    const qint64 from = std::max<qint64>(offset, 0);
    const QString folded = librarySearchKey(query.trimmed());
    const QString pattern = folded.isEmpty() ? QString() : escapedLikePattern(folded);
    // Favourites are few, so a search among them reads them all; any other search is answered in memory.
    if (!pattern.isEmpty() && !favoritesOnly) {
        if (std::optional<std::vector<qint64>> rows = searchInMemory(kind, category, folded, pattern, pageSize, from))
            return rowsInPageOrder(*rows);
    }

    QStringList conditions;
    QStringList values;
    if (kind) {
        conditions.append(QStringLiteral("c.kind = ?"));
        values.append(MediaKinds::rawValue(*kind));
    }
    if (category) {
        conditions.append(QStringLiteral("c.category = ?"));
        values.append(*category);
    }
    if (!pattern.isEmpty()) {
        conditions.append(QStringLiteral("c.search_key LIKE ? ESCAPE '\\'"));
        values.append(pattern);
    }
    if (favoritesOnly)
        conditions.append(QStringLiteral("f.id IS NOT NULL"));
    const QString filter = conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(u" AND ");

    // The page is chosen by row identifier first, from the cheapest source of rows that holds every
    // match (the name or category index, or the favourites), and read whole afterwards; the
    // conditions and the order are the same in both steps, so the rows are exactly those of a
    // plain query over the joined tables.
    const QString source = favoritesOnly ? QStringLiteral("favorites f CROSS JOIN channels c ON c.id = f.id")
                                         : QStringLiteral("channels c");
    const QString sql = QStringLiteral("SELECT c.id, c.name, c.category, c.kind, c.url, c.logo_url, f.id IS NOT NULL\n"
                                       "FROM channels c LEFT JOIN favorites f ON f.id = c.id\n"
                                       "WHERE c.rowid IN (SELECT c.rowid FROM %1 %2 "
                                       "ORDER BY c.name COLLATE NOCASE, c.id LIMIT ? OFFSET ?)\n"
                                       "ORDER BY c.name COLLATE NOCASE, c.id")
                            .arg(source, filter);

    SQLiteStatement statement(database(), sql);
    int index = 0;
    for (const QString &value : std::as_const(values))
        statement.bind(++index, value);
    statement.bind(++index, qint64(pageSize));
    statement.bind(++index, from);
    return channelsOf(statement);
}

std::optional<std::vector<qint64>>
LibraryDatabase::Private::searchInMemory(std::optional<MediaKind> kind, const std::optional<QString> &category,
                                         const QString &folded, const QString &pattern, int limit, qint64 offset)
{
    // LIKE ends a text at U+0000 and refuses a pattern over its length limit: such searches take
    // the statement itself, which answers them as the plain query does.
    const QByteArray needle = folded.toUtf8();
    if (needle.contains('\0') ||
        pattern.toUtf8().size() > sqlite3_limit(database(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
        return std::nullopt;
    requireSearchKeys();
    SearchKeyIndex::Filter filter;
    if (kind)
        filter.kind = MediaKinds::rawValue(*kind).toUtf8();
    if (category)
        filter.category = category->toUtf8();
    return m_searchKeys.page(needle, filter, offset, size_t(limit));
}

QList<Channel> LibraryDatabase::Private::rowsInPageOrder(const std::vector<qint64> &rows)
{
    if (rows.empty())
        return {};
    QByteArray identifiers = "[";
    for (const qint64 rowid : rows) {
        if (identifiers.size() > 1)
            identifiers += ',';
        identifiers += QByteArray::number(rowid);
    }
    identifiers += ']';
    SQLiteStatement statement(database(),
                              "SELECT c.id, c.name, c.category, c.kind, c.url, c.logo_url, f.id IS NOT NULL\n"
                              "FROM channels c LEFT JOIN favorites f ON f.id = c.id\n"
                              "WHERE c.rowid IN (SELECT value FROM json_each(?))\n"
                              "ORDER BY c.name COLLATE NOCASE, c.id");
    statement.bind(1, identifiers);
    return channelsOf(statement);
}

void LibraryDatabase::Private::startReadingSearchKeys()
{
    // The commits the search must follow are counted from here: the background reading sees this
    // catalog or a later one, and a later one changes data_version, which drops what it read.
    forgetCachesIfChangedElsewhere();
    if (!m_searchKeys.isLoaded() && !m_searchKeys.isLoading())
        m_searchKeys.startLoading(storePath, expectedRows());
}

void LibraryDatabase::Private::requireSearchKeys()
{
    startReadingSearchKeys();
    if (m_searchKeys.isLoaded() || m_searchKeys.finishLoading())
        return;
    // The background reading failed (its own connections could not open the file, or another
    // connection committed in the middle of it): one pass here, in one transaction, through a
    // small page cache so the pages read once are not kept either.
    const CacheSizeFor cache(database(), kScanCacheKiB);
    m_searchKeys.load(database(), expectedRows());
}

qint64 LibraryDatabase::Private::expectedRows() const
{
    return m_summary ? m_summary->channelCount : 0;
}

void LibraryDatabase::Private::setFavorite(const QString &id, bool value)
{
    SQLiteStatement statement(database(),
                              value ? "INSERT OR IGNORE INTO favorites(id) SELECT id FROM channels WHERE id = ?"
                                    : "DELETE FROM favorites WHERE id = ?");
    statement.bind(1, id);
    statement.complete();
}

std::optional<WebURL> LibraryDatabase::Private::playlistSource()
{
    SQLiteStatement statement(database(), "SELECT value FROM metadata WHERE key = 'source_url'");
    if (!statement.nextRow())
        return std::nullopt;
    return M3UParser::validWebURL(statement.string(0));
}

qint64 LibraryDatabase::Private::favoriteCount()
{
    SQLiteStatement statement(database(), "SELECT COUNT(*) FROM favorites f JOIN channels c ON c.id = f.id");
    statement.requireRow();
    return statement.integer(0);
}

LibrarySnapshot LibraryDatabase::Private::clearPlaylist()
{
    // Also ends a background reading of the keys, whose connections would keep the checkpoints
    // from truncating the write-ahead log.
    m_searchKeys.unload();
    m_summary.reset();
    returnFreedMemory();
    eraseUserContent(database());
    finishSecureCleanup(database());
    return snapshot();
}

void LibraryDatabase::Private::reached(ImportPhase phase) const
{
    if (importPhaseObserver)
        importPhaseObserver(phase);
}

LibrarySnapshot LibraryDatabase::Private::importPlaylist(const QString &filePath, const QDateTime &importedAt,
                                                         const std::optional<WebURL> &sourceURL,
                                                         const std::stop_token &cancellation,
                                                         const ImportObserver &observer)
{
    if (sourceURL && !M3UParser::validWebURL(sourceURL->absoluteString()))
        throw LibraryError(LibraryError::Kind::invalidPlaylist);
    sqlite3 *db = database();
    // The keys are read again after the import; holding them meanwhile would only cost memory (and
    // a background reading of them must not hold the old catalog open).
    m_searchKeys.unload();
    m_summary.reset();
    returnFreedMemory();

    CatalogSummary imported;
    {
        M3UParser::ProgressHandler readProgress;
        if (observer.progress) {
            readProgress = [&observer, fileBytes = QFileInfo(filePath).size()](const M3UParser::ReadProgress &read) {
                observer.progress(ImportProgress{read.entries, read.bytesRead, fileBytes});
            };
        }
        // Reading starts at once on helper threads, while the old rows are deleted here.
        std::optional<ImportRows> rows(std::in_place, filePath, QFileInfo(storePath).absolutePath(), cancellation,
                                       ImportRows::kRunBytes, std::move(readProgress));
        const CacheSizeFor cache(db, kImportCacheKiB);
        inTransaction(db, [&] {
            // The secondary indexes are rebuilt once after the rows instead of being updated per
            // row; a rollback brings the old ones back with the old catalog.
            executeSQL(db, "DROP INDEX IF EXISTS channels_category; DROP INDEX IF EXISTS channels_name;");
            executeSQL(db, "DELETE FROM channels");
            reached(ImportPhase::reading);
            rows->finishReading();
            reached(ImportPhase::inserting);
            imported = insertInKeyOrder(*rows);
            // Rows read but not written are the repeats of an address already stored.
            if (observer.counted)
                observer.counted(ImportCounts{imported.channelCount, rows->rowCount() - imported.channelCount,
                                              rows->withoutAddress()});
            // The scratch file is not read again: its room on the disk goes back before the index
            // build and the commit take the log to its largest.
            rows.reset();
            // Building the indexes takes a while on a large catalog: a cancelled import skips it.
            platform::checkCancellation(cancellation);
            reached(ImportPhase::indexing);
            // SQLite's sorter spreads the sorting of each index over helper threads: the comparisons
            // of names without case are most of the build.
            executeSQL(db, cacheSizePragma(kIndexBuildCacheKiB));
            executeSQL(db, "PRAGMA threads=" + QByteArray::number(kIndexBuildThreads));
            executeSQL(db, kSecondaryIndexes);
            executeSQL(db, "PRAGMA threads=0");

            SQLiteStatement time(db, "INSERT OR REPLACE INTO metadata(key, value) VALUES ('imported_at', ?)");
            time.bind(1, importTimeText(importedAt));
            time.complete();
            SQLiteStatement source(db, "INSERT OR REPLACE INTO metadata(key, value) VALUES ('source_url', ?)");
            source.bind(1, sourceURL ? sourceURL->absoluteString() : QString());
            source.complete();

            platform::checkCancellation(cancellation);
            reached(ImportPhase::committing);
        });
    }
    reached(ImportPhase::committed);
    returnFreedMemory();
    m_summary = std::move(imported);
    return snapshot();
}

LibraryDatabase::Private::CatalogSummary LibraryDatabase::Private::insertInKeyOrder(ImportRows &rows)
{
    // Both the table (by row identifier) and its primary key (by identifier) are written from
    // front to back only when rows go in identifier order with rising row identifiers. The
    // summary lists categories by their smallest row identifier, so the first entry of each
    // category takes one of the smallest identifiers, in playlist order; every other row
    // follows in identifier order. A first pass over the rows finds those first entries.
    struct Group
    {
        qint64 firstPosition;
        qint64 count;
        MediaKind kind;
        QByteArray title;
    };
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> groupOf;
    std::string key;
    ImportRows::Merge counting = rows.rows();
    while (const std::optional<ImportRow> row = counting.next()) {
        key.assign(1, char(row->kind));
        key.append(row->category.data(), size_t(row->category.size()));
        auto found = groupOf.find(std::string_view(key));
        if (found == groupOf.end()) {
            found = groupOf.emplace(key, groups.size()).first;
            groups.push_back({row->position, 0, row->kind, row->category.toByteArray()});
        }
        Group &group = groups[found->second];
        ++group.count;
        group.firstPosition = std::min(group.firstPosition, row->position);
    }
    groupOf = {};
    std::sort(groups.begin(), groups.end(),
              [](const Group &a, const Group &b) { return a.firstPosition < b.firstPosition; });
    std::vector<qint64> firstPositions;
    firstPositions.reserve(groups.size());
    CatalogSummary summary;
    for (const Group &group : groups) {
        firstPositions.push_back(group.firstPosition);
        const QString title = QString::fromUtf8(group.title);
        summary.categories.append({ChannelCategory::makeId(group.kind, title), title, group.kind, group.count});
        summary.channelCount += group.count;
    }
    groups = {};

    SQLiteStatement insert(database(),
                           "INSERT INTO channels(rowid, id, name, category, kind, url, logo_url, search_key)\n"
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    static constexpr std::string_view kinds[] = {"live", "movie", "series"};
    qint64 nextRowid = qint64(firstPositions.size()) + 1;
    ImportRows::Merge writing = rows.rows();
    while (const std::optional<ImportRow> row = writing.next()) {
        const auto first = std::lower_bound(firstPositions.begin(), firstPositions.end(), row->position);
        const bool isFirst = first != firstPositions.end() && *first == row->position;
        const std::array<char, 2 *ImportRow::kIdBytes> id = row->hexIdentifier();
        const std::string_view kind = kinds[int(row->kind)];
        insert.reset();
        insert.bind(1, isFirst ? qint64(first - firstPositions.begin()) + 1 : nextRowid++);
        insert.bindUnowned(2, QByteArrayView(id.data(), qsizetype(id.size())));
        insert.bindUnowned(3, row->name);
        insert.bindUnowned(4, row->category);
        insert.bindUnowned(5, QByteArrayView(kind.data(), qsizetype(kind.size())));
        insert.bindUnowned(6, row->url);
        if (row->logo)
            insert.bindUnowned(7, *row->logo);
        insert.bindUnowned(8, row->searchKey);
        insert.complete();
    }
    return summary;
}

void LibraryDatabase::Private::compactAfterImport()
{
    // Secure delete has zeroed what the import freed, but the log still holds every page it wrote
    // and, after a failed import, the only copy of the rows it spilled; and a smaller catalog leaves
    // the file at the size of the larger one. Best effort: the import's outcome stands either way,
    // and the next import, opening or closing tries again.
    if (!connection)
        return;
    sqlite3 *db = connection.get();
    const auto attempt = [](auto step) {
        try {
            step();
        } catch (const LibraryError &) {
        }
    };
    attempt([db] { truncateWAL(db); });
    bool vacuumed = false;
    attempt([db, &vacuumed] {
        if (pragmaNumber(db, "PRAGMA freelist_count") * kFreeShareDivisor > pragmaNumber(db, "PRAGMA page_count")) {
            vacuumed = true;
            executeSQL(db, "VACUUM");
        }
    });
    // A vacuum writes the whole file through the log; one that failed (a full disk) leaves its pages there.
    if (vacuumed)
        attempt([db] { truncateWAL(db); });
}

void LibraryDatabase::Private::close()
{
    // A background reading of the keys holds a connection of its own: it ends first, so that the
    // store's own is the last to close, which moves the log into the file and deletes the log.
    m_searchKeys.unload();
    connection.reset();
    m_summary.reset();
}
