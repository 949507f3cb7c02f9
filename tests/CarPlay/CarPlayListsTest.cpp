// The car's lists: what they load, how their rows look and what a tap on them does, the playing
// marks, and the alerts. Real store; the car player is scripted, the phone player real where it
// takes playback over.
#include "CarPlay/CarSceneFixture.h"
#include "CarPlay/FakePlatformPlayer.h"

#include "CarPlay/CarPlayStreamResolver.h"
#include "Playback/LibVlcEngine.h"
#include "Playback/VLCPlaybackController.h"
#include "Playback/VideoSurface.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QSignalSpy>

#include <sqlite3.h>

using namespace carfixture;
using carplay::MediaTime;
using carplay::PlaybackAction;
using carplay::PlaybackConfiguration;
using carplay::PlaybackPresentation;
using testsupport::awaitTask;
using testsupport::waitUntil;

namespace {

// The empty-view title for every list when there is no playlist. The final test expects it on all
// four lists.
const QString kNoPlaylist = QStringLiteral("Nessuna playlist");

QString containerText()
{
    return CarPlayStreamResolver::ResolutionError(CarPlayStreamResolver::ResolutionError::Kind::unsupportedContainer)
        .errorDescription();
}

class CarPlayListsTest : public CarSceneTest
{
protected:
    // Opens a category from the "Categorie" tab and answers its channel list once it shows `firstRow`.
    std::shared_ptr<carplay::ListTemplate> openCategory(const QString &title, const QString &firstRow)
    {
        // tab(1) is the category tab. Any failed wait or tap returns nullptr, which the tests
        // ASSERT on. top() is read straight after the tap, so the tap has already pushed the
        // channel list by the time it returns true.
        if (!waitForRow(tab(1), title) || !tap(row(*tab(1), title)))
            return nullptr;
        const auto list = top();
        return waitForRow(list, firstRow) ? list : nullptr;
    }

    // Every car player made during a test is added to factory.made, and factory.last() is the
    // newest one.
    FakePlayerFactory factory;
};

} // namespace

TEST_F(CarPlayListsTest, EmptyListsSayWhyTheyAreEmpty)
{
    const QString noContent = QStringLiteral("Nessun contenuto");
    const QString unavailable = QStringLiteral("Catalogo non disponibile");
    const struct
    {
        const char *situation;
        bool playlist;
        bool brokenStore;
        QString favouritesTitle;
        QString favouritesSubtitle;
        QString tvTitle;
    } cases[] = {
        {"no playlist", false, false, kNoPlaylist,
         "Apri Tolvarind IPTV sul computer e importa la tua playlist da file o URL.", kNoPlaylist},
        {"a playlist without favourites or live channels", true, false, noContent,
         "Aggiorna la playlist o aggiungi preferiti sul computer.", noContent},
        {"a store that fails its query", true, true, unavailable,
         "Apri Tolvarind IPTV sul computer e verifica la playlist.", noContent},
    };
    // The cases run in order on one fixture, so the store broken in the third case stays broken
    // for the rest of the test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        if (c.playlist)
            importPlaylist({{"Film A", "Cinema", "http://127.0.0.1:9/movie/a.mp4"}});
        if (c.brokenStore) {
            // Another program breaks the schema under the store: channel queries fail from now on.
            sqlite3 *other = nullptr;
            const QString path = QDir(root.path()).filePath(QStringLiteral("Quovana/library.sqlite"));
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "DROP TABLE favorites", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
        }
        connectCar();
        // Tabs 0 and 2 load asynchronously from the store, so the test waits for both before
        // reading their empty views.
        ASSERT_TRUE(waitUntil([&] { return loaded(*tab(0)) && loaded(*tab(2)); }));
        EXPECT_EQ(tab(2)->itemCount(), 0);
        EXPECT_EQ(tab(2)->emptyViewTitleVariants(), QStringList{c.favouritesTitle});
        EXPECT_EQ(tab(2)->emptyViewSubtitleVariants(), QStringList{c.favouritesSubtitle});
        EXPECT_EQ(tab(0)->itemCount(), 0);
        // With only a film imported, TV has no live category and says "no content" even when the
        // store is broken. The favourites tab queries the store, so in that case it says the
        // catalog is unavailable.
        EXPECT_EQ(tab(0)->emptyViewTitleVariants(), QStringList{c.tvTitle});
        // The category lists read the summary in memory: a broken store leaves them as they were.
        EXPECT_EQ(tab(1)->itemCount(), c.playlist ? 1 : 0);
        // Disconnecting between cases makes the next connectCar build fresh tabs with the new
        // state.
        scene->disconnectCar();
    }
}

