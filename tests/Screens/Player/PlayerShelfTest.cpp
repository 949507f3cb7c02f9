// The channel shelf and the regions of the player: the shelf is always built but shown, clickable
// and read by assistive technology only while the window sets a division aside; it stands where
// reading starts; and every layer keeps clear of occluded parts of the window.
#include "Screens/Player/PlayerScreenFixture.h"

#include "Screens/ChannelResults/ChannelResultsRowButton.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "Screens/Player/PlayerChannelShelf.h"
#include "Screens/Player/PlayerLabel.h"
#include "Screens/Player/PlayerRegionLayout.h"
#include "Screens/Player/PlayerVideoContent.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

// A single live channel in the "Generalisti" category, for the tests that need no list of
// neighbours around it.
const Channel kLive =
    makeChannel(QStringLiteral("Rai 1"), "http://127.0.0.1:9/rai1.ts", MediaKind::live, QStringLiteral("Generalisti"));

// Adds lookups to the player fixture for the shelf, its list, its rows and widget geometry in the
// screen's coordinates.
class PlayerShelfTest : public PlayerScreenFixture
{
public:
    // Reaches the results view through the screen's testing accessor, so the lookup works whether
    // or not the shelf is on screen.
    ChannelResultsView *shelfList() const { return screen->shelfForTesting()->list(); }
    // Returns the row button for a channel, or null when the view cannot scroll to it. Scrolling
    // comes first because only rows in view have buttons.
    ChannelResultsRowButton *row(const Channel &channel) const
    {
        if (!shelfList()->scrollToChannel(channel.id))
            return nullptr;
        // Row buttons are named "play_" followed by the channel id, so a channel with id "x" has
        // the button "play_x".
        return shelfList()->findChild<ChannelResultsRowButton *>(QStringLiteral("play_") + channel.id);
    }
    // Found by object name, so this returns the shelf even while it is hidden.
    QWidget *shelf() const { return find("player.channelList"); }
    // Keeps the widget's size and maps its top-left corner into the screen. Nested layouts can
    // then be compared against plain rectangles of the 1280 by 720 screen.
    QRect onScreen(const QWidget *widget) const { return QRect(widget->mapTo(screen, QPoint(0, 0)), widget->size()); }
};

// Without a division, the shelf is hidden and the video pane fills 1280 by 720. A 360-wide
// division shows the shelf at x 0 and leaves the pane 1280 - 360 = 920 wide. Clearing the regions
// reverses both changes and arms the controls' hide again.
TEST_F(PlayerShelfTest, TheShelfComesAndGoesWithTheDivision)
{
    present(kLive);
    play(0, false);
    ASSERT_TRUE(shelf()) << "built from the start";
    ASSERT_TRUE(shelf()->findChild<ChannelResultsView *>());
    EXPECT_FALSE(shelf()->isVisibleTo(screen));
    EXPECT_EQ(onScreen(find("player.videoPane")), QRect(0, 0, 1280, 720));
    EXPECT_TRUE(screen->isControlsHidePending());

    // Hides the controls first, so the test can see the division change bring them back.
    clickVideo();
    ASSERT_FALSE(screen->controlsVisible());
    regions.setRegions({division(360, 720)});
    settle();
    EXPECT_TRUE(screen->hasActiveDivision());
    EXPECT_TRUE(shelf()->isVisibleTo(screen));
    EXPECT_EQ(onScreen(shelf()), QRect(0, 0, 360, 720));
    EXPECT_EQ(onScreen(find("player.videoPane")), QRect(360, 0, 920, 720));
    EXPECT_TRUE(screen->controlsVisible()) << "a division change shows the controls";
    EXPECT_FALSE(screen->isControlsHidePending()) << "and they stay while the shelf is there";

    // An empty region list removes the division.
    regions.setRegions({});
    settle();
    EXPECT_FALSE(screen->hasActiveDivision());
    EXPECT_FALSE(shelf()->isVisibleTo(screen));
    EXPECT_EQ(onScreen(find("player.videoPane")), QRect(0, 0, 1280, 720));
    EXPECT_TRUE(screen->isControlsHidePending());
}

