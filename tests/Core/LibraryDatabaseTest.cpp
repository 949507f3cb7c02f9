/*
 * Tests LibraryDatabase, the store of the channel catalog in SQLite, from outside. The checks
 * cover: schema on first open, wiping of legacy stores, refusal of unusable files, imports with
 * their deduplication, category order, counts and progress, favourites, failures and cancellation
 * that leave the file as it was, and that replaced or cleared catalog text is gone from the store
 * and its log. Store calls are QCoro tasks: await drives each one to its end and rethrows its
 * exception, and failureOf turns that exception into a short name. RawClient is a second
 * connection that inspects and alters the file directly, and PlainPage gives the reference rows
 * that channels() pages are compared with.
 */
#include "Core/LibraryDatabase.h"
#include "Core/LibraryError.h"
#include "Core/LibrarySearchKey.h"
#include "Core/M3UParser.h"
#include "Core/SQLiteStatement.h"
#include "PlainPage.h"
#include "Platform/Cancellation.h"
#include "RawStoreClient.h"
#include "support/TestHelpers.h"
#include "support/UnusableStores.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <variant>

namespace {

// Holds a task's outcome: its value, or std::monostate when T is void because optional<void> is
// not allowed, or the exception it threw.
template<typename T> struct Settled
{
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
};

// Wraps a task so the wrapper never throws. The task's result or its caught exception comes back
// inside a Settled, which waitFor can collect.
template<typename T> QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return Settled<T>{std::nullopt, nullptr};
        } else {
            T value = co_await task;
            co_return Settled<T>{std::move(value), nullptr};
        }
    } catch (...) {
        co_return Settled<T>{std::nullopt, std::current_exception()};
    }
}

// Runs a store call to its end; QCoro::waitFor alone never returns when the task throws.
template<typename T> T await(QCoro::Task<T> task)
{
    // waitFor runs until the wrapped task is done. A stored exception is then rethrown here, on
    // the caller's side.
    auto settled = QCoro::waitFor(settle<T>(std::move(task)));
    if (settled.error)
        std::rethrow_exception(settled.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*settled.value);
}

// Names the environment variable through which the parent test passes the store path to its child
// process. When the variable is unset, the child test skips.
constexpr auto kKilledImportStoreVariable = "TOLVARIND_TEST_KILLED_IMPORT_STORE";

// Makes timestamps from milliseconds since the epoch, so import times compare exactly.
QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

class LibraryDatabaseTest : public ::testing::Test
{
protected:
    // The store sits in a subfolder that the temporary directory does not hold yet, so opening the
    // store has to create it.
    QString storePath() const { return m_dir.filePath(QStringLiteral("Quovana/library.sqlite")); }

    QString writePlaylist(const QByteArray &bytes)
    {
        // Numbered names keep every playlist written within one test distinct.
        const QString path = m_dir.filePath(QStringLiteral("playlist-%1.m3u").arg(++m_playlists));
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }

    // Builds one two-line entry: the EXTINF line with its group and an optional logo attribute,
    // then the address line.
    static QByteArray entry(const QByteArray &name, const QByteArray &group, const QByteArray &url,
                            const QByteArray &logo = {})
    {
        QByteArray attributes = "group-title=\"" + group + "\"";
        if (!logo.isEmpty())
            attributes += " tvg-logo=\"" + logo + "\"";
        return "#EXTINF:-1 " + attributes + "," + name + "\n" + url + "\n";
    }

    // Removed with all its contents when the fixture goes, store files included.
    QTemporaryDir m_dir;
    int m_playlists = 0;
};

// How an awaited store call failed, in the words of the error's own type.
template<typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const LibraryError &error) {
        // Indexed by the kind's integer value, so the order has to follow LibraryError::Kind.
        static const char *const kinds[] = {"database", "invalidPlaylist", "oversizedLine", "noChannels"};
        const QString kind = QString::fromLatin1(kinds[int(error.kind())]);
        // A non-empty detail is appended after a space. For example, a call after close() gives
        // database closed, and a failed insert gives database followed by the SQLite result code.
        return error.detail().isEmpty() ? kind : kind + u' ' + error.detail();
    } catch (const platform::Cancelled &) {
        return QStringLiteral("cancelled");
    } catch (const std::filesystem::filesystem_error &) {
        return QStringLiteral("file");
    }
    return QStringLiteral("success");
}

// Collects each channel's name, in the order the page gives them.
QStringList ids(const QList<Channel> &channels)
{
    QStringList result;
    for (const Channel &c : channels)
        result.append(c.name);
    return result;
}

} // namespace

TEST_F(LibraryDatabaseTest, NewStoreIsPreparedOnceWithThePublishedSchema)
{
    {
        LibraryDatabase store(storePath());
        // Expected true when the file is brand new and prepared, and false when a second open
        // finds it already in the published form.
        EXPECT_TRUE(store.didMigrateLegacyStorage());
        const LibrarySnapshot empty = await(store.snapshot());
        EXPECT_FALSE(empty.importedAt.has_value());
        EXPECT_EQ(empty.channelCount, 0);
        EXPECT_TRUE(empty.categories.isEmpty());
    }
    LibraryDatabase again(storePath());
    EXPECT_FALSE(again.didMigrateLegacyStorage());

    RawClient client(storePath());
    // RawClient joins a row's columns with |. A fresh store's metadata holds only the version
    // marker.
    EXPECT_EQ(client.rows(QStringLiteral("SELECT * FROM metadata")),
              QStringList{QStringLiteral("user_playlists_v1|1")});
    EXPECT_EQ(client.rows(QStringLiteral("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk "
                                         "FROM pragma_table_info('channels')")),
              (QStringList{"id TEXT 1 1", "name TEXT 1 0", "category TEXT 1 0", "kind TEXT 1 0", "url TEXT 1 0",
                           "logo_url TEXT 0 0", "search_key TEXT 1 0"}));
    EXPECT_EQ(client.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
    // SQLite's automatic indexes have no SQL text, so this lists only the indexes the store itself
    // created.
    EXPECT_EQ(client.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                         "ORDER BY name")),
              (QStringList{"channels_category", "channels_name"}));
}

TEST_F(LibraryDatabaseTest, LegacyStoreIsWipedAndAnInterruptedWipeIsFinished)
{
    {
        // Creates the current schema, which each case then fills with old-style contents through
        // RawClient.
        LibraryDatabase create(storePath());
    }
    // Old metadata keys and a newer version number both count as legacy and are wiped. A pending
    // clean-up marker on the current version is finished without removing rows or reporting a
    // migration.
    const struct
    {
        const char *metadata;
        bool wipes;
    } cases[] = {
        {"INSERT INTO metadata VALUES ('imported_at', '1.0'), ('source_url', 'http://h/p.m3u')", true},
        {"INSERT INTO metadata VALUES ('user_playlists_v1', '2')", true},
        {"INSERT INTO metadata VALUES ('user_playlists_v1', '1'), ('secure_cleanup_pending', '1')", false},
    };
    for (const auto &c : cases) {
        {
            RawClient client(storePath());
            // Each case starts from one channel and one favourite. It also adds 200 blobs of 1000
            // random bytes and drops them at once, which leaves free pages in the file.
            client.execute("DELETE FROM metadata; DELETE FROM channels; DELETE FROM favorites;"
                           "INSERT INTO channels VALUES ('a', 'Old', 'G', 'live', 'http://h/a', NULL, 'old g');"
                           "INSERT INTO favorites VALUES ('a');"
                           "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 200) INSERT INTO filler SELECT randomblob(1000) FROM n;"
                           "DROP TABLE filler;");
            client.execute(c.metadata);
            // Confirms there are free pages first, so a freelist count of zero afterwards shows
            // the open compacted the file.
            EXPECT_GT(client.rows(QStringLiteral("PRAGMA freelist_count"))[0].toInt(), 0);
        }
        LibraryDatabase store(storePath());
        EXPECT_EQ(store.didMigrateLegacyStorage(), c.wipes) << c.metadata;
        RawClient client(storePath());
        EXPECT_EQ(client.rows(QStringLiteral("SELECT * FROM metadata")),
                  QStringList{QStringLiteral("user_playlists_v1|1")});
        // Rows are gone only in the cases that wipe. Metadata ends as the version marker alone
        // either way.
        EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM channels")), QStringList{c.wipes ? "0" : "1"});
        EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM favorites")), QStringList{c.wipes ? "0" : "1"});
        // The clean-up compacted the file.
        EXPECT_EQ(client.rows(QStringLiteral("PRAGMA freelist_count")), QStringList{QStringLiteral("0")});
    }
}

