// The whole player screen on real libVLC, with media made by ffmpeg and served from 127.0.0.1:
// opened from a row of a film list, its frames reach the screen's surface, the keys pause, jump and
// close, and closing shuts the controller down; Page Down on a failure card goes on to an entry past
// the rows the list had loaded; a live window shows the live controls and outlives the jump keys; a
// server that stalls brings the loading panel. The audio output menu is tried on ALSA, whose null
// device discards the sound.
#include "Screens/Player/PlayerScreenFixture.h"

#include "Playback/LibVlcEngine.h"
#include "Playback/VideoSurface.h"
#include "Screens/Player/AudioRoutePicker.h"
#include "Screens/Player/PlayerStatusView.h"
#include "Screens/Player/PlayerVideoContent.h"

#include "Screens/ChannelResults/ChannelResultsRowButton.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "Screens/Player/PlayerChannelShelf.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

using testsupport::kOpenMs;
using testsupport::waitUntil;
using Kind = VLCPlaybackController::Phase::Kind;

namespace {

// Serves the test media from a local HTTP server and keeps a real libVLC engine in realEngine, so
// the engine lives for the whole test.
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

    // Being in the Playing phase is not enough for the jump tests: canSeek must also hold. On a
    // timeout, the controller's failure message is printed with the assertion.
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
        // The address comes from the server, so it carries the port the server actually bound. The
        // "/movie/" prefix is what makes the import file it as a film, which the assertion below
        // checks.
        const QByteArray address = server.url(QStringLiteral("/movie/film.mp4")).toString().toUtf8();
        const Channel film =
            named(importPlaylist("#EXTM3U\n#EXTINF:-1 group-title=\"Cinema\",Il film\n" + address + "\n"),
                  QStringLiteral("Il film"));
        ASSERT_EQ(film.kind, MediaKind::movie);
        // The list creates the PlayerScreen on the click, so the real engine must be installed as
        // the default beforehand.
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

    // Presents what `path` serves on an engine with `options` and waits until it plays.
    void presentServed(const QStringList &options, const QString &path, MediaKind kind = MediaKind::movie)
    {
        // Unlike openFilmFromList, builds the screen directly with no channel scope (std::nullopt)
        // and presents it in a cover over the window.
        realEngine = std::make_shared<LibVlcEngine>(options);
        const QByteArray address = server.url(path).toString().toUtf8();
        auto *created = new PlayerScreen(*library, makeChannel(QStringLiteral("Film"), address.constData(), kind),
                                         std::nullopt, realEngine);
        created->setTimingForTesting({std::chrono::seconds(60), std::chrono::milliseconds(0)});
        screen = created;
        cover = platform::FullScreenCover::present(&window, created);
        // Requires elapsed > 0 as well as the playing phase, so the clock has actually moved
        // before the test goes on.
        ASSERT_TRUE(
            waitUntil([&] { return playback().phase() == Phase::playing() && playback().elapsed() > 0; }, kOpenMs))
            << playback().failureMessage().value_or(QString()).toStdString();
        playback().setTimingForTesting({});
    }
    // presentServed does not wait for seeking, and canSeek can arrive after playback starts, so
    // films wait for it separately.
    void presentFilm(const QStringList &options)
    {
        presentServed(options, QStringLiteral("/media/film.mp4"));
        ASSERT_TRUE(waitUntil([&] { return playback().canSeek(); }, 5000));
    }

    testsupport::TestHttpServer server;
    std::shared_ptr<LibVlcEngine> realEngine;
};

TEST_F(PlayerRealPlayback, AFilmOpenedFromItsRowPlaysAndTheKeysPauseJumpAndClose)
{
    openFilmFromList({QStringLiteral("--aout=adummy")});
    VideoSurface *surface = screen->videoContentForTesting()->surface();
    // More than five presented frames shows that pictures really reach the surface. A non-empty
    // picture rect shows they were laid out with a size.
    ASSERT_TRUE(waitUntil([&] { return surface->framesPresented() > 5; }, 5000));
    EXPECT_FALSE(surface->pictureRect().isEmpty());

    // The keys go where the keyboard's focus is: the player took it when it came on screen.
    ASSERT_EQ(window.focusWidget(), screen.data());
    // The phase turns to paused as soon as the key is handled, while libVLC's own state follows
    // later, which is why the engine state is waited for.
    QTest::keyClick(window.focusWidget(), Qt::Key_Space);
    EXPECT_EQ(playback().phase(), Phase::paused());
    ASSERT_TRUE(waitUntil([&] { return playback().playerForTesting()->state() == EngineState::Paused; }, 5000));
    const double pausedAt = playback().elapsed();
    // Keeping the pause at least 16 s before the end leaves room for the 15 s jump to land inside
    // the film.
    ASSERT_LT(pausedAt, testsupport::kFilmSeconds - 16);

    // Right jumps 15 s forward. A seek can take long on real media, hence the 35 s wait. The
    // engine's time is in milliseconds, so it is divided by 1000 before being compared with
    // pausedAt + 15.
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
    // No wait is needed: Escape dismisses the cover synchronously, so the handler has already run
    // when keyClick returns.
    ASSERT_TRUE(atDismissal);
    EXPECT_EQ(*atDismissal, std::make_tuple(Phase::idle(), false, false));
    // The screen is deleted later than the dismissal, so a separate QPointer is watched until it
    // turns null.
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }, 2000));
}