// The shelf stands at the reading start. Left to right it is at x 0. Right to left it is at 1280 -
// 300 = 980, and the pane takes the other 980 pixels from x 0 or x 300.
TEST_F(PlayerShelfTest, TheShelfStandsWhereReadingStarts)
{
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        // The layout direction is global to the application, so it is set again at the end of the
        // test.
        QGuiApplication::setLayoutDirection(direction);
        present(kLive);
        regions.setRegions({division(300, 720)});
        settle();
        const bool rightToLeft = direction == Qt::RightToLeft;
        EXPECT_EQ(onScreen(shelf()), QRect(rightToLeft ? 980 : 0, 0, 300, 720));
        EXPECT_EQ(onScreen(find("player.videoPane")), QRect(rightToLeft ? 0 : 300, 0, 980, 720));
        // Clears the division and dismisses the cover, so the next pass presents a fresh screen.
        regions.setRegions({});
        cover->dismiss();
        settle();
    }
    // Restores the default direction so later tests start left to right.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// With no testing provider, the width of the window decides. At 999 wide there is no division, at
// 1280 wide the shelf is 360 and the pane 920, and at 900 wide the division goes again.
TEST_F(PlayerShelfTest, TheDesktopShowsTheShelfOnlyInAWideEnoughWindow)
{
    // Clears the shared provider set for testing, so `regions` no longer supplies the division.
    platform::ReservedRegionProvider::setSharedForTesting(nullptr);
    window.resize(999, 700);
    present(kLive);
    EXPECT_FALSE(screen->hasActiveDivision());
    window.resize(1280, 720);
    // The division follows the resize asynchronously, so the test waits up to 2000 ms.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->hasActiveDivision(); }, 2000));
    settle();
    EXPECT_EQ(onScreen(shelf()), QRect(0, 0, 360, 720));
    EXPECT_EQ(find("player.videoPane")->width(), 920);
    window.resize(900, 720);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->hasActiveDivision(); }, 2000));
}

