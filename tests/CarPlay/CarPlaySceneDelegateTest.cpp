// The car scene: what a connecting car is shown, how the scene follows the catalog, the language
// and the car player, and what a disconnection leaves behind. Real store, scripted car player.
#include "CarPlay/CarSceneFixture.h"
#include "CarPlay/FakePlatformPlayer.h"

#include "CarPlay/CarPlayStreamResolver.h"
#include "Core/LibraryDatabase.h"
#include "Platform/Storage/DataFolder.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace carfixture;
using testsupport::awaitTask;
using testsupport::waitUntil;

namespace {

// The three root screens' titles in their source language; tests compare them directly and also
// pass them to L10n::string to get the translated form.
const QString kTV = QStringLiteral("TV");
const QString kCategories = QStringLiteral("Categorie");
const QString kFavourites = QStringLiteral("Preferiti");

// Two channels in the same group, so the categories tab ends up with a single News row.
const QList<Entry> kNews{
    {"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"},
    {"Meteo", "News", "http://127.0.0.1:9/live/meteo.mkv"},
};

// A series channel the car session refuses to play: playing it sets the session's error to the
// unsupported-container text, which gives a car player failure without any real player.
Channel phoneOnlyChannel()
{
    Channel channel;
    channel.name = QStringLiteral("Serie");
    channel.kind = MediaKind::series;
    channel.url = webURL(QStringLiteral("http://127.0.0.1:9/series/a/b/7.mkv"));
    channel.id = channelIdentifier(channel.url);
    return channel;
}

// Built from the resolver's own error type, so the expected alert text follows whatever wording
// the resolver gives that error.
QString containerText()
{
    return CarPlayStreamResolver::ResolutionError(CarPlayStreamResolver::ResolutionError::Kind::unsupportedContainer)
        .errorDescription();
}

using CarPlaySceneDelegateTest = CarSceneTest;

} // namespace

TEST_F(CarPlaySceneDelegateTest, ACarWithoutVideoGetsOneListSayingSoAndNothingElse)
{
    FakePlayerFactory factory;
    // German is selected before the car connects, so the empty-view texts below are checked in a
    // language other than the source one.
    AppLanguage::shared().setSelection(QStringLiteral("de"));
    importPlaylist(kNews);
    CarPlayVideoSession &media = CarPlayVideoSession::shared();
    // The second imported channel is played so that car video is active; the disconnection at the
    // end then has something to stop.
    media.play(awaitTask(model->database()->channels(std::nullopt, std::nullopt, {}, false, 10, 0)).value(1));
    ASSERT_TRUE(media.channel());

    carplay::CarCapabilities car;
    car.supportsVideoPlayback = false;
    carplay::InterfaceController &car0 = connectCar(car);
    const auto root = std::dynamic_pointer_cast<carplay::ListTemplate>(car0.rootTemplate());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->title(), QStringLiteral("Tolvarind IPTV"));
    EXPECT_EQ(root->itemCount(), 0);
    // key() turns the source sentence into its localization key, and the expected text is that
    // key's German string, not the source sentence.
    EXPECT_EQ(root->emptyViewTitleVariants(),
              QStringList{L10n::string(key("Video CarPlay non disponibile"), QStringLiteral("de"))});
    EXPECT_EQ(root->emptyViewSubtitleVariants(),
              QStringList{L10n::string(key("Servono iOS 27 e un’auto che supporti il video in CarPlay."),
                                       QStringLiteral("de"))});
    EXPECT_TRUE(car0.prefersDarkUserInterfaceStyle());
    EXPECT_FALSE(delegate->supportsVideo());
    // Without video the delegate starts no start-up load, so there is nothing running to cancel
    // later.
    EXPECT_EQ(delegate->runningTasks(), 0); // no start-up task

    // Nothing is followed: a catalog change, a car player failure and a language change reach nothing.
    QSignalSpy updates(root.get(), &carplay::ListTemplate::sectionsChanged);
    importPlaylist(kNews);
    media.play(phoneOnlyChannel());
    AppLanguage::shared().setSelection(QStringLiteral("it"));
    // Long enough for any delayed reload to have fired, so a zero count means nothing was
    // subscribed rather than nothing having arrived yet.
    QTest::qWait(400);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(car0.rootTemplate(), root);
    EXPECT_EQ(car0.presentedTemplate(), nullptr);

    // Disconnecting still stops car video.
    scene->disconnectCar();
    // Disconnecting clears channel, error and player even though the car never showed video.
    EXPECT_FALSE(media.channel());
    EXPECT_FALSE(media.errorMessage());
    EXPECT_FALSE(media.playback().hasPlayer());
}

