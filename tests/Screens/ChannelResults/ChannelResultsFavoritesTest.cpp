// Favourites in the channel list: the heart goes through the library and changes its own row only,
// a favourites list loses a row at once and gains one in name order only when it holds every
// page, and a further page never lists a channel twice.
#include "Screens/ChannelResults/ChannelResultsFixture.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QSignalSpy>

using namespace channelresultstest;

namespace {

using ChannelResultsFavoritesTest = ChannelResultsFixture;

QStringList ids(const QList<Channel> &channels)
{
    QStringList result;
    for (const Channel &channel : channels)
        result << channel.id;
    return result;
}

} // namespace

TEST_F(ChannelResultsFavoritesTest, TheHeartPublishesThroughTheLibraryAndChangesOnlyItsRow)
{
    importEntries(numberedEntries(6));
    ChannelResultsView &view = makeView();
    ASSERT_TRUE(showAndLoad(view));
    const QList<Channel> before = view.channels();
    const Channel target = before.at(3);
    QSignalSpy published(library.get(), &LibraryModel::favoriteChangeChanged);

    QAbstractButton *heart = heartButton(view, target.id);
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->accessibleName(), QStringLiteral("Aggiungi ai preferiti"));
    QTest::mouseClick(heart, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return (published.size()) == (1); }, 5000));
    EXPECT_EQ(library->favoriteChange()->id, target.id);
    EXPECT_TRUE(library->favoriteChange()->isFavorite);
    EXPECT_EQ(ids(storedChannels(true)), QStringList{target.id});

    const QList<Channel> after = view.channels();
    ASSERT_EQ(ids(after), ids(before));
    for (qsizetype row = 0; row < after.size(); ++row) {
        SCOPED_TRACE(qPrintable(after[row].name));
        const bool changed = after[row].id == target.id;
        EXPECT_EQ(after[row].isFavorite, changed);
        EXPECT_EQ(heartButton(view, after[row].id)->accessibleName(),
                  changed ? QStringLiteral("Rimuovi dai preferiti") : QStringLiteral("Aggiungi ai preferiti"));
    }

    // And back: the library publishes the channel as no longer a favourite.
    QTest::mouseClick(heartButton(view, target.id), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return (published.size()) == (2); }, 5000));
    EXPECT_TRUE(storedChannels(true).isEmpty());
    EXPECT_EQ(view.channels(), before);
}

TEST_F(ChannelResultsFavoritesTest, RemovingAFavouriteTakesItsRowOutOfTheFavouritesListAtOnce)
{
    importEntries(numberedEntries(5));
    for (const char *name : {"Canale 000", "Canale 002", "Canale 004"})
        setStoredFavorite(QString::fromLatin1(name));
    ChannelResultsView &favorites = makeView(std::nullopt, std::nullopt, QString(), true);
    ASSERT_TRUE(showAndLoad(favorites));
    ASSERT_EQ(names(favorites.channels()), (QStringList{"Canale 000", "Canale 002", "Canale 004"}));

    QTest::mouseClick(heartButton(favorites, channelIDNamed(favorites, QStringLiteral("Canale 002"))), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return (favorites.channels().size()) == (2); }, 5000));
    EXPECT_EQ(names(favorites.channels()), (QStringList{"Canale 000", "Canale 004"}));
    EXPECT_EQ(names(storedChannels(true)), (QStringList{"Canale 000", "Canale 004"}));
}

