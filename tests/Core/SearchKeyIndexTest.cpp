#include "Core/SearchKeyIndex.h"

#include "Core/LibraryDatabase.h"
#include "PlainPage.h"
#include "RawStoreClient.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::awaitTask;

// Names tie in every way the page order has to break: the same name in other ASCII cases, the
// same name exactly (told apart by identifier), and names equal only when folded (accents, widths,
// ß); they carry the characters LIKE treats specially, quotes and several scripts.
const char *const kNames[] = {"Sport",
                              "sport",
                              "SPORT",
                              "Sport 1",
                              "sport 1",
                              "\xC3\x80rte",
                              "arte",
                              "ARTE",
                              "\xEF\xBC\xB4\xEF\xBC\xB6 7",
                              "TV 7",
                              "100% Calcio",
                              "a_b",
                              "aXb",
                              "back\\slash",
                              "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
                              "O\"Quote",
                              "It's",
                              "Cin\xC3\xA9ma",
                              "cinema",
                              "Stra\xC3\x9F"
                              "e",
                              "STRASSE",
                              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                              "Zeta",
                              "x",
                              "Rai 1",
                              "rai 1",
                              "RAI 1",
                              "Rai 10"};
// The same title under several kinds, and titles that differ only in case or accent: a category
// is compared byte for byte.
const char *const kCategories[] = {"Sport HD",
                                   "sport hd",
                                   "News",
                                   "news",
                                   "Cin\xC3\xA9ma",
                                   "Cinema",
                                   "100%",
                                   "\xE6\x97\xA5\xE6\x9C\xAC",
                                   "Stra\xC3\x9F"
                                   "e"};
const char *const kPaths[] = {"live", "movie", "series"};

QByteArray address(int variant, int entry)
{
    return "http://h/" + QByteArray(kPaths[(entry / 7) % 3]) + "/v" + QByteArray::number(variant) + "/" +
        QByteArray::number(entry) + ".ts";
}

// A playlist of `entries` entries; another `variant` gives other addresses, so other identifiers.
QByteArray playlist(int entries, int variant)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = QByteArray(kNames[(i + variant) % std::size(kNames)]) +
            (i % 3 == 0 ? "" : " " + QByteArray::number(i % 23));
        const QByteArray group = kCategories[(i / 3 + variant) % std::size(kCategories)];
        const QByteArray logo = i % 4 == 0 ? " tvg-logo=\"http://h/logo/" + QByteArray::number(i) + ".png\"" : "";
        // Every fiftieth entry repeats an earlier address; the first of them stays.
        const int stream = i % 50 == 49 ? i - 17 : i;
        text += "#EXTINF:-1 group-title=\"" + group + "\"" + logo + "," + name + "\n" + address(variant, stream) + "\n";
    }
    return text;
}

struct Scope
{
    std::optional<MediaKind> kind;
    std::optional<QString> category;
    bool favoritesOnly;
};

const Scope kScopes[] = {
    {std::nullopt, std::nullopt, false},
    {MediaKind::live, std::nullopt, false},
    {MediaKind::movie, std::nullopt, false},
    {MediaKind::series, std::nullopt, false},
    {std::nullopt, QStringLiteral("Sport HD"), false},
    {MediaKind::live, QStringLiteral("Sport HD"), false},
    {MediaKind::movie, QStringLiteral("news"), false},
    {std::nullopt, QStringLiteral("Cin\u00e9ma"), false},
    {std::nullopt, QStringLiteral("Nowhere"), false},
    {std::nullopt, std::nullopt, true},
    {MediaKind::series, QStringLiteral("Sport HD"), true},
    {MediaKind::live, std::nullopt, true},
};

// Texts a user may type, each folded the way the store folds them: empty and blank ones, one
// letter, words of names and of categories, the LIKE characters, a backslash, accents, widths,
// other scripts, case folds that change the length, and texts no single row holds.
const QStringList kQueries = {
    QString(),
    QStringLiteral("   "),
    QStringLiteral("\t\n "),
    QStringLiteral("a"),
    QStringLiteral("A"),
    QStringLiteral("sport"),
    QStringLiteral(" SPORT 1 "),
    QStringLiteral("sport hd"),
    QStringLiteral("\u00e0rte"),
    QStringLiteral("ARTE 1"),
    QStringLiteral("\uff54\uff56"),
    QStringLiteral("%"),
    QStringLiteral("100%"),
    QStringLiteral("_"),
    QStringLiteral("a_b"),
    QStringLiteral("\\"),
    QStringLiteral("back\\slash 2"),
    QStringLiteral("\u03b5\u03bb\u03bb"),
    QStringLiteral("\u0395\u039b\u039b\u0397\u039d\u0399\u039a\u0386"),
    QStringLiteral("\u65e5\u672c"),
    QStringLiteral("strasse"),
    QStringLiteral("\u00df"),
    QStringLiteral("CIN\u00c9MA"),
    QStringLiteral("\""),
    QStringLiteral("it's"),
    QStringLiteral("rai 1"),
    QStringLiteral("1"),
    QStringLiteral("zeta 22"),
    QStringLiteral("upper"),
    QStringLiteral("abc"),
    QStringLiteral("nowhere at all"),
    // Found only across the end of one key and the start of another: no row holds them.
    QStringLiteral("hdsport"),
    QStringLiteral("newsa"),
};