TEST_F(CarPlaySceneDelegateTest, RootScreensAreTabsOrOneListUnderTheCarsLimits)
{
    // Symbol names by screen position, used both as tab images and as the root list's row images.
    const QStringList images{"antenna.radiowaves.left.and.right", "square.grid.2x2", "star.fill"};
    // Each case gives the car's tab and item limits: three or more tabs give a tab bar whatever
    // the item limit (5 tabs with 2 items still do), fewer give one list cut to the item limit,
    // e.g. 2 tabs and 2 items keep only TV and Categorie, and 1 and 1 keep only TV.
    const struct
    {
        int tabs;
        int items;
        QStringList rows; // empty: a tab bar
    } cases[] = {
        {3, 24, {}}, {5, 2, {}}, {2, 24, {kTV, kCategories, kFavourites}}, {2, 2, {kTV, kCategories}}, {1, 1, {kTV}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs, " << c.items << " items");
        carplay::CarCapabilities car;
        car.maximumTabCount = c.tabs;
        car.maximumItemCount = c.items;
        connectCar(car);
        if (c.rows.isEmpty()) {
            ASSERT_TRUE(tabs());
            ASSERT_EQ(tabs()->templates().size(), 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(tab(i)->title(), (QStringList{kTV, kCategories, kFavourites}).at(i));
                // In a tab bar each screen's tab label is its list title.
                EXPECT_EQ(tab(i)->tabTitle(), tab(i)->title());
                EXPECT_EQ(tab(i)->tabImage(), images.at(i));
            }
        } else {
            const auto root = std::dynamic_pointer_cast<carplay::ListTemplate>(controller().rootTemplate());
            ASSERT_TRUE(root);
            EXPECT_EQ(root->title(), QStringLiteral("Tolvarind IPTV"));
            EXPECT_EQ(texts(*root), c.rows);
            for (qsizetype i = 0; i < c.rows.size(); ++i) {
                const auto &item = root->sections().first().items.at(i);
                EXPECT_EQ(item->image(), images.at(i));
                // Root rows are plain navigation rows: no detail line, only a disclosure
                // indicator.
                EXPECT_FALSE(item->detailText());
                EXPECT_EQ(item->accessoryType(), carplay::AccessoryType::disclosureIndicator);
            }
        }
        // Disconnecting between cases makes the next connectCar build its root from scratch under
        // the new limits.
        scene->disconnectCar();
    }
}

TEST_F(CarPlaySceneDelegateTest, TheFallbackListPushesPopsBackOrOnlyCompletes)
{
    importPlaylist(kNews);
    carplay::CarCapabilities car;
    // Two tabs is below the three screens, so the root is the fallback list.
    car.maximumTabCount = 2;
    connectCar(car);
    const auto root = std::dynamic_pointer_cast<carplay::ListTemplate>(controller().rootTemplate());
    ASSERT_TRUE(root);
    const auto tv = row(*root, kTV);

    ASSERT_TRUE(tap(tv));
    ASSERT_EQ(controller().templates().size(), 2);
    const auto tvList = top();
    EXPECT_EQ(tvList->title(), kTV);
    // The pushed list fills asynchronously, so its rows are awaited before tapping.
    ASSERT_TRUE(waitForRow(tvList, QStringLiteral("News")));
    ASSERT_TRUE(tap(row(*tvList, QStringLiteral("News"))));
    EXPECT_EQ(controller().templates().size(), 3);

    // The screen's list is on the stack: back down to it.
    ASSERT_TRUE(tap(tv));
    EXPECT_EQ(controller().templates(), (QList<std::shared_ptr<carplay::Template>>{root, tvList}));
    // And on top: nothing moves, the row only stops being busy.
    ASSERT_TRUE(tap(tv));
    EXPECT_EQ(controller().templates().size(), 2);
    // Every selection of the row was completed, including the one that changed nothing, so the row
    // does not stay busy.
    EXPECT_EQ(tv->completionCount(), tv->selectionCount());
    EXPECT_FALSE(tv->isBusy());
}

namespace {

// A store imported 20 days ago from an address whose server takes 1.5 s to refuse, so the start-up
// load's refresh is still running when the car connects.
class CarPlaySceneStartupTest : public CarSceneTest
{
protected:
    void SetUp() override
    {
        CarSceneTest::SetUp();
        testsupport::HttpResponse slow = testsupport::HttpResponse::withStatus(404);
        slow.headerDelay = std::chrono::milliseconds(1500);
        server.route("/get.php", slow);
        // The fixture's scene, delegate and model are dropped so the store file can be seeded
        // before any model opens it.
        scene.reset();
        delegate.reset();
        model.reset();
        platform::DataFolder::prepare(root.path());
        {
            // Scoped so the seeding store is closed before the model opens the same file.
            LibraryDatabase store(
                QDir(platform::DataFolder::location(root.path())).filePath(LibraryModel::kStoreFileName));
            const QString file = root.filePath(QStringLiteral("seed.m3u"));
            ASSERT_TRUE(testsupport::writeFile(file, playlist(kNews)));
            // The old import date and the slow server address together make the model's start-up
            // load begin a refresh from that server.
            awaitTask(store.importPlaylist(file, QDateTime::currentDateTimeUtc().addDays(-20),
                                           testsupport::webURL(server.url("/get.php?username=a&password=b"))));
        }
        makeModel(false);
        // The start-up task is kept so each test can decide when to await it.
        startup.emplace(model->start());
        connectCar();
        // The car already shows the stored catalog while the refresh is still waiting for the slow
        // server.
        ASSERT_TRUE(waitForRow(tab(1), QStringLiteral("News")));
        // Let the first reload after the summary came out settle.
        QTest::qWait(400);
        ASSERT_TRUE(model->isBusy()) << "the start-up refresh should still be downloading";
    }

    testsupport::TestHttpServer server;
    // Optional because the task only exists after SetUp and is moved out when a test awaits it.
    std::optional<QCoro::Task<void>> startup;
};

} // namespace

TEST_F(CarPlaySceneStartupTest, EveryListReloadsOnceTheStartUpLoadHasEnded)
{
    QList<std::shared_ptr<QSignalSpy>> reloads;
    for (int i = 0; i < 3; ++i)
        reloads << std::make_shared<QSignalSpy>(tab(i).get(), &carplay::ListTemplate::sectionsChanged);
    // While the start-up load runs, the lists are not reloaded.
    EXPECT_EQ(reloads.first()->count(), 0);
    awaitTask(std::move(*startup));
    // The server answers 404, so nothing new is published; the reload below comes only from the
    // start-up load ending.
    EXPECT_TRUE(model->errorMessage()); // the refresh failed: nothing published, only the start-up ended
    for (const auto &spy : std::as_const(reloads))
        EXPECT_TRUE(waitUntil([&] { return spy->count() == 1; }, 2000));
    // The extra wait checks that no second reload follows the first.
    QTest::qWait(300);
    for (const auto &spy : std::as_const(reloads))
        EXPECT_EQ(spy->count(), 1);
}

TEST_F(CarPlaySceneStartupTest, ADisconnectionDuringTheStartUpLoadLeavesTheTemplatesAlone)
{
    QList<std::shared_ptr<carplay::ListTemplate>> lists{tab(0), tab(1), tab(2)};
    QList<std::shared_ptr<QSignalSpy>> updates;
    for (const auto &list : lists)
        updates << std::make_shared<QSignalSpy>(list.get(), &carplay::ListTemplate::sectionsChanged);
    // Disconnecting while the start-up refresh still waits on the server.
    scene->disconnectCar();
    awaitTask(std::move(*startup));
    QTest::qWait(300);
    // Tasks the delegate had running must wind down even though the car is gone.
    EXPECT_TRUE(waitUntil([&] { return delegate->runningTasks() == 0; }, 5000));
    for (const auto &spy : std::as_const(updates))
        EXPECT_EQ(spy->count(), 0);
    // The categories list keeps the content it showed before the disconnection.
    EXPECT_EQ(texts(*lists.at(1)), QStringList{QStringLiteral("News")});
}

TEST_F(CarPlaySceneDelegateTest, TenCatalogChangesFiftyMillisecondsApartReloadEveryListOnce)
{
    QList<Entry> entries;
    for (int i = 0; i < 10; ++i)
        entries << Entry{QStringLiteral("Canale %1").arg(i), "News",
                         QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(i)};
    importPlaylist(entries);
    const QList<Channel> channels =
        awaitTask(model->database()->channels(std::nullopt, std::nullopt, {}, false, 10, 0));
    connectCar();
    ASSERT_TRUE(waitForRow(tab(1), QStringLiteral("News")));
    // The favourites tab must have finished its first load too, or its initial reload would be
    // counted below.
    ASSERT_TRUE(waitUntil([&] { return loaded(*tab(2)); }));
    // Lets reloads from the connection settle before counting.
    QTest::qWait(400);

    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = 0;
    QObject context;
    // Records when the last favourite change arrived, to measure how long each list waited after
    // it.
    QObject::connect(model.get(), &LibraryModel::favoriteChangeChanged, &context,
                     [&] { lastChange = clock.elapsed(); });
    QList<std::shared_ptr<QSignalSpy>> reloads;
    // -1 marks a list that has not reloaded.
    QList<qint64> reloadedAt(3, -1);
    for (int i = 0; i < 3; ++i) {
        reloads << std::make_shared<QSignalSpy>(tab(i).get(), &carplay::ListTemplate::sectionsChanged);
        QObject::connect(tab(i).get(), &carplay::ListTemplate::sectionsChanged, &context,
                         [&, i] { reloadedAt[i] = clock.elapsed(); });
    }
    // Ten toggles 50 ms apart keep restarting the lists' wait, so each list reloads only once,
    // after the changes stop.
    for (const Channel &channel : channels) {
        model->toggleFavorite(channel);
        QTest::qWait(50);
    }
    for (const auto &spy : std::as_const(reloads))
        ASSERT_TRUE(waitUntil([&] { return spy->count() > 0; }, 3000));
    QTest::qWait(300);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reloads.at(i)->count(), 1) << i;
        // The reload comes at least 145 ms after the last change, so the lists wait for a quiet
        // spell rather than reloading on each change.
        EXPECT_GE(reloadedAt.at(i) - lastChange, 145) << i;
    }
    // All ten toggled channels end up in favourites.
    EXPECT_EQ(tab(2)->itemCount(), 10);
}