TEST_F(ChannelResultsFavoritesTest, AFavouriteFromAnotherListJoinsInNameOrderOnlyWhenNoPageIsLeft)
{
    // The store orders names by ASCII case only ("zulu" before "Èco"); the list sorts by the
    // language's own order, ignoring case, and a name equal to one listed goes after it.
    QList<Entry> entries{{QStringLiteral("alfa")},
                         {QStringLiteral("Èco")},
                         {QStringLiteral("zulu")},
                         {QStringLiteral("Delta")},
                         {QStringLiteral("delta")}};
    for (const Entry &filler : numberedEntries(85, QStringLiteral("riempitivo")))
        entries.append(filler);
    const struct
    {
        const char *name;
        int extraFavorites;
        QStringList expected;
    } cases[] = {
        {"every page loaded", 0, {"alfa", "Delta", "delta", "Èco", "zulu"}},
        {"a page left", 80, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        importEntries(entries, QStringLiteral("%1.m3u").arg(c.extraFavorites));
        setStoredFavorite(QStringLiteral("delta"), false); // a favourite of the previous case
        for (const char *name : {"alfa", "Èco", "zulu", "Delta"})
            setStoredFavorite(QString::fromUtf8(name));
        for (int i = 0; i < c.extraFavorites; ++i)
            setStoredFavorite(QStringLiteral("riempitivo %1").arg(i, 3, 10, QLatin1Char('0')));

        ChannelResultsView &favorites = makeView(std::nullopt, std::nullopt, QString(), true);
        ChannelResultsView &all = makeView();
        ASSERT_TRUE(showAndLoad(favorites));
        ASSERT_TRUE(showAndLoad(all));
        const QList<Channel> before = favorites.channels();
        if (c.extraFavorites == 0) {
            ASSERT_EQ(names(before), (QStringList{"alfa", "Delta", "zulu", "Èco"}));
        }
        EXPECT_EQ(favorites.hasMore(), c.extraFavorites > 0);

        QSignalSpy published(library.get(), &LibraryModel::favoriteChangeChanged);
        QTest::mouseClick(heartButton(all, channelIDNamed(all, QStringLiteral("delta"))), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return (published.size()) == (1); }, 5000));
        EXPECT_EQ(library->favoriteChange()->name, QStringLiteral("delta"));
        if (c.expected.isEmpty()) {
            EXPECT_EQ(favorites.channels(), before);
        } else {
            EXPECT_EQ(names(favorites.channels()), c.expected);
            EXPECT_TRUE(heartButton(favorites, channelIDNamed(favorites, QStringLiteral("delta"))));
        }
        favorites.hide();
        all.hide();
    }
}

TEST_F(ChannelResultsFavoritesTest, APageAfterAFavouriteAddedElsewhereListsNoChannelTwice)
{
    // 85 favourites fill a page and leave 5; "Fav 000 bis" sorts right after the first of them.
    QList<Entry> entries = numberedEntries(85, QStringLiteral("Fav"));
    entries.append({QStringLiteral("Fav 000 bis")});
    importEntries(entries);
    for (int i = 0; i < 85; ++i)
        setStoredFavorite(QStringLiteral("Fav %1").arg(i, 3, 10, QLatin1Char('0')));
    ChannelResultsView &favorites = makeView(std::nullopt, std::nullopt, QString(), true);
    ChannelResultsView &all = makeView();
    ASSERT_TRUE(showAndLoad(favorites));
    ASSERT_TRUE(showAndLoad(all));
    ASSERT_EQ(favorites.channels().size(), 80);
    ASSERT_TRUE(favorites.hasMore());

    // Added in the other list: the favourites list has a page left, so it waits for its pages.
    QTest::mouseClick(heartButton(all, channelIDNamed(all, QStringLiteral("Fav 000 bis"))), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return bool(library->favoriteChange() && library->favoriteChange()->name == "Fav 000 bis"); }, 5000));
    EXPECT_EQ(favorites.channels().size(), 80);

    // The store's next page now starts one entry earlier, with "Fav 079" again.
    scrollToEnd(favorites);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!favorites.hasMore()); }, 5000));
    const QStringList listed = ids(favorites.channels());
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
    QStringList expected;
    for (int i = 0; i < 85; ++i)
        expected << QStringLiteral("Fav %1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(names(favorites.channels()), expected);
    EXPECT_FALSE(favorites.hasQueryError());
}