TEST_F(PlayerShelfTest, TheShelfIsTitledByTheListItCameFrom)
{
    // Each case opens the player from a scope and expects a title and an optional category line. A
    // scope is built from a kind, a category, a search text and a favourites flag. Live scopes and
    // no scope give "Canali". Film, series, search and favourites give "Catalogo". Without a
    // scope, the channel's own live kind and category apply.
    const struct
    {
        const char *name;
        std::optional<PlayerChannelScope> scope;
        const char *title;
        std::optional<QString> category;
    } cases[] = {
        {"a live category", PlayerChannelScope{MediaKind::live, QStringLiteral("Generalisti"), {}, false}, "Canali",
         QStringLiteral("Generalisti")},
        {"no scope: the channel's own kind and category", std::nullopt, "Canali", QStringLiteral("Generalisti")},
        {"a film category", PlayerChannelScope{MediaKind::movie, QStringLiteral("Azione"), {}, false}, "Catalogo",
         QStringLiteral("Azione")},
        {"a series category", PlayerChannelScope{MediaKind::series, QStringLiteral("Drammi"), {}, false}, "Catalogo",
         QStringLiteral("Drammi")},
        {"the search", PlayerChannelScope{std::nullopt, std::nullopt, QStringLiteral("rai"), false}, "Catalogo",
         std::nullopt},
        {"the favourites", PlayerChannelScope{std::nullopt, std::nullopt, {}, true}, "Catalogo", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kLive, c.scope);
        regions.setRegions({division()});
        settle();
        EXPECT_EQ(find<QLabel>("player.channelList.title")->text(), QString::fromUtf8(c.title));
        // The category line exists only when a category is known, so it is absent for the search
        // and the favourites.
        EXPECT_EQ(shown("player.channelList.category"), c.category.has_value());
        if (c.category) {
            auto *category = find<PlayerLabel>("player.channelList.category");
            EXPECT_EQ(category->text(), *c.category) << "verbatim";
            // A long category wraps to at most two lines instead of being cut to one.
            EXPECT_EQ(category->maximumLines(), 2);
        }
        regions.setRegions({});
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerShelfTest, EveryLayerKeepsClearOfOcclusions)
{
    // A notch at the top centre, grown by its margins; the trailing margin is on the right here.
    const platform::ReservedRegion notch{platform::ReservedRegion::Kind::Occlusion, QRectF(500, 0, 200, 40),
                                         platform::RegionMargins{0, 10, 8, 30}};
    regions.setRegions({notch});
    present(kLive);
    play(0, false);
    const QRect clear(0, 48, 1280, 672);
    EXPECT_EQ(onScreen(screen->chromeForTesting()), clear);
    EXPECT_EQ(onScreen(screen->videoContentForTesting()), clear);
    EXPECT_EQ(QRectF(clear),
              PlayerRegionLayout::unobscuredFrame(QRectF(0, 0, 1280, 720),
                                                  {PlayerRegionLayout::occlusionFrame(notch, Qt::LeftToRight)}));

    // A bar down the left side of the video pane, beside the shelf: it counts in the pane's own coordinates.
    regions.setRegions({division(360, 720), {platform::ReservedRegion::Kind::Occlusion, QRectF(360, 0, 40, 720), {}}});
    settle();
    EXPECT_EQ(onScreen(screen->chromeForTesting()), QRect(400, 0, 880, 720));
    EXPECT_EQ(onScreen(shelf()), QRect(0, 0, 360, 720)) << "the bar lies beside the shelf";
}

// Two of the three imported channels are in "Generalisti", so the scoped shelf lists only those
// two. A row switches the screen's channel in place, keeping the scope and the cover.
TEST_F(PlayerShelfTest, ARowOfTheShelfSwitchesTheChannelInPlaceAndKeepsTheList)
{
    const QList<Channel> catalog = importPlaylist("#EXTM3U\n"
                                                  "#EXTINF:-1 group-title=\"Generalisti\",Rai 1\n"
                                                  "http://127.0.0.1:9/live/rai1.ts\n"
                                                  "#EXTINF:-1 group-title=\"Generalisti\",Rai 2\n"
                                                  "http://127.0.0.1:9/live/rai2.ts\n"
                                                  "#EXTINF:-1 group-title=\"Sport\",Sport 24\n"
                                                  "http://127.0.0.1:9/live/sport.ts\n");
    const Channel &rai1 = named(catalog, QStringLiteral("Rai 1"));
    const Channel &rai2 = named(catalog, QStringLiteral("Rai 2"));
    const PlayerChannelScope scope{MediaKind::live, QStringLiteral("Generalisti"), {}, false};
    present(rai1, scope);
    play(0, false);
    regions.setRegions({division()});
    // Waits until the list has loaded for the current scope before reading its rows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shelfList()->isCurrent() && !shelfList()->isLoading(); }));
    QStringList listed;
    for (const Channel &channel : shelfList()->channels())
        listed << channel.name;
    // The channel in the other category is left out by the scope.
    EXPECT_EQ(listed, (QStringList{"Rai 1", "Rai 2"})) << "the list the player came from";
    ASSERT_TRUE(row(rai1));
    EXPECT_TRUE(row(rai1)->isPlaying());

    // The playing row changes nothing.
    click(row(rai1));
    // The fake engine records every player it creates. An unchanged count of 1 means clicking the
    // playing row opened no new stream.
    EXPECT_EQ(engine->players.size(), 1u);

    click(row(rai2));
    EXPECT_EQ(screen->channel().id, rai2.id);
    // Switching creates a second player on the second channel's address.
    EXPECT_EQ(engine->players.size(), 2u);
    EXPECT_EQ(playback().streamURLForTesting(), rai2.url);
    EXPECT_EQ(screen->selectionScope(), scope);
    EXPECT_EQ(shelfList()->presentedPlayer(), nullptr) << "the shelf switches; it opens no player of its own";
    // The cover stays up: the same screen changes channel and is not replaced.
    EXPECT_FALSE(cover->isDismissed());
    EXPECT_EQ(find<QLabel>("player.title")->text(), QStringLiteral("Rai 2"));
    ASSERT_TRUE(row(rai2));
    EXPECT_TRUE(row(rai2)->isPlaying());
    // The playing mark moves from the first row to the second.
    EXPECT_FALSE(row(rai1)->isPlaying());
}

TEST_F(PlayerShelfTest, PageKeysAndTheMediaKeysPlayTheNeighboursOfTheListEvenWhileItStandsAside)
{
    const QList<Channel> catalog = importPlaylist("#EXTM3U\n"
                                                  "#EXTINF:-1 group-title=\"Generalisti\",Rai 1\n"
                                                  "http://127.0.0.1:9/live/rai1.ts\n"
                                                  "#EXTINF:-1 group-title=\"Generalisti\",Rai 2\n"
                                                  "http://127.0.0.1:9/live/rai2.ts\n"
                                                  "#EXTINF:-1 group-title=\"Generalisti\",Rai 3\n"
                                                  "http://127.0.0.1:9/live/rai3.ts\n");
    // No division: the list is not on screen, yet it holds its rows.
    present(named(catalog, QStringLiteral("Rai 2")),
            PlayerChannelScope{MediaKind::live, QStringLiteral("Generalisti"), {}, false});
    play(0, false);
    ASSERT_FALSE(shelf()->isVisibleTo(screen));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shelfList()->isCurrent() && !shelfList()->isLoading(); }));

    // The screen starts on the middle channel of three, and each row gives the channel playing
    // after a key and the player count so far. PageDown reaches the third channel (2), and
    // PageDown again stays there (2). PageUp returns to the second (3), MediaPrevious goes to the
    // first (4), PageUp stays (4), and MediaNext goes to the second (5).
    const struct
    {
        Qt::Key key;
        const char *playing;
        size_t players; // a key past either end of the list opens nothing
    } presses[] = {
        {Qt::Key_PageDown, "Rai 3", 2},      {Qt::Key_PageDown, "Rai 3", 2}, {Qt::Key_PageUp, "Rai 2", 3},
        {Qt::Key_MediaPrevious, "Rai 1", 4}, {Qt::Key_PageUp, "Rai 1", 4},   {Qt::Key_MediaNext, "Rai 2", 5},
    };
    for (const auto &press : presses) {
        // The keys go to the screen itself, while the shelf is hidden.
        QTest::keyClick(screen.data(), press.key);
        settle();
        EXPECT_EQ(screen->channel().name, QString::fromUtf8(press.playing));
        EXPECT_EQ(engine->players.size(), press.players);
        EXPECT_EQ(playback().streamURLForTesting(), screen->channel().url);
    }
    // The last player was started as a live stream.
    EXPECT_TRUE(player().knownLive) << "a live channel of the catalog is started as one";
}