TEST_F(PlayerRealPlayback, PageDownOnTheFailureCardOfThe80thEntryPlaysThe81st)
{
    // 110 films in one category; only the 81st is served, every other address answers 404.
    QByteArray m3u = "#EXTM3U\n";
    for (int n = 1; n <= 110; ++n) {
        // Only n == 81 maps to the served film. Every other entry gets its own unserved path.
        const QString path = n == 81 ? QStringLiteral("/movie/film.mp4") : QStringLiteral("/movie/gone-%1.mp4").arg(n);
        // Numbers are zero-padded to three digits, so n = 80 gives "Film 080", the name looked up
        // below.
        m3u += QStringLiteral("#EXTINF:-1 group-title=\"Cinema\",Film %1\n").arg(n, 3, 10, QLatin1Char('0')).toUtf8() +
            server.url(path).toString().toUtf8() + "\n";
    }
    const QList<Channel> catalog = importPlaylist(m3u);
    ASSERT_EQ(catalog.size(), 110);
    realEngine = std::make_shared<LibVlcEngine>(QStringList{QStringLiteral("--aout=adummy")});
    // Opened directly on entry 80 with the Cinema scope, so the screen's shelf lists that category
    // and knows what comes next.
    auto *created =
        new PlayerScreen(*library, named(catalog, QStringLiteral("Film 080")),
                         PlayerChannelScope{MediaKind::movie, QStringLiteral("Cinema"), {}, false}, realEngine);
    created->setTimingForTesting({std::chrono::seconds(60), std::chrono::milliseconds(0)});
    screen = created;
    cover = platform::FullScreenCover::present(&window, created);
    // Nothing is served behind entry 80, so the controller ends Failed, and after settling, the
    // failure card's retry button holds the focus.
    ASSERT_TRUE(waitUntil([&] { return playback().phase().kind() == Kind::Failed; }, kOpenMs));
    settle();
    ASSERT_EQ(QApplication::focusWidget(), find("player.retry"));
    // The shelf has loaded only one page. The 81st entry therefore lies beyond the loaded rows,
    // and Page Down has to reach past them.
    ASSERT_EQ(screen->shelfForTesting()->list()->channels().size(), ChannelResultsView::kPageSize);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    ASSERT_TRUE(waitUntil([&] { return screen->channel().name == QStringLiteral("Film 081"); }, 5000));
    waitUntilPlaying();
    // Checks that the controller really streams the new channel's address, not the failed one.
    EXPECT_EQ(playback().streamURLForTesting(), screen->channel().url);
}

TEST_F(PlayerRealPlayback, TheAudioRouteMenuMovesTheSoundToAnotherAlsaDevice)
{
    presentFilm({QStringLiteral("--aout=alsa")});
    auto *route = find<AudioRoutePicker>("player.audioRoute");
    // Rebuilds the menu so it lists the devices ALSA reports now. Each action's data holds a
    // device name, which is how the null device is found.
    route->rebuildMenu();
    QAction *discard = nullptr;
    for (QAction *action : route->menu()->actions()) {
        if (action->data().toString() == QStringLiteral("null"))
            discard = action;
    }
    ASSERT_TRUE(discard) << "ALSA always lists its null device";
    // At least one other device besides null, so the choice is a real move.
    EXPECT_GE(route->menu()->actions().size(), 2);

    discard->trigger();
    // libVLC moves its output on the decoder's thread, a moment later.
    EXPECT_TRUE(
        waitUntil([&] { return playback().playerForTesting()->audioOutputDevice() == QStringLiteral("null"); }, 5000));
    // After the move, the picker's symbol is expected in the player's accent colour.
    EXPECT_EQ(route->symbolColor(), PlayerScreen::accent());
    route->rebuildMenu();
    // After a fresh rebuild, exactly the null entry is checked, and playback has kept going
    // throughout.
    for (const QAction *action : route->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->data().toString() == QStringLiteral("null"));
    EXPECT_EQ(playback().phase(), Phase::playing());
}