TEST_F(CarPlayListsTest, ACategoryRowCountsItsEntriesAndOpensItsChannels)
{
    QList<Entry> entries;
    for (int i = 0; i < 12; ++i)
        entries << Entry{QStringLiteral("Film %1").arg(i, 2, 10, QLatin1Char('0')), "Cinema",
                         QStringLiteral("http://127.0.0.1:9/movie/%1.mp4").arg(i)};
    entries << Entry{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"};
    importPlaylist(entries);

    const struct
    {
        const char *language;
        QString detail;
    } cases[] = {{"it", "Film · Contenuti: 12"}, {"en", "Movies · Items: 12"}, {"ar", "الأفلام · المحتوى: ١٢"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before connecting, so the rows are built in that language.
        AppLanguage::shared().setSelection(QString::fromLatin1(c.language));
        connectCar();
        ASSERT_TRUE(waitForRow(tab(1), QStringLiteral("Cinema")));
        const auto cinema = row(*tab(1), QStringLiteral("Cinema"));
        EXPECT_EQ(cinema->detailText(), c.detail);
        EXPECT_EQ(cinema->accessoryType(), carplay::AccessoryType::disclosureIndicator);
        EXPECT_FALSE(cinema->image());
        EXPECT_EQ(texts(*tab(0)), QStringList{QStringLiteral("News")}); // "TV" lists live categories only
        scene->disconnectCar();
    }

    AppLanguage::shared().setSelection(QStringLiteral("it"));
    connectCar();
    const auto channels = openCategory(QStringLiteral("Cinema"), QStringLiteral("Film 00"));
    ASSERT_TRUE(channels);
    EXPECT_EQ(channels->title(), QStringLiteral("Cinema"));
    EXPECT_EQ(channels->tabImage(), QStringLiteral("headphones"));
    // Two templates: the tab bar root and the pushed channel list.
    EXPECT_EQ(controller().templates().size(), 2);
    // 12 entries at the default limit of 24 rows: one page, no navigation rows.
    EXPECT_EQ(channels->itemCount(), 12);
    const auto cinema = row(*tab(1), QStringLiteral("Cinema"));
    // The category row finished its tap exactly once, after the push, and is idle again.
    EXPECT_EQ(cinema->completionCount(), 1);
    EXPECT_FALSE(cinema->isBusy());
}

TEST_F(CarPlayListsTest, ChannelRowsSayWhereTheyCanPlay)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"},
                    {"Meteo", "News", "http://127.0.0.1:9/live/meteo.mkv"},
                    {"Preferito", "News", "http://127.0.0.1:9/live/preferito.m3u8"}});
    const auto favourite =
        awaitTask(model->database()->channels(std::nullopt, std::nullopt, QStringLiteral("Preferito"), false, 1, 0));
    awaitTask(model->toggleFavorite(favourite.value(0)));
    connectCar();
    const auto list = openCategory(QStringLiteral("News"), QStringLiteral("Notizie"));
    ASSERT_TRUE(list);

    const PlaybackConfiguration car{PlaybackPresentation::video, PlaybackAction::play, MediaTime::zero(),
                                    MediaTime::zero()};
    const PlaybackConfiguration phone{PlaybackPresentation::none, PlaybackAction::none, MediaTime::zero(),
                                      MediaTime::zero()};
    const struct
    {
        QString name;
        QString detail;
        QString image;
        bool carPlayable;
    } cases[] = {
        {"Notizie", "Video a veicolo parcheggiato · News", "play.rectangle", true},
        {"Meteo", "Disponibile nel player del computer · News", "iphone", false},
        {"Preferito", "Video a veicolo parcheggiato · News", "star.fill", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto item = row(*list, c.name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->detailText(), c.detail);
        EXPECT_EQ(item->image(), c.image);
        // userInfo holds whether the row can play in the car.
        EXPECT_EQ(item->userInfo(), QVariant(c.carPlayable));
        EXPECT_EQ(item->playbackConfiguration(), c.carPlayable ? car : phone);
        EXPECT_EQ(item->playingIndicatorLocation(), carplay::PlayingIndicatorLocation::trailing);
        EXPECT_EQ(item->accessoryType(), carplay::AccessoryType::none);
        EXPECT_FALSE(item->isPlaying());
    }
    EXPECT_EQ(texts(*tab(2)), QStringList{QStringLiteral("Preferito")});
}