// The list loads 80 rows first and asks for more pages only when a key needs a row beyond them.
// Zapping behaves the same whether the focus is on the screen or on the retry button of a failed
// stream.
TEST_F(PlayerShelfTest, ZappingReadsOnPastTheLoadedRowsFromAnyControlAndStopsAtTheTrueEnd)
{
    QByteArray m3u = "#EXTM3U\n";
    // The names are padded to three digits, so n = 0 gives "Ch001" with an address ending in
    // "001.ts".
    for (int n = 0; n < 110; ++n)
        m3u += QStringLiteral("#EXTINF:-1 group-title=\"Tutti\",Ch%1\nhttp://127.0.0.1:9/live/%1.ts\n")
                   .arg(n + 1, 3, 10, QLatin1Char('0'))
                   .toUtf8();
    const QList<Channel> catalog = importPlaylist(m3u);
    ASSERT_EQ(catalog.size(), 110);
    const struct
    {
        const char *from;
        Qt::Key key;
        bool failed; // the stream failed: the card's "Riprova" holds the keyboard
        const char *playing;
        int pagesAsked; // beyond the first
    } presses[] = {
        {"Ch080", Qt::Key_PageDown, false, "Ch081", 1},
        {"Ch080", Qt::Key_PageDown, true, "Ch081", 1},
        {"Ch010", Qt::Key_MediaNext, true, "Ch011", 0},
        {"Ch010", Qt::Key_PageUp, true, "Ch009", 0},
        // Opened from a row of the second page: the list reads on until it finds it.
        {"Ch101", Qt::Key_PageUp, false, "Ch100", 1},
        {"Ch110", Qt::Key_PageDown, false, "Ch110", 1},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(std::string(press.from) + (press.failed ? " failed" : "") + " -> " + press.playing);
        present(named(catalog, QString::fromLatin1(press.from)),
                PlayerChannelScope{MediaKind::live, QStringLiteral("Tutti"), {}, false});
        if (press.failed) {
            player().raiseState(EngineState::Error);
            settle();
            // After a failure the focus sits on the retry button, and the key below is sent to it.
            ASSERT_EQ(QApplication::focusWidget(), find("player.retry"));
        } else {
            play(0, false);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return shelfList()->isCurrent() && !shelfList()->isLoading(); }));
        // The first page holds 80 of the 110 rows.
        ASSERT_EQ(shelfList()->channels().size(), 80);
        // The spy is created after the first page, so it counts only the pages asked for by the
        // key.
        QSignalSpy pages(shelfList(), &ChannelResultsView::pageRequested);
        const size_t players = engine->players.size();

        QTest::keyClick(QApplication::focusWidget(), press.key);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shelfList()->isLoading(); }));
        settle();
        EXPECT_EQ(screen->channel().name, QString::fromLatin1(press.playing));
        // When the channel stays the same, the expected count of players is unchanged.
        const bool switched = qstrcmp(press.from, press.playing) != 0;
        EXPECT_EQ(engine->players.size(), players + (switched ? 1 : 0));
        EXPECT_EQ(playback().streamURLForTesting(), screen->channel().url);
        EXPECT_EQ(pages.size(), press.pagesAsked);
        // Dismisses the cover so the next case presents a fresh screen.
        cover->dismiss();
        settle();
    }
}

