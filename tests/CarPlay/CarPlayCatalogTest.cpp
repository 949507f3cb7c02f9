// The car's paging rules: the row budget, category pages of the in-memory summary and channel pages
// read from a real store.
#include "CarPlay/CarPlayCatalog.h"

#include "Core/LibraryDatabase.h"
#include "Core/LibraryError.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using testsupport::awaitTask;

namespace {

using Offset = std::optional<qint64>;

// The title "Gruppo n" is what the tests compare, through titles() and numbered(). The id comes
// from the kind and the title, so a live and a film category with the same title would get
// different ids.
ChannelCategory category(MediaKind kind, int number)
{
    const QString title = QStringLiteral("Gruppo %1").arg(number);
    return ChannelCategory{ChannelCategory::makeId(kind, title), title, kind, number + 1};
}

QStringList titles(const QList<ChannelCategory> &categories)
{
    QStringList result;
    for (const ChannelCategory &c : categories)
        result << c.title;
    return result;
}

// Both ends are included: numbered(10, 19) gives ten titles.
QStringList numbered(int from, int to)
{
    QStringList result;
    for (int i = from; i <= to; ++i)
        result << QStringLiteral("Gruppo %1").arg(i);
    return result;
}

// `count` live categories, each followed by a film category that a live page must leave out.
LibrarySnapshot liveAndFilms(int count)
{
    LibrarySnapshot snapshot;
    for (int i = 0; i < count; ++i) {
        // Live and film categories alternate: liveAndFilms(25) holds 50 categories, of which only
        // the 25 live ones, "Gruppo 0" to "Gruppo 24", count for a live page.
        snapshot.categories << category(MediaKind::live, i) << category(MediaKind::movie, 100 + i);
        snapshot.channelCount += 2;
    }
    return snapshot;
}

} // namespace

TEST(CarPlayCatalogTest, PolicyClampsTheCarsLimitAndKeepsTwoRowsForNavigation)
{
    const struct
    {
        int system;
        int maximumItems;
        int contentLimit;
    } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 1}, {12, 12, 10}, {80, 80, 78}, {1000, 80, 78}};
    for (const auto &c : cases) {
        const CarPlayPagePolicy policy(c.system);
        EXPECT_EQ(policy.maximumItems, c.maximumItems) << c.system;
        EXPECT_EQ(policy.contentLimit(), c.contentLimit) << c.system;
    }
}

TEST(CarPlayCatalogTest, CategoryPagesOfOneKindSnapPastTheEndToTheLastPage)
{
    const LibrarySnapshot snapshot = liveAndFilms(25);
    // 12 rows allow 10 content rows per page.
    const CarPlayPagePolicy policy(12);
    const struct
    {
        qint64 requested;
        qint64 offset;
        int first;
        int last;
        Offset previous;
        Offset next;
    } cases[] = {
        {0, 0, 0, 9, std::nullopt, 10},     {10, 10, 10, 19, 0, 20}, {20, 20, 20, 24, 10, std::nullopt},
        {40, 20, 20, 24, 10, std::nullopt}, {5, 5, 5, 14, 0, 15},    {-3, 0, 0, 9, std::nullopt, 10},
    };
    // An offset past the end snaps back to the last page: 40 gives offset 20 with items 20 to 24.
    // An offset that is not on a page boundary is kept: 5 gives items 5 to 14, with a previous
    // page at max(5 - 10, 0) = 0 and a next page at 15. A negative offset becomes 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requested);
        const auto page = CarPlayCatalog::categories(snapshot, MediaKind::live, c.requested, policy);
        EXPECT_EQ(titles(page.items), numbered(c.first, c.last));
        EXPECT_EQ(page.offset, c.offset);
        EXPECT_EQ(page.previousOffset, c.previous);
        EXPECT_EQ(page.nextOffset, c.next);
    }
}