TEST_F(CarPlayListsTest, TapsWhileTheCatalogIsBusyOrOnAnOlderCatalogOnlyComplete)
{
    testsupport::TestHttpServer server;
    testsupport::HttpResponse slow = testsupport::HttpResponse::text(
        playlist({{"Nuovo", "News", "http://127.0.0.1:9/live/nuovo.m3u8"}}), "audio/x-mpegurl");
    // Delaying the response headers by 800 ms keeps the refresh downloading, so the model is still
    // busy when the row is tapped.
    slow.headerDelay = std::chrono::milliseconds(800);
    server.route("/list.m3u", slow);
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    connectCar();
    const auto list = openCategory(QStringLiteral("News"), QStringLiteral("Notizie"));
    ASSERT_TRUE(list);
    const auto notizie = row(*list, QStringLiteral("Notizie"));

    // While a refresh downloads.
    QCoro::Task<void> refresh = model->refresh(server.url("/list.m3u").toString());
    ASSERT_TRUE(model->isBusy());
    // A tap while the catalog is busy still completes the row, but starts no session and makes no
    // player.
    ASSERT_TRUE(tap(notizie));
    EXPECT_FALSE(CarPlayVideoSession::shared().channel());
    EXPECT_TRUE(factory.made.isEmpty());
    awaitTask(std::move(refresh));

    // After it: the row was built for the catalog before.
    ASSERT_FALSE(model->isBusy());
    // After the refresh the row belongs to the earlier catalog, so its tap again only completes.
    ASSERT_TRUE(tap(notizie));
    EXPECT_FALSE(CarPlayVideoSession::shared().channel());
    EXPECT_TRUE(factory.made.isEmpty());
    EXPECT_EQ(notizie->completionCount(), 2);
    // Two taps and two completions, with nothing played, show that each refused tap was still
    // finished.
    EXPECT_EQ(notizie->selectionCount(), 2);
}

TEST_F(CarPlayListsTest, TheLoadedChannelPausesResumesAndStartsAgainAfterAFailure)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    connectCar();
    const auto list = openCategory(QStringLiteral("News"), QStringLiteral("Notizie"));
    ASSERT_TRUE(list);
    const auto notizie = row(*list, QStringLiteral("Notizie"));
    CarPlayVideoPlaybackController &playback = CarPlayVideoSession::shared().playback();

    // The first tap makes a player for the channel's URL.
    ASSERT_TRUE(tap(notizie));
    ASSERT_EQ(factory.made.size(), 1);
    EXPECT_EQ(factory.last()->item.url, QUrl(QStringLiteral("http://127.0.0.1:9/live/notizie.m3u8")));
    // The scripted player reports that it is playing. The controller picks this up asynchronously,
    // hence the wait.
    factory.last()->setTimeControlStatus(FakePlayerState::Control::playing);
    ASSERT_TRUE(waitUntil([&] { return playback.isPlaying(); }));

    // Tapping the channel that is playing pauses it instead of starting it again.
    ASSERT_TRUE(tap(notizie));
    EXPECT_EQ(factory.last()->pauseCalls, 1);
    EXPECT_FALSE(playback.isPlaying());
    const int playsBefore = factory.last()->playCalls;
    // Tapping the paused channel resumes the same player: one more play call and still only one
    // player.
    ASSERT_TRUE(tap(notizie));
    EXPECT_EQ(factory.last()->playCalls, playsBefore + 1);
    EXPECT_EQ(factory.made.size(), 1);

    // A failed item makes the controller drop its player and show an alert.
    factory.last()->setItemStatus(FakePlayerState::Status::failed);
    ASSERT_TRUE(waitUntil([&] { return !playback.hasPlayer(); }));
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    // The alert is dismissed through its first action. After that, a tap makes a second player.
    alert()->actions().first().trigger();
    ASSERT_TRUE(tap(notizie));
    EXPECT_EQ(factory.made.size(), 2);
    EXPECT_TRUE(playback.hasPlayer());
}