TEST_F(CarPlaySceneDelegateTest, ALanguageChangeRebuildsTheRootInTheNewLanguage)
{
    importPlaylist({{"Film A", "Cinema", "http://127.0.0.1:9/movie/a.mp4"},
                    {"Film B", "Cinema", "http://127.0.0.1:9/movie/b.mp4"}});
    connectCar();
    ASSERT_TRUE(waitForRow(tab(1), QStringLiteral("Cinema")));
    ASSERT_TRUE(tap(row(*tab(1), QStringLiteral("Cinema"))));
    const auto channelList = top();
    ASSERT_TRUE(waitForRow(channelList, QStringLiteral("Film A")));
    // Watches the channel list that the language change will drop.
    QSignalSpy channelUpdates(channelList.get(), &carplay::ListTemplate::sectionsChanged);
    const auto oldRoot = controller().rootTemplate();

    AppLanguage::shared().setSelection(QStringLiteral("en"));
    // The language change replaces the root rather than retitling the old one.
    ASSERT_TRUE(waitUntil([&] { return controller().rootTemplate() != oldRoot; }, 2000));
    // The open channel list went with the old root.
    EXPECT_EQ(controller().templates().size(), 1);
    const QString en = QStringLiteral("en");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tab(i)->title(), L10n::string((QStringList{kTV, kCategories, kFavourites}).at(i), en));
    // The categories tab starts again from its loading text, in English.
    EXPECT_EQ(tab(1)->emptyViewTitleVariants().value(0), L10n::string(key("Apro il catalogo…"), en));
    ASSERT_TRUE(waitForRow(tab(1), QStringLiteral("Cinema")));
    // Row details are rebuilt in the new language, e.g. the group's kind and count read "Movies ·
    // Items: 2".
    EXPECT_EQ(row(*tab(1), QStringLiteral("Cinema"))->detailText(), QStringLiteral("Movies · Items: 2"));

    // The dropped list no longer follows the catalog.
    importPlaylist({{"Film C", "Cinema", "http://127.0.0.1:9/movie/c.mp4"}});
    ASSERT_TRUE(waitUntil(
        [&] {
            return row(*tab(1), QStringLiteral("Cinema")) &&
                row(*tab(1), QStringLiteral("Cinema"))->detailText() == QStringLiteral("Movies · Items: 1");
        },
        3000));
    // The dropped channel list received no update from that change.
    EXPECT_EQ(channelUpdates.count(), 0);
}