TEST_F(PlayerRealPlayback, BackFifteenSecondsByButtonOrKeyFromOneMinuteLandsAtFortyFive)
{
    testsupport::longFilmMp4();
    presentServed({QStringLiteral("--aout=adummy")}, QStringLiteral("/media/film-long.mp4"));
    ASSERT_TRUE(waitUntil([&] { return playback().canSeek(); }, 5000));
    QTest::keyClick(screen.data(), Qt::Key_Space); // paused, so the clock stays where the jump lands
    ASSERT_TRUE(waitUntil([&] { return playback().playerForTesting()->state() == EngineState::Paused; }, 5000));
    // Runs twice, first with the back15 button and then with the Left key, each starting from the
    // same 60 s position.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "the Left key" : "the button");
        // seek takes a fraction of the length. For the long film shown as "1:30", that is 60 / 90
        // ≈ 0.667.
        playback().seek(60.0 / testsupport::kLongFilmSeconds);
        ASSERT_TRUE(waitUntil([&] { return !playback().isSeekRunningForTesting(); }, 35'000));
        ASSERT_EQ(playback().phase(), Phase::paused()) << playback().failureMessage().value_or("").toStdString();
        ASSERT_NEAR(playback().elapsed(), 60.0, 0.25);
        // Lets the interface catch up with the finished seek before the button or key acts on it.
        settle();
        if (byKey)
            QTest::keyClick(screen.data(), Qt::Key_Left);
        else
            click(find("player.back15"));
        ASSERT_TRUE(waitUntil([&] { return !playback().isSeekRunningForTesting(); }, 35'000));
        ASSERT_EQ(playback().phase(), Phase::paused()) << playback().failureMessage().value_or("").toStdString();
        // 60 − 15 = 45, checked on both the controller's clock and the engine's own time.
        EXPECT_NEAR(playback().elapsed(), 45.0, 0.25);
        EXPECT_NEAR(playback().playerForTesting()->time() / 1000.0, 45.0, 0.25);
    }
}

TEST_F(PlayerRealPlayback, AFilmFromAServerWithoutRangesShowsItsTimeAndLengthAndRightMovesItOn)
{
    testsupport::longFilmMp4();
    // Serves the same media under "/plain" without byte ranges. Seeking must still be offered,
    // since this is a file and not a stream.
    testsupport::serveMediaWithoutRanges(server, "/plain");
    presentServed({QStringLiteral("--aout=adummy")}, QStringLiteral("/plain/film-long.mp4"));
    ASSERT_TRUE(waitUntil([&] { return playback().canSeek(); }, 5000)) << "a film, not a stream";
    settle();
    for (const char *id : {"player.seek", "player.elapsed", "player.duration", "player.back15", "player.forward15"})
        EXPECT_TRUE(shown(id)) << id;
    EXPECT_FALSE(shown("player.streamBadge"));
    // The duration label shows minutes and seconds, so the long film reads "1:30".
    EXPECT_EQ(find<QLabel>("player.duration")->text(), QStringLiteral("1:30"));

    const double from = playback().elapsed();
    QTest::keyClick(screen.data(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return !playback().isSeekRunningForTesting(); }, 35'000));
    // Unlike the paused jump tests, this film was playing, so it must still be playing after the
    // seek and keep moving on.
    ASSERT_EQ(playback().phase(), Phase::playing()) << playback().failureMessage().value_or("").toStdString();
    EXPECT_NEAR(playback().elapsed(), from + 15, 0.5);
    const double landed = playback().elapsed();
    EXPECT_TRUE(waitUntil([&] { return playback().elapsed() > landed + 1.0; }, 5000)) << "it keeps playing";
    settle();
    EXPECT_TRUE(shown("player.elapsed"));
    EXPECT_FALSE(shown("player.streamBadge"));
}

TEST_F(PlayerRealPlayback, ALiveWindowShowsTheLiveControlsAndOutlivesTheJumpKeys)
{
    testsupport::serveMedia(server);
    // Filed as a film: the playlist itself says it is live.
    presentServed({QStringLiteral("--aout=adummy")}, QString::fromLatin1(testsupport::kLivePlaylistPath));
    settle();
    EXPECT_TRUE(shown("player.streamBadge"));
    // A live window hides the seek bar, the clock and both jump buttons, and shows the stream
    // badge instead.
    for (const char *id : {"player.seek", "player.elapsed", "player.back15", "player.forward15"})
        EXPECT_FALSE(shown(id)) << id;
    // Three Left/Right pairs. On a live stream these must neither stop playback nor raise the
    // status card, which the checks below confirm.
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(screen.data(), Qt::Key_Left);
        QTest::keyClick(screen.data(), Qt::Key_Right);
    }
    const double before = playback().elapsed();
    EXPECT_TRUE(waitUntil([&] { return playback().elapsed() > before + 2.0; }, 10'000)) << "the stream goes on";
    EXPECT_EQ(playback().phase(), Phase::playing());
    EXPECT_FALSE(shown("player.status"));
}

TEST_F(PlayerRealPlayback, AServerThatStopsSendingBringsTheLoadingPanelUntilItSendsAgain)
{
    // The server stops sending for 5000 ms partway through the film.
    testsupport::serveStallingFilm(server, "/stalling.mp4", std::chrono::milliseconds(5'000));
    presentServed({QStringLiteral("--aout=adummy")}, QStringLiteral("/stalling.mp4"));
    clickVideo(); // the controls go; the panel brings the chrome back by itself
    ASSERT_FALSE(screen->controlsVisible());
    ASSERT_TRUE(waitUntil([&] { return shown("player.loading"); }, 15'000));
    EXPECT_TRUE(chromeShown());
    EXPECT_EQ(find<PlayerLoadingPanel>("player.loading")->text(), QStringLiteral("Caricamento…"));
    // Records the position at the stall, so the clock can be shown to move on once bytes flow
    // again.
    const double stalledAt = playback().elapsed();
    ASSERT_TRUE(waitUntil([&] { return !shown("player.loading"); }, 15'000));
    EXPECT_TRUE(waitUntil([&] { return playback().elapsed() > stalledAt + 1.0; }, 5'000));
    EXPECT_EQ(playback().phase(), Phase::playing());
    // The controls were hidden before the stall, so when the panel leaves, the chrome goes away
    // again.
    EXPECT_FALSE(chromeShown());
}

TEST_F(PlayerRealPlayback, NoiseServedAsAStreamShowsTheLoadingPanelAndThenTheWatchdogsCard)
{
    // Random bytes typed as a transport stream, 16 KiB every tenth of a second for as long as the
    // player reads: libVLC calls it playing, and no picture or sound ever comes of it.
    QFile noiseFile(testsupport::randomBytes());
    ASSERT_TRUE(noiseFile.open(QIODevice::ReadOnly));
    const QByteArray noise = noiseFile.readAll();
    // Every request gets a body 1 GiB long (1 << 30), built from the noise and sent in 16 KiB
    // chunks every 100 ms, about 160 KiB per second.
    server.route("/noise.ts", [noise](const testsupport::RecordedRequest &) {
        testsupport::HttpResponse response = testsupport::HttpResponse::generated(1LL << 30, noise);
        response.setHeader("Content-Type", "video/mp2t");
        response.chunkSize = 16 * 1024;
        response.chunkDelay = std::chrono::milliseconds(100);
        return response;
    });
    realEngine = std::make_shared<LibVlcEngine>(QStringList{QStringLiteral("--aout=adummy")});
    const QByteArray address = server.url(QStringLiteral("/noise.ts")).toString().toUtf8();
    auto *created = new PlayerScreen(*library, makeChannel(QStringLiteral("Rumore"), address.constData()), std::nullopt,
                                     realEngine);
    created->setTimingForTesting({std::chrono::seconds(60), std::chrono::milliseconds(0)});
    // An 8000 ms loading timeout sets when the watchdog gives up on a picture, so the card cannot
    // come sooner.
    VLCPlaybackController::Timing timing;
    timing.loadingTimeout = std::chrono::milliseconds(8'000);
    created->playback().setTimingForTesting(timing);
    screen = created;
    // Started before presenting, so the elapsed time covers the whole opening.
    QElapsedTimer sinceStart;
    sinceStart.start();
    cover = platform::FullScreenCover::present(&window, created);

    ASSERT_TRUE(waitUntil([&] { return shown("player.loading"); }, 5'000)) << "the panel within a few seconds";
    // libVLC reports Playing even though the bytes decode to nothing.
    ASSERT_TRUE(waitUntil([&] { return playback().playerForTesting()->state() == EngineState::Playing; }, kOpenMs));
    // Until the watchdog's time the panel stays, while the bytes go on coming.
    bool panelLeft = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Notes any moment with neither the panel nor the card on screen, which would leave
            // only a black picture.
            panelLeft |= !shown("player.loading") && !shown("player.status");
            return shown("player.status");
        },
        kOpenMs + 8'000));
    EXPECT_FALSE(panelLeft) << "a black picture with the pause button";
    EXPECT_GE(sinceStart.elapsed(), 8'000);
    EXPECT_EQ(find<QLabel>("player.status.message")->text(), QString::fromUtf8(kNoAnswer));
    qint64 sent = 0;
    // Takes the largest body sent on any single request. More than eight chunks (128 KiB) is more
    // than 0.8 s of the trickle.
    for (const testsupport::RecordedRequest &request : server.requests())
        sent = std::max(sent, request.bodyBytesSent);
    EXPECT_GT(sent, 8 * 16 * 1024) << "the player kept reading";
}

} // namespace