TEST_F(CarPlayListsTest, APhoneOnlyTapShowsTheResolversTextAndLeavesTheCarVideo)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"},
                    {"Meteo", "News", "http://127.0.0.1:9/live/meteo.mkv"}});
    connectCar();
    const auto list = openCategory(QStringLiteral("News"), QStringLiteral("Notizie"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(tap(row(*list, QStringLiteral("Notizie"))));
    ASSERT_EQ(factory.made.size(), 1);

    // The .mkv channel gets an alert with the resolver's text, while Notizie keeps playing: its
    // item is not removed and no new player is made.
    ASSERT_TRUE(tap(row(*list, QStringLiteral("Meteo"))));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->titleVariants(), QStringList{containerText()});
    EXPECT_EQ(CarPlayVideoSession::shared().channel()->name, QStringLiteral("Notizie"));
    EXPECT_FALSE(factory.last()->itemRemoved);
    EXPECT_EQ(factory.made.size(), 1);

    // A second failure while the alert is up is dropped, and does not come back after it.
    const auto first = alert();
    // A second failure while the alert is up keeps the same alert instead of replacing it.
    ASSERT_TRUE(tap(row(*list, QStringLiteral("Meteo"))));
    EXPECT_EQ(alert(), first);
    first->actions().first().trigger();
    // Waiting 200 ms after the dismissal shows that the dropped failure was not queued to be shown
    // later.
    QTest::qWait(200);
    EXPECT_FALSE(alert());
}

TEST_F(CarPlayListsTest, PageRowsTurnThePageAndStayBusyUntilItIsLoaded)
{
    QList<Entry> entries;
    for (int i = 0; i < 25; ++i)
        entries << Entry{QStringLiteral("Canale %1").arg(i, 2, 10, QLatin1Char('0')), "News",
                         QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(i)};
    importPlaylist(entries);
    carplay::CarCapabilities car;
    // Twelve rows leave 10 for channels and 2 for the page rows.
    car.maximumItemCount = 12;
    connectCar(car);
    const auto list = openCategory(QStringLiteral("News"), QStringLiteral("Canale 00"));
    ASSERT_TRUE(list);
    const QString previous = QStringLiteral("Pagina precedente");
    const QString next = QStringLiteral("Pagina successiva");
    const auto page = [](int from, int to, QStringList navigation) {
        QStringList rows;
        for (int i = from; i <= to; ++i)
            rows << QStringLiteral("Canale %1").arg(i, 2, 10, QLatin1Char('0'));
        return rows + navigation;
    };
    EXPECT_EQ(texts(*list), page(0, 9, {next}));

    const auto forward = row(*list, next);
    // select is called directly instead of tap, so the row can be seen busy before the next page
    // has loaded.
    forward->select();
    EXPECT_TRUE(forward->isBusy());
    ASSERT_TRUE(waitUntil([&] { return forward->completionCount() == 1; }));
    EXPECT_EQ(texts(*list), page(10, 19, {previous, next}));

    ASSERT_TRUE(tap(row(*list, next)));
    // 25 channels: the third page holds 20 to 24 and offers only a way back.
    EXPECT_EQ(texts(*list), page(20, 24, {previous}));
    ASSERT_TRUE(tap(row(*list, previous)));
    EXPECT_EQ(texts(*list), page(10, 19, {previous, next}));
}