TEST_F(CarPlaySceneDelegateTest, AnErrorAlreadyPendingWhenTheCarConnectsIsShownOnce)
{
    // The error is set before any car is connected.
    CarPlayVideoSession::shared().play(phoneOnlyChannel());
    ASSERT_EQ(CarPlayVideoSession::shared().errorMessage(), containerText());
    connectCar();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->titleVariants(), QStringList{containerText()});
    ASSERT_EQ(alert()->actions().size(), 1);
    EXPECT_EQ(alert()->actions().first().title(), QStringLiteral("OK"));
    // The alert's only action is a cancel-styled OK.
    EXPECT_EQ(alert()->actions().first().style(), carplay::AlertAction::Style::cancel);

    alert()->actions().first().trigger();
    EXPECT_FALSE(alert());
    // Neither the reload after subscribing nor the start-up task shows it again.
    QTest::qWait(400);
    EXPECT_FALSE(alert());
}

TEST_F(CarPlaySceneDelegateTest, DisconnectionStopsCarVideoAndDropsLoadsStillRunning)
{
    FakePlayerFactory factory;
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"},
                    {"Sport", "Sport", "http://127.0.0.1:9/live/sport.m3u8"}});
    connectCar();
    ASSERT_TRUE(waitForRow(tab(1), QStringLiteral("News")));
    ASSERT_TRUE(tap(row(*tab(1), QStringLiteral("News"))));
    ASSERT_TRUE(waitForRow(top(), QStringLiteral("Notizie")));
    ASSERT_TRUE(tap(row(*top(), QStringLiteral("Notizie"))));
    ASSERT_TRUE(factory.last());
    // The fake player reports playing, which the playback controller must pick up.
    factory.last()->setTimeControlStatus(FakePlayerState::Control::playing);
    CarPlayVideoPlaybackController &playback = CarPlayVideoSession::shared().playback();
    ASSERT_TRUE(waitUntil([&] { return playback.isPlaying(); }));

    // Another category opened just before the car goes: its list is pushed, its load not yet run.
    controller().popTemplate(true);
    const auto sport = row(*tab(1), QStringLiteral("Sport"));
    // Selecting pushes the Sport list at once; its load is still to run when the car disconnects.
    sport->select();
    const auto late = top();
    ASSERT_NE(late, tab(1));
    QSignalSpy lateUpdates(late.get(), &carplay::ListTemplate::sectionsChanged);
    scene->disconnectCar();

    EXPECT_FALSE(CarPlayVideoSession::shared().channel());
    // Disconnecting removes the item from the car's player.
    EXPECT_TRUE(factory.last()->itemRemoved);
    expectIdleAndRestored(playback);
    ASSERT_TRUE(waitUntil([&] { return delegate->runningTasks() == 0; }, 5000));
    // The Sport list's load was dropped: the list never got sections.
    EXPECT_EQ(lateUpdates.count(), 0);
    // The Sport row's selection still completes once, so it does not stay busy.
    EXPECT_TRUE(waitUntil([&] { return sport->completionCount() == 1; }, 2000));
    EXPECT_FALSE(delegate->supportsVideo());
}