TEST_F(LibraryDatabaseTest, UnusableFilesFailToOpenWithTheirCauseUntouchedAndReleaseTheHandle)
{
    using testsupport::UnusableStore;
    // The folder must exist before makeUnusableStore writes files into it.
    QDir().mkpath(m_dir.filePath(QStringLiteral("Quovana")));
    // Counts this process's open descriptors through /proc, to show that a failed open closes
    // every handle it took.
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size(); };
    // Each kind of bad file is listed with the detail and the SQLite primary result code its open
    // must fail with. The two foreign schemas fail on the store's own check, so SQLite reports no
    // error for them.
    const struct
    {
        UnusableStore kind;
        const char *detail;
        int resultCode;
    } cases[] = {
        {UnusableStore::garbage, "schema", SQLITE_NOTADB},
        {UnusableStore::folder, "open", SQLITE_CANTOPEN},
        {UnusableStore::cutInHalf, "schema", SQLITE_CORRUPT},
        {UnusableStore::otherProgram, LibraryDatabase::kForeignStore, SQLITE_OK},
        {UnusableStore::otherChannels, LibraryDatabase::kForeignStore, SQLITE_OK},
    };
    int number = 0;
    for (const auto &c : cases) {
        const char *name = testsupport::nameOf(c.kind);
        const QString path = m_dir.filePath(QStringLiteral("Quovana/unusable-%1.sqlite").arg(++number));
        testsupport::makeUnusableStore(c.kind, path);
        const QByteArray before = testsupport::readFile(path);
        const auto descriptors = openFiles();
        try {
            LibraryDatabase store(path);
            ADD_FAILURE() << name << " opened";
        } catch (const LibraryError &error) {
            EXPECT_EQ(error.kind(), LibraryError::Kind::database);
            EXPECT_EQ(error.detail(), QString::fromLatin1(c.detail)) << name;
            // Masking with 0xff keeps SQLite's primary result code and drops the extended bits.
            EXPECT_EQ(error.resultCode() & 0xff, c.resultCode) << name;
        }
        EXPECT_EQ(openFiles(), descriptors) << name;
        // What the file held is kept exactly: another program's database is not even switched to a log.
        EXPECT_EQ(testsupport::readFile(path), before) << name;
        if (c.resultCode == SQLITE_OK) {
            EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal"))) << name;
        }
    }

    // A plain file named blocked stands where a folder is needed. Creating the store's folder
    // under it must then fail with a filesystem_error, not a LibraryError.
    QFile blocker(m_dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_THROW(LibraryDatabase(m_dir.filePath(QStringLiteral("blocked/Quovana/library.sqlite"))),
                 std::filesystem::filesystem_error);
}

TEST_F(LibraryDatabaseTest, EntriesWithLongLinesGoInWholeAndInFileOrder)
{
    // Each entry's text is larger than a batch may be, and a dozen of them more than may wait for
    // the store at once, so the import has to hand them over a few at a time.
    const QByteArray padding(700'000, 'x');
    QByteArray playlist = "#EXTM3U\n";
    QStringList expected;
    // Groups run from G24 down to G1, so any sorting by title would reverse the order the test
    // expects.
    for (int i = 24; i > 0; --i) {
        const QByteArray group = "G" + QByteArray::number(i);
        // All 24 addresses are distinct and live, so each group becomes one category holding one
        // channel.
        playlist += "#EXTINF:-1 tvg-description=\"" + padding + "\" group-title=\"" + group + "\",Channel\n" +
            "http://h/live/u/p/" + QByteArray::number(i) + ".ts\n";
        expected.append(QString::fromLatin1(group));
    }
    const auto titles = [](const LibrarySnapshot &snapshot) {
        QStringList result;
        for (const ChannelCategory &category : snapshot.categories)
            result.append(category.title);
        return result;
    };
    {
        LibraryDatabase store(storePath());
        EXPECT_EQ(titles(await(store.importPlaylist(writePlaylist(playlist), at(1000), std::nullopt))), expected);
    }
    // Reopening reads the categories back from the file rather than from what the import returned.
    LibraryDatabase reopened(storePath());
    const LibrarySnapshot stored = await(reopened.snapshot());
    EXPECT_EQ(stored.channelCount, 24);
    EXPECT_EQ(titles(stored), expected);
}

TEST_F(LibraryDatabaseTest, ImportStoresThePlaylistAndKeepsTheFirstDuplicate)
{
    LibraryDatabase store(storePath());
    // The third entry repeats the first one's address under another name and group, so four
    // channels are stored and Other never appears.
    const QString playlist = writePlaylist(
        "#EXTM3U\n" + entry("Rai 1", "News", "http://h/live/u/p/1.ts", "http://h/1.png") +
        entry("Film", "Drama", "http://h/movie/u/p/2.mkv") + entry("Copy", "Other", "http://h/live/u/p/1.ts") +
        entry("Rai 2", "News", "http://h/live/u/p/3.ts") + entry("Ep", "News", "http://h/series/u/p/4.mkv"));
    // The trailing 500 milliseconds show up in metadata as a .5 fraction of a second.
    const QDateTime when = at(1'765'700'000'500);
    const LibrarySnapshot snapshot =
        await(store.importPlaylist(playlist, when, WebURL::fromString(QStringLiteral("https://h/get.php?u=1"))));

    EXPECT_EQ(snapshot.importedAt, when);
    EXPECT_EQ(snapshot.channelCount, 4);
    // Categories follow the first appearance of each kind and group, and the kind comes from the
    // address path. Rai 1 and Rai 2 make live News 2, and the series entry opens a separate series
    // News.
    const QList<ChannelCategory> expected{{"live:News", "News", MediaKind::live, 2},
                                          {"movie:Drama", "Drama", MediaKind::movie, 1},
                                          {"series:News", "News", MediaKind::series, 1}};
    EXPECT_EQ(snapshot.categories, expected);

    RawClient client(storePath());
    // The search key is the lower-cased name, a space and the group. A missing logo reads as NULL.
    EXPECT_EQ(client.rows(
                  QStringLiteral("SELECT name, category, kind, url, logo_url, search_key FROM channels ORDER BY url")),
              (QStringList{"Rai 1|News|live|http://h/live/u/p/1.ts|http://h/1.png|rai 1 news",
                           "Rai 2|News|live|http://h/live/u/p/3.ts|NULL|rai 2 news",
                           "Film|Drama|movie|http://h/movie/u/p/2.mkv|NULL|film drama",
                           "Ep|News|series|http://h/series/u/p/4.mkv|NULL|ep news"}));
    EXPECT_EQ(client.rows(QStringLiteral("SELECT * FROM metadata ORDER BY key")),
              (QStringList{"imported_at|1765700000.5", "source_url|https://h/get.php?u=1", "user_playlists_v1|1"}));
    EXPECT_EQ(await(store.playlistSource()), WebURL::fromString(QStringLiteral("https://h/get.php?u=1")));

    // Pages come in name order, so Rai 1 is first of the two live News channels.
    const QList<Channel> page = await(store.channels(MediaKind::live, QStringLiteral("News"), QString(), false, 50, 0));
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0],
              (Channel{channelIdentifier(*WebURL::fromString(QStringLiteral("http://h/live/u/p/1.ts"))),
                       QStringLiteral("Rai 1"), QStringLiteral("News"), MediaKind::live,
                       *WebURL::fromString(QStringLiteral("http://h/live/u/p/1.ts")),
                       WebURL::fromString(QStringLiteral("http://h/1.png")), false}));

    // A file import saves no address; a stored address that is not http(s) reads as none.
    await(store.importPlaylist(playlist, when, std::nullopt));
    // The later import with no source address has cleared the saved one.
    EXPECT_EQ(await(store.playlistSource()), std::nullopt);
    // Writing a value straight into the table shows how playlistSource reads a stored address
    // whose scheme is not http(s).
    client.execute("UPDATE metadata SET value = 'ftp://h/p.m3u' WHERE key = 'source_url'");
    EXPECT_EQ(await(store.playlistSource()), std::nullopt);
    // An imported_at that does not parse as a number gives no import time instead of an error.
    client.execute("UPDATE metadata SET value = 'not a number' WHERE key = 'imported_at'");
    EXPECT_FALSE(await(store.snapshot()).importedAt.has_value());
}