TEST(CarPlayCatalogTest, CategoryPagesAtTheEdges)
{
    const CarPlayPagePolicy twelve(12);
    // Exactly two pages' worth: the last page starts at 10 and nothing follows it.
    auto page = CarPlayCatalog::categories(liveAndFilms(20), MediaKind::live, 99, twelve);
    EXPECT_EQ(titles(page.items), numbered(10, 19));
    EXPECT_EQ(page.offset, 10);
    EXPECT_FALSE(page.nextOffset);
    // Ten categories exactly fill the ten content rows, so there is no next page.
    page = CarPlayCatalog::categories(liveAndFilms(10), MediaKind::live, 0, twelve);
    EXPECT_EQ(page.items.size(), 10);
    EXPECT_FALSE(page.nextOffset);

    // Nothing of the kind: one empty page at 0.
    page = CarPlayCatalog::categories(liveAndFilms(3), MediaKind::series, 7, twelve);
    // A default page has no items, offset 0 and no previous or next page.
    EXPECT_EQ(page, CarPlayCatalogPage<ChannelCategory>{});

    // No kind: every kind, in the playlist's order.
    page = CarPlayCatalog::categories(liveAndFilms(2), std::nullopt, 0, twelve);
    // Without a kind the film categories are no longer skipped, so they keep their place between
    // the live ones.
    EXPECT_EQ(titles(page.items), (QStringList{"Gruppo 0", "Gruppo 100", "Gruppo 1", "Gruppo 101"}));

    // One content row per page.
    page = CarPlayCatalog::categories(liveAndFilms(3), MediaKind::live, 1, CarPlayPagePolicy(3));
    // CarPlayPagePolicy(3) leaves 3 - 2 = 1 content row, so offset 1 shows only "Gruppo 1", with
    // pages at 0 and 2 on either side.
    EXPECT_EQ(titles(page.items), QStringList{"Gruppo 1"});
    EXPECT_EQ(page.previousOffset, 0);
    EXPECT_EQ(page.nextOffset, 2);

    // No room for content at all.
    for (int system : {0, 1, 2})
        EXPECT_EQ(CarPlayCatalog::categories(liveAndFilms(5), MediaKind::live, 3, CarPlayPagePolicy(system)),
                  CarPlayCatalogPage<ChannelCategory>{});
}

TEST(CarPlayCatalogTest, SectionTitlesFollowTheLanguageOfEachCall)
{
    AppLanguage &language = AppLanguage::shared();
    // The language selection is shared across tests, so it is saved here and put back at the end.
    // A failed EXPECT does not return early, so the restore still runs.
    const QString before = language.selection();
    language.setSelection(QStringLiteral("it"));
    EXPECT_EQ(CarPlayCatalog::title(MediaKind::live), QStringLiteral("TV"));
    EXPECT_EQ(CarPlayCatalog::title(MediaKind::movie), QStringLiteral("Film"));
    EXPECT_EQ(CarPlayCatalog::title(MediaKind::series), QStringLiteral("Serie"));
    language.setSelection(QStringLiteral("ru"));
    // Compared with the L10n lookup, not a literal, so the check holds whatever the Russian text
    // is.
    EXPECT_EQ(CarPlayCatalog::title(MediaKind::movie), L10n::string(QStringLiteral("Film"), QStringLiteral("ru")));
    EXPECT_NE(CarPlayCatalog::title(MediaKind::movie), QStringLiteral("Film"));
    language.setSelection(before);
}

namespace {

// A real store holding `count` live channels "Canale 00"... of one category, imported from a file.
class CarPlayCatalogStoreTest : public ::testing::Test
{
protected:
    void fill(int count)
    {
        // Names are padded to two digits ("Canale 00") so canali() can rebuild the expected list.
        // Every entry goes in the one group "News".
        QByteArray playlist = "#EXTM3U\n";
        for (int i = 0; i < count; ++i)
            playlist += QStringLiteral("#EXTINF:-1 group-title=\"News\",Canale %1\nhttp://127.0.0.1:9/live/%1.m3u8\n")
                            .arg(i, 2, 10, QLatin1Char('0'))
                            .toUtf8();
        const QString file = dir.filePath(QStringLiteral("list.m3u"));
        ASSERT_TRUE(testsupport::writeFile(file, playlist));
        // awaitTask blocks until the import is done. Calling fill again replaces the earlier
        // channels: after fill(10) and then fill(11), the test sees 11 channels, not 21.
        awaitTask(store.importPlaylist(file, QDateTime::currentDateTimeUtc(), std::nullopt));
    }