TEST_F(CarPlayListsTest, APushTheCarRefusesCompletesTheRowThenAlerts)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    carplay::CarCapabilities car;
    // A depth of 0 means every push is refused, so tapping a category cannot open its channel
    // list.
    car.maximumPushDepth = 0;
    connectCar(car);
    ASSERT_TRUE(waitForRow(tab(1), QStringLiteral("News")));
    const auto news = row(*tab(1), QStringLiteral("News"));
    bool alertWhenCompleted = true;
    QObject context;
    QObject::connect(news.get(), &carplay::ListItem::changed, &context, [&] {
        // Records whether an alert was already up at the moment the row finished its first tap.
        // False means the row completes before the alert appears.
        if (!news->isBusy() && news->completionCount() == 1)
            alertWhenCompleted = alert() != nullptr;
    });
    ASSERT_TRUE(tap(news));
    EXPECT_FALSE(alertWhenCompleted);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->titleVariants(),
              QStringList{QStringLiteral("Impossibile aprire questa schermata. Torna al catalogo e riprova.")});
    // Only the tab bar root remains, since the push was refused.
    EXPECT_EQ(controller().templates().size(), 1);
}

TEST_F(CarPlayListsTest, EveryShownRowOfThePlayingChannelIsMarkedUntilThePhoneTakesOver)
{
    testsupport::TestHttpServer server;
    testsupport::serveMedia(server);
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"},
                    {"Sport", "News", "http://127.0.0.1:9/live/sport.m3u8"},
                    {"Meteo", "News", "http://127.0.0.1:9/live/meteo.mkv"}});
    const auto notizie =
        awaitTask(model->database()->channels(std::nullopt, std::nullopt, QStringLiteral("Notizie"), false, 1, 0));
    awaitTask(model->toggleFavorite(notizie.value(0)));
    connectCar();
    const auto list = openCategory(QStringLiteral("News"), QStringLiteral("Notizie"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitForRow(tab(2), QStringLiteral("Notizie")));
    ASSERT_TRUE(tap(row(*list, QStringLiteral("Notizie"))));

    FakePlayerState &player = *factory.last();
    // The scripted player reports 12.5 seconds played.
    player.length = 0;
    player.time = 12.5;
    player.setTimeControlStatus(FakePlayerState::Control::playing);
    const auto marked = [&](const carplay::ListTemplate &shown, const QString &name) {
        return row(shown, name)->isPlaying();
    };
    // The playing channel is marked both in the category list and in the favourites tab, which
    // holds its own row for it.
    ASSERT_TRUE(waitUntil([&] { return marked(*list, "Notizie") && marked(*tab(2), "Notizie"); }));
    EXPECT_FALSE(marked(*list, "Sport"));
    EXPECT_FALSE(marked(*list, "Meteo"));
    // The playing row's configuration switches to pause, with the elapsed time at timescale 600:
    // 12.5 s is 7500/600. The other car rows start playing from zero, and Meteo stays phone-only.
    const auto expectTimes = [&](double elapsed) {
        for (const auto *shown : {list.get(), tab(2).get()}) {
            const auto configuration = row(*shown, "Notizie")->playbackConfiguration();
            ASSERT_TRUE(configuration);
            EXPECT_EQ(configuration->playbackAction, PlaybackAction::pause);
            EXPECT_EQ(configuration->elapsedTime, MediaTime::fromSeconds(elapsed, 600));
            EXPECT_EQ(configuration->elapsedTime.timescale, 600);
        }
        EXPECT_EQ(row(*list, "Sport")->playbackConfiguration(),
                  (PlaybackConfiguration{PlaybackPresentation::video, PlaybackAction::play,
                                         MediaTime::fromSeconds(0, 600), MediaTime::fromSeconds(0, 600)}));
        EXPECT_EQ(row(*list, "Meteo")->playbackConfiguration()->preferredPresentation, PlaybackPresentation::none);
    };
    expectTimes(12.5);

    // Progress reaches the rows at most once a second.
    QObject context;
    QList<double> refreshed;
    // Records each new elapsed value a row change brings, ignoring changes that repeat the last
    // value.
    QObject::connect(row(*list, "Notizie").get(), &carplay::ListItem::changed, &context, [&] {
        const double seconds = row(*list, "Notizie")->playbackConfiguration()->elapsedTime.seconds();
        if (refreshed.isEmpty() || refreshed.last() != seconds)
            refreshed << seconds;
    });
    QElapsedTimer clock;
    clock.start();
    // About 2.2 s of progress in 0.1 s steps. At most one refresh a second gives between 1 and 3
    // distinct values.
    while (clock.elapsed() < 2200) {
        player.time += 0.1;
        QTest::qWait(100);
    }
    EXPECT_GE(refreshed.size(), 1);
    EXPECT_LE(refreshed.size(), 3);
    player.time = 30;
    // A jump to 30 s still reaches the row, within one refresh period, hence the 3 s wait.
    ASSERT_TRUE(waitUntil(
        [&] { return row(*list, "Notizie")->playbackConfiguration()->elapsedTime == MediaTime::fromSeconds(30, 600); },
        3000));

    // The phone takes playback over: the car stops and its rows lose the mark.
    VLCPlaybackController phone(false, std::make_shared<LibVlcEngine>(QStringList{QStringLiteral("--aout=adummy")}));
    VideoSurface surface;
    surface.resize(320, 240);
    phone.attach(&surface);
    // The phone taking ownership stops the car player. The marks leave the rows asynchronously,
    // and the row's action goes back to play.
    phone.start(testsupport::webURL(server.url(QStringLiteral("/media/film.mp4"))), QStringLiteral("Film"));
    EXPECT_TRUE(PlaybackOwnership::owns(&phone));
    ASSERT_TRUE(waitUntil([&] { return !marked(*list, "Notizie") && !marked(*tab(2), "Notizie"); }));
    EXPECT_EQ(row(*list, "Notizie")->playbackConfiguration()->playbackAction, PlaybackAction::play);

    // Tapping the row again brings the channel back to the car, which stops the phone in turn.
    ASSERT_TRUE(tap(row(*list, "Notizie")));
    // The tap makes a new car player, the second one, and the phone loses ownership.
    EXPECT_EQ(factory.made.size(), 2);
    EXPECT_FALSE(PlaybackOwnership::owns(&phone));
    phone.shutdown();
}