TEST_F(LibraryDatabaseTest, CategoriesFollowThePlaylistWhateverOrderTheRowsAreWrittenIn)
{
    // Rows are written in identifier order, which has nothing to do with the playlist's. Categories
    // of all three kinds appear in a scattered order, and repeated addresses come back under other
    // names and categories. "Late" first appears with a repeated address, which is dropped, so it
    // belongs where its first stored entry stands, after every other category.
    struct PlaylistEntry
    {
        QByteArray name, group, url;
        MediaKind kind;
    };
    QList<PlaylistEntry> entries;
    // Derives the kind from the stream number and puts its raw value in the path, so each stream
    // has exactly one kind and one address.
    const auto make = [](const QByteArray &name, const QByteArray &group, int stream) {
        const MediaKind kind = MediaKinds::all[size_t(stream % 3)];
        return PlaylistEntry{
            name, group,
            "http://h/" + MediaKinds::rawValue(kind).toLatin1() + "/u/p/" + QByteArray::number(stream) + ".ts", kind};
    };
    entries.append(make("First", "Opening", 0));
    entries.append(make("Again", "Late", 0));
    // From N9 on, every tenth entry reuses the address of the entry three back under another name
    // and group, for example N19 reuses N16's. Groups scatter over 400 values.
    for (int i = 1; i < 6000; ++i)
        entries.append(
            make("N" + QByteArray::number(i), "Group " + QByteArray::number((i * 7) % 400), i % 10 == 9 ? i - 3 : i));
    // Stream 6000 has the same kind as stream 0, so Last lands in the Late category that the
    // dropped Again would have opened.
    entries.append(make("Last", "Late", 6000));

    QByteArray playlist = "#EXTM3U\n";
    QList<ChannelCategory> expected;
    QSet<QByteArray> stored;
    // Replays the store's rule in plain code. The first entry of each address counts toward its
    // category, and categories are listed in the order their first stored entry appears.
    for (const PlaylistEntry &e : std::as_const(entries)) {
        playlist += entry(e.name, e.group, e.url);
        if (stored.contains(e.url))
            continue;
        stored.insert(e.url);
        const QString title = QString::fromLatin1(e.group);
        const auto known = std::find_if(expected.begin(), expected.end(),
                                        [&](const ChannelCategory &c) { return c.kind == e.kind && c.title == title; });
        if (known == expected.end())
            expected.append({ChannelCategory::makeId(e.kind, title), title, e.kind, 1});
        else
            ++known->count;
    }
    // Late must come last, because its first entry, Again, was dropped.
    ASSERT_EQ(expected.last().title, QStringLiteral("Late"));

    {
        LibraryDatabase store(storePath());
        const LibrarySnapshot imported = await(store.importPlaylist(writePlaylist(playlist), at(1000), std::nullopt));
        // stored holds one address per kept channel, so its size is the channel count.
        EXPECT_EQ(imported.channelCount, stored.size());
        EXPECT_EQ(imported.categories, expected);
    }
    LibraryDatabase reopened(storePath());
    EXPECT_EQ(await(reopened.snapshot()).categories, expected);
    // Each address keeps its first entry: "Again" and every repeat under another name are gone.
    RawClient client(storePath());
    // The first address belongs to First in Opening, not to Again in Late.
    EXPECT_EQ(client.rows(QStringLiteral("SELECT name, category FROM channels WHERE url = '%1'")
                              .arg(QString::fromLatin1(entries.first().url))),
              QStringList{"First|Opening"});
    // N19 and N29 repeat the addresses of N16 and N26, so like Again they are not stored.
    EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM channels WHERE name IN ('Again', 'N19', 'N29')")),
              QStringList{"0"});
}

TEST_F(LibraryDatabaseTest, EntriesWithCharactersNoAddressMayHoldAreKeptEncoded)
{
    // A film named as its file, media-centre request headers after "|", a template left in an
    // address: other readers keep these entries. A port that is not a number is no address at all.
    const QByteArray playlist = "#EXTM3U\n" + entry("Big Film", "Cinema", "http://h/movie/u/p/Big Film (2020).mkv") +
        entry("News", "TV", "http://h/live/u/p/7.ts|User-Agent=Mozilla/5.0 (X11; Linux)") +
        entry("Quoted", "TV", "http://h/live/\"q\"/{8}.ts") + entry("Lost", "TV", "http://h:port/live/9.ts");
    // The stored forms of the three kept addresses, with spaces, the bar, quotes and braces
    // percent-encoded. Each id is the SHA-256 hex digest of this text.
    const char *const encoded[] = {
        "http://h/movie/u/p/Big%20Film%20(2020).mkv",
        "http://h/live/u/p/7.ts%7CUser-Agent=Mozilla/5.0%20(X11;%20Linux)",
        "http://h/live/%22q%22/%7B8%7D.ts",
    };
    const auto sha256 = [](const char *text) {
        return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    };

    LibraryDatabase store(storePath());
    // Lost's port is not a number, so only three of the four entries are stored.
    EXPECT_EQ(await(store.importPlaylist(writePlaylist(playlist), at(1000), std::nullopt)).channelCount, 3);
    RawClient client(storePath());
    EXPECT_EQ(client.rows(QStringLiteral("SELECT id, name, kind, url FROM channels ORDER BY rowid")),
              (QStringList{sha256(encoded[0]) + "|Big Film|movie|" + encoded[0],
                           sha256(encoded[1]) + "|News|live|" + encoded[1],
                           sha256(encoded[2]) + "|Quoted|live|" + encoded[2]}));

    // The encoded text is the entry's identity from then on: its favourite outlives a refresh.
    await(store.setFavorite(sha256(encoded[0]), true));
    await(store.importPlaylist(writePlaylist(playlist), at(2000), std::nullopt));
    const QList<Channel> favourites = await(store.channels(std::nullopt, std::nullopt, QString(), true, 50, 0));
    ASSERT_EQ(favourites.size(), 1);
    EXPECT_EQ(favourites[0].id, sha256(encoded[0]));
    EXPECT_EQ(favourites[0].url.absoluteString(), QString::fromLatin1(encoded[0]));
    // path() gives the decoded form back, spaces included.
    EXPECT_EQ(favourites[0].url.path(), QStringLiteral("/movie/u/p/Big Film (2020).mkv"));
}