    CarPlayCatalogPage<Channel> page(qint64 offset, int system = 12)
    {
        // With the default of 12 rows, each page shows 10 channels.
        return awaitTask(CarPlayCatalog::channels(store, MediaKind::live, QStringLiteral("News"), false, offset,
                                                  CarPlayPagePolicy(system)));
    }

    static QStringList names(const CarPlayCatalogPage<Channel> &page)
    {
        QStringList result;
        for (const Channel &channel : page.items)
            result << channel.name;
        return result;
    }

    static QStringList canali(int from, int to)
    {
        QStringList result;
        for (int i = from; i <= to; ++i)
            result << QStringLiteral("Canale %1").arg(i, 2, 10, QLatin1Char('0'));
        return result;
    }

    // Declared before store, so the directory exists when the store opens its file in it, and it
    // outlives the store.
    QTemporaryDir dir;
    LibraryDatabase store{dir.filePath(QStringLiteral("library.sqlite"))};
};

} // namespace

TEST_F(CarPlayCatalogStoreTest, ChannelPagesReadOneBeyondThePageAndFallBackToTheFirstPage)
{
    fill(25);
    const struct
    {
        qint64 requested;
        qint64 offset;
        QStringList names;
        Offset previous;
        Offset next;
    } cases[] = {
        {0, 0, canali(0, 9), std::nullopt, 10},
        {10, 10, canali(10, 19), 0, 20},
        {20, 20, canali(20, 24), 10, std::nullopt},
        {-4, 0, canali(0, 9), std::nullopt, 10},
        // Past the end after the catalog shrank: the first page again, with no way back.
        {30, 0, canali(0, 9), std::nullopt, 10},
    };
    // Unlike category pages, a channel page asked for past the end (30 with 25 channels) falls
    // back to the first page, with no previous page.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requested);
        const auto result = page(c.requested);
        EXPECT_EQ(names(result), c.names);
        EXPECT_EQ(result.offset, c.offset);
        EXPECT_EQ(result.previousOffset, c.previous);
        EXPECT_EQ(result.nextOffset, c.next);
    }
    // Two rows leave no room for content, so the result is an empty page whatever the offset.
    EXPECT_EQ(page(5, 2), CarPlayCatalogPage<Channel>{});
}

TEST_F(CarPlayCatalogStoreTest, APageThatJustFillsHasNoNextPage)
{
    fill(10);
    EXPECT_EQ(names(page(0)), canali(0, 9));
    // The page reads one channel beyond its 10. With exactly 10 channels it finds nothing more, so
    // there is no next page.
    EXPECT_FALSE(page(0).nextOffset);

    fill(11);
    EXPECT_EQ(names(page(0)), canali(0, 9));
    // The eleventh channel is found by that extra read, so the next page starts at 10.
    EXPECT_EQ(page(0).nextOffset, 10);

    // An empty list at a negative offset stays where it is.
    const auto none =
        awaitTask(CarPlayCatalog::channels(store, MediaKind::series, std::nullopt, false, -2, CarPlayPagePolicy(12)));
    EXPECT_EQ(none, CarPlayCatalogPage<Channel>{});
}

TEST_F(CarPlayCatalogStoreTest, AStoreFailureReachesTheCaller)
{
    fill(3);
    // Another program breaks the schema under the store.
    sqlite3 *other = nullptr;
    // A second connection opens the same file outside the store and drops a table the channel
    // query uses.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("library.sqlite"))).constData(), &other),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE favorites", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The failure is raised as a LibraryError and rethrown to the caller by awaitTask.
    EXPECT_THROW(page(0), LibraryError);
}
