// The whole player screen on real libVLC, with a film made by ffmpeg and served from 127.0.0.1:
// opened from a row of a film list, its frames reach the screen's surface, the keys pause, jump and
// close, and closing shuts the controller down. The audio output menu is tried on ALSA, whose null
// device discards the sound.
#include "Screens/Player/PlayerScreenFixture.h"

#include "Playback/LibVlcEngine.h"
#include "Playback/VideoSurface.h"
#include "Screens/Player/AudioRoutePicker.h"
#include "Screens/Player/PlayerVideoContent.h"

#include "Screens/ChannelResults/ChannelResultsRowButton.h"
#include "Screens/ChannelResults/ChannelResultsView.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QMenu>
#include <QVBoxLayout>

using testsupport::kOpenMs;
using testsupport::waitUntil;
using Kind = VLCPlaybackController::Phase::Kind;

namespace {

class PlayerRealPlayback : public PlayerScreenFixture
{
public:
    void SetUp() override
    {
        PlayerScreenFixture::SetUp();
        testsupport::filmMp4();
        server.serveDirectory("/media", testsupport::mediaDirectory());
        // Under "/movie/" the catalog files the address as a film.
        server.serveDirectory("/movie", testsupport::mediaDirectory());
    }

    void waitUntilPlaying()
    {
        ASSERT_TRUE(
            waitUntil([&] { return playback().phase().kind() == Kind::Playing && playback().canSeek(); }, kOpenMs))
            << playback().failureMessage().value_or(QString()).toStdString();
        playback().setTimingForTesting({});
    }

    // Opens the served film from a row of the films of its category, on an engine with `options`.
    void openFilmFromList(const QStringList &options)
    {
        const QByteArray address = server.url(QStringLiteral("/movie/film.mp4")).toString().toUtf8();
        const Channel film =
            named(importPlaylist("#EXTM3U\n#EXTINF:-1 group-title=\"Cinema\",Il film\n" + address + "\n"),
                  QStringLiteral("Il film"));
        ASSERT_EQ(film.kind, MediaKind::movie);
        realEngine = std::make_shared<LibVlcEngine>(options);
        PlayerScreen::setDefaultEngineForTesting(realEngine);
        auto *list = new ChannelResultsView(*library, MediaKind::movie, QStringLiteral("Cinema"), QString(), false);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(list);
        ASSERT_TRUE(waitUntil([&] { return list->isCurrent() && !list->isLoading(); }, 5000));
        ASSERT_TRUE(list->scrollToChannel(film.id));
        click(list->findChild<ChannelResultsRowButton *>(QStringLiteral("play_") + film.id));
        ASSERT_TRUE(list->presentedPlayer());
        cover = list->presentedPlayer();
        screen = qobject_cast<PlayerScreen *>(cover->content());
        ASSERT_TRUE(screen);
        screen->setTimingForTesting({std::chrono::seconds(60), std::chrono::milliseconds(0)});
        waitUntilPlaying();
    }

    // Presents the served film on an engine with `options` and waits until it plays.
    void presentFilm(const QStringList &options)
    {
        realEngine = std::make_shared<LibVlcEngine>(options);
        const QByteArray address = server.url(QStringLiteral("/media/film.mp4")).toString().toUtf8();
        auto *created = new PlayerScreen(*library, makeChannel(QStringLiteral("Film"), address.constData()),
                                         std::nullopt, realEngine);
        created->setTimingForTesting({std::chrono::seconds(60), std::chrono::milliseconds(0)});
        screen = created;
        cover = platform::FullScreenCover::present(&window, created);
        ASSERT_TRUE(
            waitUntil([&] { return playback().phase().kind() == Kind::Playing && playback().canSeek(); }, kOpenMs))
            << playback().failureMessage().value_or(QString()).toStdString();
        playback().setTimingForTesting({});
    }

    testsupport::TestHttpServer server;
    std::shared_ptr<LibVlcEngine> realEngine;
};

TEST_F(PlayerRealPlayback, AFilmOpenedFromItsRowPlaysAndTheKeysPauseJumpAndClose)
{
    openFilmFromList({QStringLiteral("--aout=adummy")});
    VideoSurface *surface = screen->videoContentForTesting()->surface();
    ASSERT_TRUE(waitUntil([&] { return surface->framesPresented() > 5; }, 5000));
    EXPECT_FALSE(surface->pictureRect().isEmpty());

    // The keys go where the keyboard's focus is: the player took it when it came on screen.
    ASSERT_EQ(window.focusWidget(), screen.data());
    QTest::keyClick(window.focusWidget(), Qt::Key_Space);
    EXPECT_EQ(playback().phase(), Phase::paused());
    ASSERT_TRUE(waitUntil([&] { return playback().playerForTesting()->state() == EngineState::Paused; }, 5000));
    const double pausedAt = playback().elapsed();
    ASSERT_LT(pausedAt, testsupport::kFilmSeconds - 16);

    QTest::keyClick(window.focusWidget(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return !playback().isSeekRunningForTesting(); }, 35'000));
    EXPECT_EQ(playback().phase(), Phase::paused()) << playback().failureMessage().value_or("").toStdString();
    EXPECT_NEAR(playback().playerForTesting()->time() / 1000.0, pausedAt + 15, 0.5);

    VLCPlaybackController *controller = &playback();
    std::optional<std::tuple<Phase, bool, bool>> atDismissal;
    QObject::connect(cover.data(), &platform::FullScreenCover::dismissed, controller, [&] {
        atDismissal = std::make_tuple(controller->phase(), controller->playerForTesting() != nullptr,
                                      PlaybackOwnership::owns(controller));
    });
    QPointer<PlayerScreen> watched = screen;
    QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(atDismissal);
    EXPECT_EQ(*atDismissal, std::make_tuple(Phase::idle(), false, false));
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }, 2000));
}

TEST_F(PlayerRealPlayback, TheAudioRouteMenuMovesTheSoundToAnotherAlsaDevice)
{
    presentFilm({QStringLiteral("--aout=alsa")});
    auto *route = find<AudioRoutePicker>("player.audioRoute");
    route->rebuildMenu();
    QAction *discard = nullptr;
    for (QAction *action : route->menu()->actions()) {
        if (action->data().toString() == QStringLiteral("null"))
            discard = action;
    }
    ASSERT_TRUE(discard) << "ALSA always lists its null device";
    EXPECT_GE(route->menu()->actions().size(), 2);

    discard->trigger();
    // libVLC moves its output on the decoder's thread, a moment later.
    EXPECT_TRUE(
        waitUntil([&] { return playback().playerForTesting()->audioOutputDevice() == QStringLiteral("null"); }, 5000));
    EXPECT_EQ(route->symbolColor(), PlayerScreen::accent());
    route->rebuildMenu();
    for (const QAction *action : route->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->data().toString() == QStringLiteral("null"));
    EXPECT_EQ(playback().phase(), Phase::playing());
}

} // namespace