TEST_F(CarPlaySceneDelegateTest, CarVideoPlaysOnWhenAnotherOutputGoesWhileTheCarsAudioRemains)
{
    using Port = platform::AudioSession::PortType;
    using Reason = platform::AudioSession::RouteChangeReason;
    FakePlayerFactory factory;
    importPlaylist(kNews);
    const Channel notizie =
        awaitTask(model->database()->channels(std::nullopt, std::nullopt, QStringLiteral("Notizie"), false, 1, 0))
            .value(0);
    CarPlayVideoPlaybackController &playback = CarPlayVideoSession::shared().playback();
    auto &audio = platform::AudioSession::shared();
    // Runs the same route change once with a car connected and once without, comparing the
    // outcome.
    for (const bool carConnected : {true, false}) {
        SCOPED_TRACE(carConnected ? "car connected" : "no car");
        if (carConnected)
            connectCar();
        CarPlayVideoSession::shared().play(notizie);
        factory.last()->setTimeControlStatus(FakePlayerState::Control::playing);
        ASSERT_TRUE(waitUntil([&] { return playback.isPlaying(); }));
        // Headphones plugged in, then pulled out again.
        QList<Port> outputs = audio.currentOutputs();
        // Headphones added to the current outputs, then removed, leaving the outputs as before.
        audio.postRouteChangeForTesting(Reason::NewDeviceAvailable, outputs + QList<Port>{Port::Headphones});
        audio.postRouteChangeForTesting(Reason::OldDeviceUnavailable, outputs);
        EXPECT_EQ(audio.currentOutputs().contains(Port::CarAudio), carConnected);
        // Losing the headphones leaves video playing only when the car's audio is still an output.
        EXPECT_EQ(playback.isPlaying(), carConnected);
        // Both rounds disconnect and stop, so the second round starts with no car and no playing
        // channel.
        scene->disconnectCar();
        CarPlayVideoSession::shared().stop();
    }
}