constexpr int kLimits[] = {0, 1, 80, 500, 10'000};

class SearchKeyIndexTest : public ::testing::Test
{
protected:
    QString storePath() const { return m_dir.filePath(QStringLiteral("Quovana/library.sqlite")); }

    QString writePlaylist(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("playlist-%1.m3u").arg(++m_playlists));
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }

    void import(LibraryDatabase &store, int entries, int variant)
    {
        awaitTask(store.importPlaylist(writePlaylist(playlist(entries, variant)), QDateTime::currentDateTimeUtc(),
                                       std::nullopt));
    }

    // Every query in every scope, with every page size, at offsets around its matches, is the page
    // of the plain query; and paging through a search by 80 rows neither skips nor repeats a row.
    void expectPlainPages(LibraryDatabase &store, const QStringList &queries, const char *stage)
    {
        RawClient client(storePath());
        for (const QString &query : queries) {
            for (const Scope &scope : kScopes) {
                const PlainPage plain(scope.kind, scope.category, query, scope.favoritesOnly);
                const qint64 matches = plain.count(client.get());
                for (const qint64 offset :
                     {qint64(-3), qint64(0), qint64(1), matches / 2, matches - 1, matches, matches + 4}) {
                    for (const int limit : kLimits) {
                        EXPECT_EQ(PlainPage::rowsOf(awaitTask(store.channels(scope.kind, scope.category, query,
                                                                             scope.favoritesOnly, limit, offset))),
                                  plain.rows(client.get(), std::clamp(limit, 1, 500), std::max<qint64>(offset, 0)))
                            << stage << ": \"" << query.toStdString() << "\" kind "
                            << (scope.kind ? int(*scope.kind) : -1) << " category "
                            << scope.category.value_or(QStringLiteral("(any)")).toStdString() << " favourites "
                            << scope.favoritesOnly << " limit " << limit << " offset " << offset << " of " << matches;
                        if (HasFailure())
                            return;
                    }
                }
                if (scope.favoritesOnly || matches > 2'000)
                    continue;
                QStringList pages;
                for (qint64 offset = 0; offset <= matches; offset += 80)
                    pages += PlainPage::rowsOf(
                        awaitTask(store.channels(scope.kind, scope.category, query, scope.favoritesOnly, 80, offset)));
                EXPECT_EQ(pages, plain.rows(client.get(), -1, 0))
                    << stage << ": paging through " << query.toStdString();
            }
        }
    }

    QTemporaryDir m_dir;
    int m_playlists = 0;
};

TEST_F(SearchKeyIndexTest, PagesAreThoseOfThePlainQueryInEveryScopeBeforeAndAfterFavouritesChange)
{
    LibraryDatabase store(storePath());
    import(store, 3'000, 0);
    // Read in the background, as after every import; the first search waits for it.
    awaitTask(store.prepareSearch());
    expectPlainPages(store, kQueries, "imported");

    for (int i = 0; i < 3'000; i += 11)
        awaitTask(store.setFavorite(channelIdentifier(*WebURL::fromString(QString::fromLatin1(address(0, i)))), true));
    for (int i = 0; i < 3'000; i += 33)
        awaitTask(store.setFavorite(channelIdentifier(*WebURL::fromString(QString::fromLatin1(address(0, i)))), false));
    expectPlainPages(store, kQueries, "favourites changed");
}

TEST_F(SearchKeyIndexTest, PagesFollowWhatAnotherConnectionCommitsWhileTheStoreIsOpen)
{
    LibraryDatabase store(storePath());
    import(store, 2'000, 1);
    const QStringList queries{QString(),
                              QStringLiteral("a"),
                              QStringLiteral("sport"),
                              QStringLiteral("SPORT HD"),
                              QStringLiteral("upper"),
                              QStringLiteral("abc"),
                              QStringLiteral("zeta"),
                              QStringLiteral("far")};
    expectPlainPages(store, queries, "imported");

    // Rows no import writes: kinds and addresses that do not read (skipped, yet counted by the
    // offset), a kind and a category stored as bytes rather than text (which equal no text), a key
    // cut short by U+0000 (LIKE reads it to there) and a key in capitals; and a gap in the rows.
    RawClient other(storePath());
    other.execute(
        "INSERT INTO channels VALUES ('0r1', 'Sport radio', 'Sport HD', 'radio', 'http://h/r1', NULL, 'sport radio "
        "sport hd');"
        "INSERT INTO channels VALUES ('0r2', 'Sport broken', 'Sport HD', 'live', '', NULL, 'sport broken sport hd');"
        "INSERT INTO channels VALUES ('0r3', 'Sport blob', CAST('Sport HD' AS BLOB), CAST('live' AS BLOB), "
        "'http://h/r3', NULL, 'sport blob sport hd');"
        "INSERT INTO channels VALUES ('0r4', 'Hidden', 'News', 'live', 'http://h/r4', NULL, 'abc' || char(0) || "
        "'sport');"
        "INSERT INTO channels VALUES ('0r5', 'Upper', 'news', 'movie', 'http://h/r5', NULL, 'UPPER KEY');"
        "DELETE FROM channels WHERE rowid BETWEEN 100 AND 400;");
    expectPlainPages(store, queries, "rows of another connection");

    // A row identifier far from the others.
    other.execute("INSERT INTO channels(rowid, id, name, category, kind, url, logo_url, search_key) VALUES "
                  "(1000000000000, '0r6', 'Zeta far', 'Sport HD', 'live', 'http://h/r6', NULL, 'zeta far sport hd')");
    expectPlainPages(store, queries, "a distant row identifier");
}

TEST_F(SearchKeyIndexTest, PagesAreThoseOfThePlainQueryAfterASecondImport)
{
    LibraryDatabase store(storePath());
    import(store, 2'500, 2);
    awaitTask(store.prepareSearch());
    ASSERT_FALSE(
        awaitTask(store.channels(std::nullopt, std::nullopt, QStringLiteral("sport"), false, 80, 0)).isEmpty());
    awaitTask(store.setFavorite(channelIdentifier(*WebURL::fromString(QString::fromLatin1(address(3, 5)))), true));
    import(store, 1'500, 3);
    expectPlainPages(store, kQueries, "second import");
}

// The store reads in the background on connections of its own, and on its own connection when that
// fails; both give the same pages, those of the plain query.
TEST_F(SearchKeyIndexTest, ReadingInTheBackgroundOrOnTheCallersConnectionGivesTheSamePages)
{
    {
        LibraryDatabase store(storePath());
        import(store, 1'200, 4);
    }
    RawClient client(storePath());
    SearchKeyIndex inBackground;
    inBackground.startLoading(storePath(), 1'200);
    ASSERT_TRUE(inBackground.finishLoading());
    SearchKeyIndex onConnection;
    onConnection.load(client.get(), 0);
    ASSERT_TRUE(onConnection.isLoaded());

    const auto plainRowids = [&](const Scope &scope, const QString &query, qint64 limit, qint64 offset) {
        QStringList conditions{QStringLiteral("search_key LIKE ? ESCAPE '\\'")};
        if (scope.kind)
            conditions << QStringLiteral("kind = '%1'").arg(MediaKinds::rawValue(*scope.kind));
        if (scope.category)
            conditions << QStringLiteral("category = ?2");
        SQLiteStatement statement(client.get(),
                                  QStringLiteral("SELECT rowid FROM channels WHERE ") +
                                      conditions.join(QStringLiteral(" AND ")) +
                                      QStringLiteral(" ORDER BY name COLLATE NOCASE, id LIMIT ?3 OFFSET ?4"));
        statement.bind(1, u'%' + query + u'%');
        if (scope.category)
            statement.bind(2, *scope.category);
        statement.bind(3, limit);
        statement.bind(4, offset);
        std::vector<qint64> rowids;
        while (statement.nextRow())
            rowids.push_back(statement.integer(0));
        return rowids;
    };
    for (const char *query : {"a", "sport", "rai 1", "1", "zeta"}) {
        for (const Scope &scope : kScopes) {
            if (scope.favoritesOnly)
                continue;
            SearchKeyIndex::Filter filter;
            if (scope.kind)
                filter.kind = MediaKinds::rawValue(*scope.kind).toUtf8();
            if (scope.category)
                filter.category = scope.category->toUtf8();
            for (const auto &[limit, offset] : {std::pair<qint64, qint64>{80, 0}, {500, 40}, {1, 300}}) {
                const std::vector<qint64> expected = plainRowids(scope, QString::fromUtf8(query), limit, offset);
                EXPECT_EQ(inBackground.page(query, filter, offset, size_t(limit)), expected) << query;
                EXPECT_EQ(onConnection.page(query, filter, offset, size_t(limit)), expected) << query;
            }
        }
    }
}

} // namespace