TEST_F(LibraryDatabaseTest, FavouritesSurviveRefreshesAndComeBackWithTheirAddress)
{
    LibraryDatabase store(storePath());
    const QByteArray a = entry("A", "G", "http://h/a"), b = entry("B", "G", "http://h/b"),
                     c = entry("C", "G", "http://h/c");
    // Ids are derived from the address alone, so they can be computed even for an address the
    // store never saw.
    const auto idOf = [](const char *url) { return channelIdentifier(*WebURL::fromString(QString::fromLatin1(url))); };
    const auto favourites = [&] {
        return ids(await(store.channels(std::nullopt, std::nullopt, QString(), true, 50, 0)));
    };

    await(store.importPlaylist(writePlaylist("#EXTM3U\n" + a + b), at(1000), std::nullopt));
    EXPECT_TRUE(favourites().isEmpty());
    await(store.setFavorite(idOf("http://h/a"), true));
    // Setting the same favourite twice keeps a single row.
    await(store.setFavorite(idOf("http://h/a"), true));
    // An id of no listed channel is not stored, as the count of one below shows.
    await(store.setFavorite(idOf("http://h/nowhere"), true));
    EXPECT_EQ(favourites(), QStringList{"A"});
    EXPECT_EQ(RawClient(storePath()).rows(QStringLiteral("SELECT count(*) FROM favorites")), QStringList{"1"});

    // A change of entry order keeps A's favourite.
    await(store.importPlaylist(writePlaylist("#EXTM3U\n" + b + a), at(2000), std::nullopt));
    EXPECT_EQ(favourites(), QStringList{"A"});
    // A is absent, so no favourite is listed. The next import shows the mark itself was kept.
    await(store.importPlaylist(writePlaylist("#EXTM3U\n" + b + c), at(3000), std::nullopt));
    EXPECT_TRUE(favourites().isEmpty());
    await(store.importPlaylist(writePlaylist("#EXTM3U\n" + c + a), at(4000), std::nullopt));
    EXPECT_EQ(favourites(), QStringList{"A"});
    const QList<Channel> all = await(store.channels(std::nullopt, std::nullopt, QString(), false, 50, 0));
    ASSERT_EQ(all.size(), 2);
    // In name order A comes before C, so the first channel is the favourite.
    EXPECT_TRUE(all[0].isFavorite);
    EXPECT_FALSE(all[1].isFavorite);

    await(store.setFavorite(idOf("http://h/a"), false));
    // Clearing an already cleared favourite is accepted too.
    await(store.setFavorite(idOf("http://h/a"), false));
    EXPECT_TRUE(favourites().isEmpty());
}

TEST_F(LibraryDatabaseTest, FailedImportLeavesEverythingAsBefore)
{
    LibraryDatabase store(storePath());
    await(store.importPlaylist(writePlaylist("#EXTM3U\n" + entry("Kept", "G", "http://h/kept")), at(5000),
                               WebURL::fromString(QStringLiteral("http://h/list.m3u"))));
    await(store.setFavorite(channelIdentifier(*WebURL::fromString(QStringLiteral("http://h/kept"))), true));
    RawClient client(storePath());
    // An insert failure from SQLite itself, halfway through the file.
    client.execute("CREATE TRIGGER refuse BEFORE INSERT ON channels WHEN NEW.name = 'Boom' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Taken after the trigger exists, so every failed case must leave the store exactly as listed
    // here.
    const QStringList before = client.everything();

    QByteArray good = "#EXTM3U\n";
    // 1000 valid entries come first, so most failures come only after many rows have been read.
    for (int i = 0; i < 1000; ++i)
        good += entry("N" + QByteArray::number(i), "G", "http://h/new/" + QByteArray::number(i));
    std::stop_source cancelled;
    cancelled.request_stop();

    // The insert failure's detail is SQLite's constraint code, which RAISE(ABORT) reports. An ftp
    // source address is refused as invalidPlaylist even though the file itself is good.
    const struct
    {
        const char *label;
        QByteArray playlist;
        std::optional<WebURL> source;
        std::stop_token cancellation;
        QString failure;
    } cases[] = {
        {"over-long line",
         good + "#" + QByteArray(M3UParser::kMaxLineBytes + 1, 'x') + "\n",
         std::nullopt,
         {},
         "oversizedLine"},
        {"cancelled", good, std::nullopt, cancelled.get_token(), "cancelled"},
        {"insert failure",
         good + entry("Boom", "G", "http://h/boom"),
         std::nullopt,
         {},
         "database " + QString::number(SQLITE_CONSTRAINT)},
        {"no header", good.mid(8), std::nullopt, {}, "invalidPlaylist"},
        {"no entries", "#EXTM3U\n#EXTINF:-1,x\nrtsp://h/x\n", std::nullopt, {}, "noChannels"},
        {"address not http", good, WebURL::fromString(QStringLiteral("ftp://h/list.m3u")), {}, "invalidPlaylist"},
        {"missing file", {}, std::nullopt, {}, "file"},
    };
    for (const auto &c : cases) {
        // A case with no bytes uses a path that no file was written to.
        const QString path =
            c.playlist.isEmpty() ? m_dir.filePath(QStringLiteral("missing.m3u")) : writePlaylist(c.playlist);
        EXPECT_EQ(failureOf(store.importPlaylist(path, at(9000), c.source, c.cancellation)), c.failure) << c.label;
        EXPECT_EQ(client.everything(), before) << c.label;
    }
    // The summary is still the first import's, in time, count and categories alike.
    const LibrarySnapshot after = await(store.snapshot());
    EXPECT_EQ(after.importedAt, at(5000));
    EXPECT_EQ(after.channelCount, 1);
    EXPECT_EQ(after.categories, (QList<ChannelCategory>{{"live:G", "G", MediaKind::live, 1}}));
}

TEST_F(LibraryDatabaseTest, ClearPlaylistLeavesNoTraceInTheFiles)
{
    // A distinctive name to look for in the raw files afterwards.
    const QByteArray name = "Qwertzuiop Distintivo";
    {
        LibraryDatabase store(storePath());
        QByteArray playlist = "#EXTM3U\n";
        for (int i = 0; i < 300; ++i)
            playlist += entry("Filler " + QByteArray::number(i), "G", "http://h/" + QByteArray::number(i));
        playlist += entry(name, "Gruppo Segreto", "http://secret-host.example/live/user/pass/1.ts");
        await(store.importPlaylist(writePlaylist(playlist), at(1000),
                                   WebURL::fromString(QStringLiteral("http://secret-host.example/get.php"))));
        await(store.setFavorite(
            channelIdentifier(*WebURL::fromString(QStringLiteral("http://secret-host.example/live/user/pass/1.ts"))),
            true));

        // A failure inside the wipe's transaction rolls it back: everything stays, no clean-up is pending.
        RawClient client(storePath());
        // The trigger aborts any delete from favorites, so the wipe fails inside its transaction.
        client.execute("CREATE TRIGGER keep BEFORE DELETE ON favorites BEGIN SELECT RAISE(ABORT, 'kept'); END;");
        const QStringList before = client.everything();
        EXPECT_THROW(await(store.clearPlaylist()), LibraryError);
        EXPECT_EQ(client.everything(), before);
        client.execute("DROP TRIGGER keep");

        // With the trigger gone, clearing succeeds and returns an empty summary.
        const LibrarySnapshot empty = await(store.clearPlaylist());
        EXPECT_FALSE(empty.importedAt.has_value());
        EXPECT_EQ(empty.channelCount, 0);
        EXPECT_TRUE(empty.categories.isEmpty());
        EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM channels")), QStringList{"0"});
        EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM favorites")), QStringList{"0"});
        EXPECT_EQ(client.rows(QStringLiteral("SELECT * FROM metadata")), QStringList{"user_playlists_v1|1"});
        EXPECT_TRUE(
            await(store.channels(std::nullopt, std::nullopt, QStringLiteral("qwertz"), false, 50, 0)).isEmpty());

        // Checks both the store file and its log. A file that cannot be opened is skipped.
        for (const QString &file : {storePath(), storePath() + QStringLiteral("-wal")}) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            // The needles cover the name, its lower-case form as found in search keys, the host,
            // the group, a short prefix and the filler entries.
            for (const QByteArray &needle : {name, name.toLower(), QByteArray("secret-host"), QByteArray("Segreto"),
                                             QByteArray("qwe"), QByteArray("Filler")})
                EXPECT_FALSE(bytes.contains(needle)) << file.toStdString() << " holds " << needle.toStdString();
        }
    }
}

