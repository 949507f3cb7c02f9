// The player as a channel list opens it: a row presents it over the window with the list's own
// filter, and a new catalog revision closes it, shutting its controller down.
#include "Screens/Player/PlayerScreenFixture.h"

#include "Screens/ChannelResults/ChannelResultsRowButton.h"
#include "Screens/ChannelResults/ChannelResultsView.h"

#include <QVBoxLayout>

namespace {

// Adds no members: the test runs on the fixture's window, library, fake engine and tracked screen,
// and on its helpers play(), playback() and player().
class PlayerFromListTest : public PlayerScreenFixture
{
};

TEST_F(PlayerFromListTest, ARowOpensThePlayerAndANewRevisionClosesIt)
{
    // The group title becomes the category that the list below is built for, so the film's row
    // appears in that list.
    const QByteArray playlist = "#EXTM3U\n"
                                "#EXTINF:-1 group-title=\"Cinema\",Il film\n"
                                "http://127.0.0.1:9/movie/film.mp4\n";
    const Channel film = named(importPlaylist(playlist), QStringLiteral("Il film"));
    // The list builds its PlayerScreen itself, so the fake engine must be the default before the
    // row is clicked; engine->players then counts the single player it handed out.
    PlayerScreen::setDefaultEngineForTesting(engine);
    auto *list = new ChannelResultsView(*library, MediaKind::movie, QStringLiteral("Cinema"), QString(), false);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    // The list loads its rows asynchronously, so the test waits for it to finish; scrolling to the
    // film's row first makes sure the button named "play_" plus the id exists for findChild.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->isCurrent() && !list->isLoading(); }));
    ASSERT_TRUE(list->scrollToChannel(film.id));
    click(list->findChild<ChannelResultsRowButton *>(QStringLiteral("play_") + film.id));

    ASSERT_TRUE(list->presentedPlayer());
    auto *opened = qobject_cast<PlayerScreen *>(list->presentedPlayer()->content());
    ASSERT_TRUE(opened);
    // Handing the opened screen to the fixture lets play(), playback() and player() act on it, and
    // lets the last wait see it deleted.
    screen = opened;
    EXPECT_EQ(opened->channel(), film);
    // The scope must carry the list's own arguments, in the same order they were passed to
    // ChannelResultsView.
    EXPECT_EQ(opened->selectionScope(),
              (PlayerChannelScope{MediaKind::movie, QStringLiteral("Cinema"), QString(), false}));
    ASSERT_EQ(engine->players.size(), 1u);
    play();
    EXPECT_EQ(playback().phase(), Phase::playing());

    VLCPlaybackController *controller = &playback();
    // Filled inside the dismissed handler, so the tuple records the controller at the moment the
    // cover closes. Connecting with the controller as context drops the lambda if the controller
    // is destroyed first.
    std::optional<std::tuple<Phase, bool, bool>> atDismissal;
    QObject::connect(list->presentedPlayer(), &platform::FullScreenCover::dismissed, controller, [&] {
        atDismissal = std::make_tuple(controller->phase(), controller->playerForTesting() != nullptr,
                                      PlaybackOwnership::owns(controller));
    });
    // Importing the same playlist again gives the catalog a new revision, and that alone is what
    // closes the presented player here.
    importPlaylist(playlist);
    ASSERT_TRUE(testsupport::waitUntil([&] { return atDismissal.has_value(); }, 5000));
    EXPECT_EQ(*atDismissal, std::make_tuple(Phase::idle(), false, false));
    // player() is the fake player the engine made; its destroyed flag shows that shutting down
    // released it.
    EXPECT_TRUE(player().destroyed);
    EXPECT_TRUE(testsupport::waitUntil([&] { return screen.isNull() && !list->presentedPlayer(); }, 2000));
}

} // namespace