// The playing row is scrolled into view when the list opens far down, when the channel changes
// from outside the shelf, and when the shelf comes back after full screen.
TEST_F(PlayerShelfTest, TheShelfKeepsThePlayingRowInView)
{
    QByteArray m3u = "#EXTM3U\n";
    // The names are padded to two digits, from "Canale 00" to "Canale 59".
    for (int n = 0; n < 60; ++n)
        m3u += QStringLiteral("#EXTINF:-1 group-title=\"Tutti\",Canale %1\nhttp://127.0.0.1:9/live/%1.ts\n")
                   .arg(n, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    const QList<Channel> catalog = importPlaylist(m3u);
    const auto inView = [this](const Channel &channel) {
        // Only rows in view have controls; a whole row is in the viewport.
        auto *button = shelfList()->findChild<ChannelResultsRowButton *>(QStringLiteral("play_") + channel.id);
        // A row with no button, or a hidden button, counts as out of view.
        if (!button || !button->isVisibleTo(shelfList()))
            return false;
        const QWidget *viewport = button->parentWidget();
        // The whole row must lie inside the viewport, not just overlap it.
        return viewport->rect().contains(button->geometry());
    };
    regions.setRegions({division()});
    present(named(catalog, QStringLiteral("Canale 55")),
            PlayerChannelScope{MediaKind::live, QStringLiteral("Tutti"), {}, false});
    play(0, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shelfList()->isCurrent() && !shelfList()->isLoading(); }));
    settle();
    EXPECT_TRUE(inView(named(catalog, QStringLiteral("Canale 55")))) << "opened far down the list";

    // Switches the channel from outside the shelf, so the scroll is not caused by a click on a
    // row.
    screen->selectChannel(named(catalog, QStringLiteral("Canale 02")));
    settle();
    EXPECT_TRUE(inView(named(catalog, QStringLiteral("Canale 02"))));

    // Full screen puts the shelf aside; back beside the video it shows the playing row again.
    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isFullScreen(); }, 2000));
    QTest::keyClick(screen.data(), Qt::Key_End); // the list's own keys are not the player's
    // Starting from channel 02, forty presses reach 02 + 40 = 42 without touching the end of the
    // 60-row list.
    for (int step = 0; step < 40; ++step)
        QTest::keyClick(screen.data(), Qt::Key_PageDown);
    settle();
    // Channel 42, rather than channel 59, also shows that End did not move the player to the end
    // of the list.
    EXPECT_EQ(screen->channel().name, QStringLiteral("Canale 42"));
    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isFullScreen(); }, 2000));
    // The view scrolls once the shelf is back, so the test waits up to 2000 ms.
    ASSERT_TRUE(testsupport::waitUntil([&] { return inView(named(catalog, QStringLiteral("Canale 42"))); }, 2000));
}

} // namespace