TEST_F(LibraryDatabaseTest, ImportsLeaveNoTextOfTheCatalogsTheyReplacedInAnyStoreFile)
{
    LibraryDatabase store(storePath());
    QByteArray first = "#EXTM3U\n";
    // 3000 entries with logos, so the first catalog spreads over many pages.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray n = QByteArray::number(i);
        first += entry("Primolista " + n, "Gruppoprimo", "http://first-provider.example/user/pass/" + n + ".ts",
                       "http://first-provider.example/logo/" + n + ".png");
    }
    await(store.importPlaylist(writePlaylist(first), at(1000),
                               WebURL::fromString(QStringLiteral("http://first-provider.example/get.php"))));
    const QByteArray second = "#EXTM3U\n" + entry("Secondalista", "Gruppo", "http://second-provider.example/1.ts");
    await(store.importPlaylist(writePlaylist(second), at(2000),
                               WebURL::fromString(QStringLiteral("http://second-provider.example/get.php"))));

    // Searches the bytes that testsupport gathers for the store's files, so text left in any of
    // them is found.
    const QByteArray files = testsupport::storeFileBytes(storePath());
    for (const QByteArray &needle :
         {QByteArray("Primolista"), QByteArray("primolista"), QByteArray("Gruppoprimo"), QByteArray("first-provider")})
        EXPECT_FALSE(files.contains(needle)) << "the store files still hold " << needle.toStdString();
    // The current catalog sits in the store file itself: nothing of it is left only in the log.
    EXPECT_TRUE(testsupport::readFile(storePath()).contains("second-provider.example/1.ts"));
    // A zero-length log shows that the import's pages were moved into the main file.
    EXPECT_EQ(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0);
}

TEST_F(LibraryDatabaseTest, TheStoreKeepsTheSizeOfItsCatalogAcrossImports)
{
    const QString small = writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Small"), 1000));
    const QString large = writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Large"), 100'000));
    // What the last catalog takes alone: a store that never held anything else.
    const QString alonePath = m_dir.filePath(QStringLiteral("Alone/library.sqlite"));
    {
        LibraryDatabase alone(alonePath);
        await(alone.importPlaylist(small, at(1000), std::nullopt));
    }
    // The size of a store that only ever held the small catalog, the yardstick for the store that
    // also held the large one.
    const qint64 catalogSize = testsupport::storeFilesSize(alonePath);

    LibraryDatabase store(storePath());
    await(store.importPlaylist(small, at(1000), std::nullopt));
    await(store.importPlaylist(large, at(2000), std::nullopt));
    EXPECT_EQ(await(store.importPlaylist(small, at(3000), std::nullopt)).channelCount, 1000);
    // Back at 1000 channels, the store may take at most twice that size, so the pages of the
    // 100,000-row catalog cannot all have stayed.
    EXPECT_LE(testsupport::storeFilesSize(storePath()), 2 * catalogSize)
        << "store files " << testsupport::storeFilesSize(storePath()) << " bytes, the catalog alone " << catalogSize;
}

// The killed copy's half: runs only when the test below starts it (and, being of the interruption
// tests' children, is never run on its own).
TEST(ImportInterruptionChild, SpillsAnUnfinishedImportAndDies)
{
    // Empty unless the parent test set the variable for this process.
    const QByteArray store = qgetenv(kKilledImportStoreVariable);
    if (store.isEmpty())
        GTEST_SKIP() << "started by TheLogOfAnImportThatNeverCommittedIsEmptiedAtTheNextOpening only";
    sqlite3 *db = nullptr;
    // Opens the existing store directly with SQLite, not through LibraryDatabase.
    sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // An eight-page cache is far too small for 5000 rows, so SQLite writes pages of the
    // uncommitted transaction into the log before it ends. The kill then comes with no commit.
    sqlite3_exec(db,
                 "PRAGMA cache_size=8; BEGIN IMMEDIATE; DELETE FROM channels;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                 " INSERT INTO channels SELECT 'id' || i, 'Interrotto ' || i, 'G', 'live',"
                 " 'http://crashed-provider.example/' || i, NULL, 'interrotto g' FROM n;",
                 nullptr, nullptr, nullptr);
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
}