TEST_F(CarPlayListsTest, RemovingThePlaylistOnThePhoneEmptiesEveryCarList)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"},
                    {"Film A", "Cinema", "http://127.0.0.1:9/movie/a.mp4"}});
    connectCar();
    const auto list = openCategory(QStringLiteral("News"), QStringLiteral("Notizie"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(tap(row(*list, QStringLiteral("Notizie"))));
    ASSERT_TRUE(CarPlayVideoSession::shared().playback().hasPlayer());

    QElapsedTimer clock;
    clock.start();
    // By the time removePlaylist returns, the car player and the session's channel are gone
    // (checked on the next lines).
    awaitTask(model->removePlaylist());
    const qint64 removedAt = clock.elapsed();
    EXPECT_FALSE(CarPlayVideoSession::shared().playback().hasPlayer());
    EXPECT_FALSE(CarPlayVideoSession::shared().channel());
    // The pushed channel list is checked along with the three tabs.
    const QList<std::shared_ptr<carplay::ListTemplate>> lists{tab(0), tab(1), tab(2), list};
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(lists.cbegin(), lists.cend(), [](const auto &shown) {
            return shown->itemCount() == 0 && shown->emptyViewTitleVariants().value(0) == kNoPlaylist;
        });
    }));
    // The lists empty no sooner than 140 ms after the removal returns.
    EXPECT_GE(clock.elapsed() - removedAt, 140);
    // All four lists show the same "import a playlist" subtitle.
    for (const auto &shown : lists)
        EXPECT_EQ(
            shown->emptyViewSubtitleVariants(),
            QStringList{QStringLiteral("Apri Tolvarind IPTV sul computer e importa la tua playlist da file o URL.")});
}