TEST_F(LibraryDatabaseTest, TheLogOfAnImportThatNeverCommittedIsEmptiedAtTheNextOpening)
{
    {
        // The committed one-entry catalog is what must survive the killed import.
        LibraryDatabase store(storePath());
        await(store.importPlaylist(writePlaylist("#EXTM3U\n" + entry("Restante", "G", "http://h/kept.ts")), at(1000),
                                   std::nullopt));
    }
    // A copy of the program killed in the middle of an import: its page cache has spilled rows of the
    // unfinished transaction into the log when the kill comes. A process of its own (this executable
    // again) rather than a fork: a forked child of a threaded process may not allocate safely.
    QProcess child;
    // The child inherits this environment with the store path added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kKilledImportStoreVariable), storePath());
    child.setProcessEnvironment(environment);
    // Runs this same test executable, filtered to the child test alone.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ImportInterruptionChild.SpillsAnUnfinishedImportAndDies")});
    ASSERT_TRUE(child.waitForStarted(10'000));
    ASSERT_TRUE(child.waitForFinished(120'000));
    // A crash exit shows that the kill ended the child rather than a normal return. Its output is
    // printed if not.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
    ASSERT_TRUE(testsupport::readFile(storePath() + QStringLiteral("-wal")).contains("crashed-provider"))
        << "the killed import left nothing in the log";

    // On opening, the store must hold only the committed channel and none of the killed import's
    // text in any of its files.
    LibraryDatabase store(storePath());
    EXPECT_EQ(await(store.snapshot()).channelCount, 1);
    const QByteArray files = testsupport::storeFileBytes(storePath());
    EXPECT_FALSE(files.contains("crashed-provider"));
    EXPECT_FALSE(files.contains("Interrotto"));
    EXPECT_TRUE(files.contains("http://h/kept.ts"));
}

TEST_F(LibraryDatabaseTest, ClosingMovesTheLogIntoTheFileAndRefusesLaterWork)
{
    LibraryDatabase store(storePath());
    await(store.importPlaylist(writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Kept"), 10)), at(1000),
                               std::nullopt));
    await(store.setFavorite(channelIdentifier(*WebURL::fromString(QStringLiteral("http://example.com/Kept/3.ts"))),
                            true));
    // The favourite written after the import leaves frames in the log, so closing has something to
    // move.
    ASSERT_TRUE(QFile::exists(storePath() + QStringLiteral("-wal")));

    store.close();
    // Closing copies the log into the file and removes both the -wal and the -shm file.
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral("-shm")));
    // Calls made after close fail as database errors with the detail closed.
    EXPECT_EQ(failureOf(store.snapshot()), QStringLiteral("database closed"));
    EXPECT_EQ(failureOf(store.setFavorite(QStringLiteral("x"), true)), QStringLiteral("database closed"));
    // A second close must not throw.
    store.close();

    // A fresh connection sees everything written before the close.
    RawClient client(storePath());
    EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM channels")), QStringList{"10"});
    EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM favorites")), QStringList{"1"});
}

TEST_F(LibraryDatabaseTest, DestroyingTheStoreWaitsForItsRunningWork)
{
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; i < 5000; ++i)
        playlist += entry("N" + QByteArray::number(i), "G", "http://h/" + QByteArray::number(i));
    const QString path = writePlaylist(playlist);
    auto store = std::make_unique<LibraryDatabase>(storePath());
    // The import task is created first, then its store is destroyed before the task is awaited.
    QCoro::Task<LibrarySnapshot> running = store->importPlaylist(path, at(1000), std::nullopt);
    store.reset();
    // The import must still finish and commit all 5000 rows.
    EXPECT_EQ(await(std::move(running)).channelCount, 5000);
    EXPECT_EQ(RawClient(storePath()).rows(QStringLiteral("SELECT count(*) FROM channels")), QStringList{"5000"});
}

TEST_F(LibraryDatabaseTest, PagesAreExactlyThoseOfThePlainStatement)
{
    // Names share words in every case and accent, and carry the characters LIKE treats specially.
    const QList<QByteArray> words{
        "Sport", "sport", "SPORT",         "Àrte",       "arte",     "\xEF\xBC\xB4\xEF\xBC\xB6",
        "100%",  "a_b",   "back\\\\slash", "Ελληνικά",   "O\"Quote", "Cinéma",
        "alpha", "Alpha", "ZETA",          "news flash", "日本語",   "x"};
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; i < 24'000; ++i) {
        // Numbers run to 8999 and the word cycle of 18 divides 9000, so each name recurs up to
        // three times among the 24,000 rows.
        const QByteArray name = words[i % words.size()] + " " + QByteArray::number(i % 9000);
        // News takes every 13th row, 1847 rows. Cinema takes every 29th row not already News, 764
        // rows. The other 21,389 rows are Sport HD.
        const QByteArray group = i % 13 == 0 ? "News" : (i % 29 == 0 ? "Cinema" : "Sport HD");
        // Kinds cycle with the row, so each of the three groups appears under each of the three
        // kinds, giving the nine categories checked below.
        const char *path = i % 3 == 0 ? "movie" : (i % 3 == 1 ? "live" : "series");
        const QByteArray logo = i % 4 == 0 ? " tvg-logo=\"http://h/" + QByteArray::number(i) + ".png\"" : "";
        playlist += "#EXTINF:-1 group-title=\"" + group + "\"" + logo + "," + name + "\nhttp://h/" + path + "/u/p/" +
            QByteArray::number(i) + ".ts\n";
    }
    LibraryDatabase store(storePath());
    const LibrarySnapshot imported = await(store.importPlaylist(writePlaylist(playlist), at(1000), std::nullopt));
    {
        // The summary the import worked out is the one the tables give.
        LibraryDatabase reopened(storePath());
        const LibrarySnapshot read = await(reopened.snapshot());
        EXPECT_EQ(read.channelCount, imported.channelCount);
        EXPECT_EQ(read.categories, imported.categories);
        EXPECT_EQ(imported.categories.size(), 9);
    }
    // Every 37th row is made a favourite, so the favourites-only filters have rows to page
    // through.
    for (int i = 0; i < 24'000; i += 37) {
        const char *path = i % 3 == 0 ? "movie" : (i % 3 == 1 ? "live" : "series");
        await(store.setFavorite(channelIdentifier(*WebURL::fromString(
                                    QStringLiteral("http://h/%1/u/p/%2.ts").arg(QLatin1String(path)).arg(i))),
                                true));
    }
    RawClient client(storePath());
    // Recorded to show later that no query text changed the schema.
    const QStringList schemaBefore = client.rows(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"));

    // The queries cover empty and blank text, case, accents and wide forms, LIKE's special
    // characters, quotes, SQL text, text matching nothing, and words met through the group.
    const QStringList queries{"",
                              "   ",
                              "sport",
                              "  SPORT 12 ",
                              "àrte 4",
                              "ARTE 8999",
                              "tv",
                              "ｔｖ 7",
                              "%",
                              "100%",
                              "_",
                              "a_b 1",
                              "\\",
                              "back\\slash 77",
                              "ελλ",
                              "news",
                              "日本",
                              "zeta 123",
                              "x 8",
                              "alpha 4321",
                              "\"",
                              "o\"quote 5",
                              "'; DROP TABLE channels; --",
                              "nowhere at all",
                              "sport hd"};
    const struct
    {
        std::optional<MediaKind> kind;
        std::optional<QString> category;
        bool favoritesOnly;
    } filters[] = {
        {std::nullopt, std::nullopt, false},
        {MediaKind::live, std::nullopt, false},
        {MediaKind::movie, QStringLiteral("Cinema"), false},
        {std::nullopt, std::nullopt, true},
        {MediaKind::series, QStringLiteral("Sport HD"), true},
    };
    // Page sizes and offsets, from a small page to an offset that skips most of a filtered result.
    const std::pair<int, qint64> pages[] = {{50, 0}, {7, 3}, {500, 2000}};
    for (const QString &query : queries) {
        for (const auto &f : filters) {
            for (const auto &[limit, offset] : pages) {
                // PlainPage runs the plain statement for the same filter on the raw connection.
                // channels must return exactly its rows for every query, filter and page.
                const QStringList expected =
                    PlainPage(f.kind, f.category, query, f.favoritesOnly).rows(client.get(), limit, offset);
                EXPECT_EQ(
                    PlainPage::rowsOf(await(store.channels(f.kind, f.category, query, f.favoritesOnly, limit, offset))),
                    expected)
                    << query.toStdString() << " kind " << (f.kind ? int(*f.kind) : -1) << " favourites "
                    << f.favoritesOnly << " limit " << limit << " offset " << offset;
            }
        }
    }
    // The shape of the data reaches the cases that matter: "sport" is in most rows, so its pages are
    // met early in the name order, while the numbered names are rare and found by a pass over all keys.
    const auto matches = [&](const char *query) {
        return PlainPage(std::nullopt, std::nullopt, QString::fromUtf8(query), false).count(client.get());
    };
    // Sport HD alone puts "sport" in the search keys of 21,389 rows.
    EXPECT_GT(matches("sport"), 20'000);
    EXPECT_GE(matches("news"), 500);
    EXPECT_GT(matches("%"), 0);
    EXPECT_GT(matches("\\"), 0);
    EXPECT_GT(matches("zeta 123"), 0);
    EXPECT_EQ(client.rows(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name")), schemaBefore);
    EXPECT_EQ(client.rows(QStringLiteral("SELECT count(*) FROM channels")), QStringList{"24000"});
}

TEST_F(LibraryDatabaseTest, PageSizeAndOffsetAreClamped)
{
    QByteArray playlist = "#EXTM3U\n";
    // Names N1000 to N1699 all have four digits, so name order is numeric order.
    for (int i = 0; i < 700; ++i)
        playlist += entry("N" + QByteArray::number(1000 + i), "G", "http://h/" + QByteArray::number(i));
    LibraryDatabase store(storePath());
    await(store.importPlaylist(writePlaylist(playlist), at(1000), std::nullopt));
    const auto page = [&](int limit, qint64 offset) {
        return ids(await(store.channels(std::nullopt, std::nullopt, QString(), false, limit, offset)));
    };
    // A limit of zero or below gives one row, and a negative offset counts as zero. An offset of
    // 698 leaves only two rows, and an offset of 700 leaves none.
    const struct
    {
        int limit;
        qint64 offset;
        QStringList expected;
    } cases[] = {
        {0, 0, {"N1000"}}, {-5, 0, {"N1000"}}, {2, -7, {"N1000", "N1001"}}, {3, 698, {"N1698", "N1699"}}, {1, 700, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(page(c.limit, c.offset), c.expected) << c.limit << " " << c.offset;
    // Large limits are capped at 500 rows.
    EXPECT_EQ(page(10'000, 0).size(), 500);
    // No favourites were set, so the favourites-only page is empty.
    EXPECT_TRUE(await(store.channels(std::nullopt, std::nullopt, QString(), true, 50, 0)).isEmpty());
}

TEST_F(LibraryDatabaseTest, SearchAndSummaryFollowCommitsOfAnotherClientWhileOpen)
{
    LibraryDatabase store(storePath());
    await(store.importPlaylist(writePlaylist("#EXTM3U\n" + entry("First", "G", "http://h/1")), at(1000), std::nullopt));
    const auto search = [&](const QString &text) {
        return ids(await(store.channels(std::nullopt, std::nullopt, text, false, 50, 0)));
    };
    ASSERT_TRUE(search(QStringLiteral("outsid")).isEmpty());
    ASSERT_EQ(await(store.snapshot()).channelCount, 1);

    // A second connection writes to the file directly, not through the store.
    RawClient other(storePath());
    // The row's search key is written by hand in the store's form: lower-cased name, a space and
    // the group.
    other.execute("INSERT INTO channels VALUES ('b', 'Outsider', 'G', 'live', 'http://h/2', NULL, 'outsider g')");
    // The open store finds the row without reopening, so its search follows other writers'
    // commits.
    EXPECT_EQ(search(QStringLiteral("outsid")), QStringList{"Outsider"});
    EXPECT_EQ(await(store.snapshot()).channelCount, 2);

    other.execute("DELETE FROM channels WHERE name = 'First'");
    EXPECT_TRUE(search(QStringLiteral("first")).isEmpty());
    // g still matches Outsider through its group.
    EXPECT_EQ(search(QStringLiteral("g")), QStringList{"Outsider"});
    EXPECT_EQ(await(store.snapshot()).channelCount, 1);
}

TEST_F(LibraryDatabaseTest, SearchIndexFollowsRowsWrittenByAnotherClient)
{
    {
        LibraryDatabase store(storePath());
        await(store.importPlaylist(writePlaylist("#EXTM3U\n" + entry("First", "G", "http://h/1")), at(1000),
                                   std::nullopt));
        // Written while the store is open but idle, just before it closes.
        RawClient(storePath())
            .execute("INSERT INTO channels VALUES ('b', 'Outsider', 'G', 'live', 'http://h/2', NULL, "
                     "'outsider g')");
    }
    LibraryDatabase store(storePath());
    // After reopening, search covers a row the store never wrote itself.
    EXPECT_EQ(ids(await(store.channels(std::nullopt, std::nullopt, QStringLiteral("outsid"), false, 50, 0))),
              QStringList{"Outsider"});
}

TEST_F(LibraryDatabaseTest, SearchKeysReadAheadServeSearchesAndStillFollowOtherClients)
{
    {
        LibraryDatabase store(storePath());
        await(store.importPlaylist(writePlaylist("#EXTM3U\n" + entry("First", "G", "http://h/1")), at(1000),
                                   std::nullopt));
    }
    LibraryDatabase store(storePath());
    // Reads the search keys ahead of the first search.
    await(store.prepareSearch());
    const auto search = [&](const QString &text) {
        return ids(await(store.channels(std::nullopt, std::nullopt, text, false, 50, 0)));
    };
    EXPECT_EQ(search(QStringLiteral("firs")), QStringList{"First"});

    RawClient(storePath())
        .execute("INSERT INTO channels VALUES ('b', 'Outsider', 'G', 'live', 'http://h/2', NULL, 'outsider g')");
    // Calling it again after another client's insert picks up the new row.
    await(store.prepareSearch());
    EXPECT_EQ(search(QStringLiteral("outsid")), QStringList{"Outsider"});
}

TEST_F(LibraryDatabaseTest, AnImportCountsWhatItStoredAndLeftOutAsTheReaderCountsThem)
{
    // Repeats of two addresses (one of them three times), addresses that are no web address, an
    // entry line that never met its address, and an address with no entry line (nobody's entry).
    QByteArray bytes = "#EXTM3U\n";
    // 3000 entries over 2500 addresses, as i % 2500 wraps. The last 500 are repeats, and address 7
    // appears at i = 7 and at i = 2507.
    for (int i = 0; i < 3'000; ++i) {
        bytes += entry("E" + QByteArray::number(i), "G" + QByteArray::number(i % 5),
                       "http://h/live/" + QByteArray::number(i % 2'500) + ".ts");
        // Adds rtmp entries at i = 0, 700, 1400, 2100 and 2800, five in all, and none of them is a
        // web address.
        if (i % 700 == 0)
            bytes += entry("Bad " + QByteArray::number(i), "G", "rtmp://h/" + QByteArray::number(i));
    }
    // Again repeats address 7 a third time. The stray address has no entry line, Lost gets no
    // address of its own, and No host has an address with no host.
    bytes += entry("Again", "G", "http://h/live/7.ts") + "http://h/stray.ts\n" + "#EXTINF:-1,Lost\n" +
        entry("No host", "G", "http:///x.ts");
    const QString playlist = writePlaylist(bytes);

    M3UParser::ReadCounts read;
    QSet<QString> addresses;
    // The reader's own counts are the reference: addresses kept, entries beyond them, and entries
    // without an address.
    read = M3UParser::parse(playlist, [&](const Channel &channel) { addresses.insert(channel.id); });
    const ImportCounts expected{addresses.size(), read.entries - addresses.size(), read.withoutAddress};
    // 3001 entries less 2500 addresses leave 501 left out.
    ASSERT_EQ(expected, (ImportCounts{2'500, 501, 7}));

    LibraryDatabase store(storePath());
    std::optional<ImportCounts> counted;
    QList<ImportProgress> reports;
    std::mutex reportsMutex;
    // Reports are appended under a lock, so the progress callback need not run on the test's
    // thread.
    ImportObserver observer{[&](const ImportProgress &progress) {
                                const std::lock_guard lock(reportsMutex);
                                reports << progress;
                            },
                            [&](const ImportCounts &counts) { counted = counts; }};
    const LibrarySnapshot snapshot = await(store.importPlaylist(playlist, at(1000), std::nullopt, {}, observer));
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(snapshot.channelCount, counted->stored);

    // The file is read whole before the counts are known; its size is known from the start.
    ASSERT_FALSE(reports.isEmpty());
    for (const ImportProgress &progress : std::as_const(reports))
        EXPECT_EQ(progress.fileBytes, bytes.size());
    EXPECT_EQ(reports.last().bytesRead, bytes.size());
    // 3001 entries and 7 without an address make 3008, and the last report must count 3007.
    EXPECT_EQ(reports.last().entriesRead, read.entries + read.withoutAddress - 1) << "all but the unmet line";
}

TEST_F(LibraryDatabaseTest, TheFavouriteCountIsOfFavouritesTheCatalogStillLists)
{
    LibraryDatabase store(storePath());
    await(
        store.importPlaylist(writePlaylist("#EXTM3U\n" + entry("A", "G", "http://h/a") + entry("B", "G", "http://h/b")),
                             at(1000), std::nullopt));
    // The count is zero before any favourite is set.
    EXPECT_EQ(await(store.favoriteCount()), 0);
    for (const Channel &channel : await(store.channels(std::nullopt, std::nullopt, QString(), false, 10, 0)))
        await(store.setFavorite(channel.id, true));
    // Both channels are marked, one call each, so the count is two.
    EXPECT_EQ(await(store.favoriteCount()), 2);
    // B leaves the catalog: its favourite waits for its address to come back and is not counted.
    await(store.importPlaylist(writePlaylist("#EXTM3U\n" + entry("A", "G", "http://h/a")), at(2000), std::nullopt));
    EXPECT_EQ(await(store.favoriteCount()), 1);
}

TEST_F(LibraryDatabaseTest, ACancelWhileTheIndexesAreBuiltCommitsNothing)
{
    LibraryDatabase store(storePath());
    await(store.importPlaylist(writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Old"), 500)), at(1000),
                               WebURL::fromString(QStringLiteral("http://h/old.m3u"))));
    await(
        store.setFavorite(channelIdentifier(*WebURL::fromString(QStringLiteral("http://example.com/Old/7.ts"))), true));
    RawClient client(storePath());
    const QStringList before = client.everything();

    // The cancel comes once the rows are in and the check before the index build has passed.
    std::stop_source cancel;
    // The callback receives the import's phases, and only the indexing phase stops the token.
    store.setImportPhaseObserver([&cancel](LibraryDatabase::ImportPhase phase) {
        if (phase == LibraryDatabase::ImportPhase::indexing)
            cancel.request_stop();
    });
    EXPECT_EQ(failureOf(store.importPlaylist(writePlaylist(testsupport::numberedPlaylist(QStringLiteral("New"), 2000)),
                                             at(2000), std::nullopt, cancel.get_token())),
              QStringLiteral("cancelled"));
    // Cleared so that later imports on this store are not cancelled.
    store.setImportPhaseObserver({});
    // Nothing of the cancelled import may have reached the file: no rows, metadata or favourite
    // changes.
    EXPECT_EQ(client.everything(), before);
    const LibrarySnapshot after = await(store.snapshot());
    EXPECT_EQ(after.channelCount, 500);
    EXPECT_EQ(after.importedAt, at(1000));
}

TEST_F(LibraryDatabaseTest, ARefreshOfASimilarSizeLeavesNoTextOfTheOldCatalogInFreePages)
{
    // A little smaller than the old catalog: the file keeps free pages, and too few of them for the
    // store to be rebuilt, so what they held is all that stands between the old text and the disk.
    LibraryDatabase store(storePath());
    QByteArray first = "#EXTM3U\n";
    QByteArray second = "#EXTM3U\n";
    for (int i = 0; i < 3000; ++i) {
        const QByteArray n = QByteArray::number(i);
        first += entry("Vecchiolista " + n, "Gruppovecchio " + QByteArray::number(i % 20),
                       "http://old-provider.example/user/pass/" + n + ".ts",
                       "http://old-provider.example/logo/" + n + ".png");
        // The second catalog keeps 2700 of the 3000 positions, a tenth fewer entries, with new
        // names, groups and host.
        if (i < 2700)
            second += entry("Nuovalista " + n, "Grupponuovo " + QByteArray::number(i % 20),
                            "http://new-provider.example/user/pass/" + n + ".ts",
                            "http://new-provider.example/logo/" + n + ".png");
    }
    await(store.importPlaylist(writePlaylist(first), at(1000), std::nullopt));
    // The file size after the first import, to show that the second one did not rebuild the store.
    const qint64 sizeBefore = QFileInfo(storePath()).size();
    await(store.importPlaylist(writePlaylist(second), at(2000), std::nullopt));

    RawClient client(storePath());
    const qint64 freePages = client.rows(QStringLiteral("PRAGMA freelist_count")).value(0).toLongLong();
    ASSERT_GT(freePages, 0) << "no free pages: the refresh was not of a similar size";
    ASSERT_EQ(QFileInfo(storePath()).size(), sizeBefore) << "the store was rebuilt";
    const QByteArray files = testsupport::storeFileBytes(storePath());
    for (const QByteArray &needle : {QByteArray("Vecchiolista"), QByteArray("vecchiolista"),
                                     QByteArray("Gruppovecchio"), QByteArray("old-provider")})
        EXPECT_FALSE(files.contains(needle)) << "the store files still hold " << needle.toStdString();
    // The new catalog's last entry must be present.
    EXPECT_TRUE(files.contains("new-provider.example/user/pass/2699.ts"));
}

TEST_F(LibraryDatabaseTest, AfterAnImportTheLogIsEmptyWithoutWaitingForALaterWrite)
{
    // The import grows the store from nothing, so no rebuild follows it that would empty the log too.
    LibraryDatabase store(storePath());
    // 100,000 rows written into a store that held nothing before.
    const LibrarySnapshot imported = await(store.importPlaylist(
        writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Large"), 100'000)), at(1000), std::nullopt));
    ASSERT_EQ(imported.channelCount, 100'000);
    // The log is emptied as soon as the import commits.
    EXPECT_EQ(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0);

    // A shrinking import must leave the log empty too.
    await(store.importPlaylist(writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Small"), 1000)), at(2000),
                               std::nullopt));
    EXPECT_EQ(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0);
}

TEST_F(LibraryDatabaseTest, ALogLeftLargeByAnImportShrinksAtTheNextSmallWrites)
{
    // Another client reads through the import, so the log cannot be emptied after it: only the
    // store's limit on a reused log brings it back down once the reader is gone.
    LibraryDatabase store(storePath());
    await(store.importPlaylist(writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Small"), 1000)), at(1000),
                               std::nullopt));
    {
        // A read transaction opened before the large import holds the older snapshot, so the log
        // cannot be fully copied back while the reader stays open.
        RawClient reader(storePath());
        reader.execute("BEGIN");
        ASSERT_EQ(reader.rows(QStringLiteral("SELECT count(*) FROM channels")), QStringList{"1000"});
        await(store.importPlaylist(writePlaylist(testsupport::numberedPlaylist(QStringLiteral("Large"), 100'000)),
                                   at(2000), std::nullopt));
        reader.execute("COMMIT");
    }
    const qint64 afterImport = QFileInfo(storePath() + QStringLiteral("-wal")).size();
    // 16 << 20 is 16 MiB. A smaller log would mean the reader did not hold on to the import's
    // frames.
    ASSERT_GT(afterImport, 16 << 20) << "the reader did not keep the import's log";

    // A favourite is the kind of small write that comes next; the first one lets the log be
    // copied into the store, the next ones reuse it from its start.
    const QList<Channel> some = await(store.channels(std::nullopt, std::nullopt, QString(), false, 3, 0));
    ASSERT_EQ(some.size(), 3);
    for (const Channel &channel : some)
        await(store.setFavorite(channel.id, true));
    const qint64 settled = QFileInfo(storePath() + QStringLiteral("-wal")).size();
    // 4 << 20 is 4 MiB, the most the log may hold after the three favourites.
    EXPECT_LE(settled, 4 << 20) << "the log stayed at " << settled << " bytes after " << afterImport;
    // All three favourites are kept.
    EXPECT_EQ(await(store.favoriteCount()), 3);
}
