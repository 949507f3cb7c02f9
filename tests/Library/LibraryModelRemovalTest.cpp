// Removing the playlist: playback stops before the wipe, and the outcome is published in a fixed
// order whether the wipe succeeds or fails. Real store files, real libVLC and Qt Multimedia.
#include "CarPlay/CarPlayVideoSession.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Platform/Storage/DataFolder.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "Platform/Web/URLCache.h"
#include "Playback/LibVlcEngine.h"
#include "Playback/PlaybackOwnership.h"
#include "Playback/VLCPlaybackController.h"
#include "Playback/VideoSurface.h"
#include "support/AwaitTask.h"
#include "support/StoreWriteLock.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::waitUntil;
using testsupport::webURL;

namespace {

// The failure text is compared after L10n::tr, while the notice below is compared as written.
const QString kRemovalFailure =
    QStringLiteral("Non riesco a completare la pulizia dell’archivio. Riapri l’app per riprovarla.");
const QString kRemovalNotice =
    QStringLiteral("Playlist, URL e preferiti eliminati. Puoi importare una nuova playlist.");

// Sets up a two-channel catalog (Film served by the loopback media route and News at another
// address), marks Film as a favourite, then records each signal the model emits, with its value,
// into events so the publish order can be compared.
class LibraryModelRemovalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        testsupport::serveMedia(server);
        server.route("/list.m3u",
                     HttpResponse::text("#EXTM3U\n"
                                        "#EXTINF:-1 group-title=\"Films\",Film\n" +
                                            server.url("/media/film.mp4").toString().toUtf8() +
                                            "\n#EXTINF:-1 group-title=\"News\",News\n"
                                            "http://127.0.0.1:9/live/news.ts\n",
                                        "audio/x-mpegurl"));
        model = std::make_unique<LibraryModel>(root.path());
        awaitTask(model->start());
        awaitTask(model->refresh(server.url("/list.m3u").toString()));
        ASSERT_EQ(model->snapshot().channelCount, 2);
        // Film is looked up through its category with limit 10; value(0) yields a default Channel
        // when nothing matches, which the name check then catches.
        film = awaitTask(model->database()->channels(std::nullopt, QStringLiteral("Films"), {}, false, 10, 0)).value(0);
        ASSERT_EQ(film.name, QStringLiteral("Film"));
        awaitTask(model->toggleFavorite(film));
        ASSERT_TRUE(model->favoriteChange());
        // The recorders are connected after setup, so events holds only what the removal itself
        // publishes.
        QObject::connect(model.get(), &LibraryModel::snapshotChanged, [this] { events << "snapshot"; });
        QObject::connect(model.get(), &LibraryModel::sourceURLChanged, [this] { events << "sourceURL"; });
        QObject::connect(model.get(), &LibraryModel::favoriteChangeChanged, [this] { events << "favoriteChange"; });
        QObject::connect(model.get(), &LibraryModel::revisionChanged, [this] { events << "revision"; });
        QObject::connect(model.get(), &LibraryModel::noticeChanged, [this](const std::optional<QString> &notice) {
            events << (notice ? "notice=" + *notice : QStringLiteral("notice=none"));
        });
        QObject::connect(model.get(), &LibraryModel::errorMessageChanged,
                         [this](const std::optional<QString> &message) {
                             events << (message ? "error=" + *message : QStringLiteral("error=none"));
                         });
        QObject::connect(model.get(), &LibraryModel::isBusyChanged,
                         [this](bool busy) { events << (busy ? "isBusy=true" : "isBusy=false"); });
        QObject::connect(model.get(), &LibraryModel::activityChanged,
                         [this](const QString &activity) { events << "activity=" + activity; });
    }

    void TearDown() override
    {
        // Playback ownership and the car session are shared, so anything a test started is stopped
        // here before the next test runs.
        PlaybackOwnership::stopCurrent();
        CarPlayVideoSession::shared().stop();
    }

    QString storePath() const
    {
        return QDir(platform::DataFolder::location(root.path())).filePath(LibraryModel::kStoreFileName);
    }

    // Counts requests for /list.m3u so a test can show that no new fetch was made.
    int playlistRequests() const
    {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.path == "/list.m3u" ? 1 : 0;
        return count;
    }

    QTemporaryDir root;
    testsupport::TestHttpServer server;
    std::unique_ptr<LibraryModel> model;
    Channel film;
    QStringList events;
};

// The first four events every removal emits, whether the wipe succeeds or fails.
const QStringList kStartOfEveryRemoval{"isBusy=true", "activity=Elimino la playlist e i dati salvati…", "error=none",
                                       "notice=none"};

} // namespace

TEST_F(LibraryModelRemovalTest, StopsThePhonePlayerBeforeTheWipeAndPublishesTheEmptyCatalog)
{
    // libVLC with the dummy audio output, so playback can reach Playing without a sound device.
    VLCPlaybackController phone(false, std::make_shared<LibVlcEngine>(QStringList{QStringLiteral("--aout=adummy")}));
    VideoSurface surface;
    surface.resize(320, 240);
    phone.attach(&surface);
    phone.start(film.url, film.name);
    ASSERT_TRUE(waitUntil([&] { return phone.phase().kind() == VLCPlaybackController::Phase::Kind::Playing; },
                          testsupport::kOpenMs));
    const qint64 revision = model->revision();
    // What an earlier run left of a download, credentials and all.
    const QString leftover = QDir(platform::TemporaryFolder::path()).filePath(QStringLiteral("left.m3u"));
    ASSERT_TRUE(testsupport::writeFile(leftover, "#EXTM3U\n"));

    // The task runs until its first suspension; by then it must already be busy and playback must
    // be stopped.
    QCoro::Task<void> removal = model->removePlaylist();
    // The coroutine is now suspended on the wipe: playback must already be over.
    EXPECT_TRUE(model->isBusy());
    EXPECT_FALSE(PlaybackOwnership::owns(&phone));
    EXPECT_NE(phone.phase().kind(), VLCPlaybackController::Phase::Kind::Playing);
    awaitTask(std::move(removal));

    // On success the changed state is published first, then the notice, and isBusy=false last.
    const QStringList published{"snapshot",    "sourceURL", "favoriteChange", "revision", "notice=" + kRemovalNotice,
                                "isBusy=false"};
    EXPECT_EQ(events, kStartOfEveryRemoval + published);
    EXPECT_EQ(model->snapshot().channelCount, 0);
    EXPECT_FALSE(model->snapshot().importedAt);
    EXPECT_TRUE(model->snapshot().categories.isEmpty());
    EXPECT_FALSE(model->sourceURL());
    EXPECT_FALSE(model->favoriteChange());
    EXPECT_EQ(model->revision(), revision + 1);
    EXPECT_EQ(platform::URLCache::shared().memoryCount(), 0);
    EXPECT_FALSE(QFile::exists(leftover));
    // The query with the flag set returns nothing after the wipe; after a failed wipe the same
    // query still returns the one favourited channel.
    EXPECT_TRUE(awaitTask(model->database()->channels(std::nullopt, std::nullopt, {}, true, 10, 0)).isEmpty());

    // Nothing is left to refresh from until a playlist comes from an address again.
    const int requests = playlistRequests();
    // With the address removed, refreshIfNeeded sends no request for the playlist.
    awaitTask(model->refreshIfNeeded());
    EXPECT_EQ(playlistRequests(), requests);
}

TEST_F(LibraryModelRemovalTest, StopsCarVideoBeforeTheWipe)
{
    CarPlayVideoSession &car = CarPlayVideoSession::shared();
    car.play(film);
    ASSERT_EQ(car.channel(), film);
    ASSERT_TRUE(waitUntil([&] { return car.playback().isPlaying(); }, testsupport::kOpenMs));

    // As with the phone player, the car session must have dropped its channel and player before
    // the wipe runs.
    QCoro::Task<void> removal = model->removePlaylist();
    EXPECT_TRUE(model->isBusy());
    EXPECT_FALSE(car.channel());
    EXPECT_FALSE(car.playback().hasPlayer());
    EXPECT_FALSE(car.playback().isPlaybackOwner());
    awaitTask(std::move(removal));
    EXPECT_EQ(model->snapshot().channelCount, 0);
}

TEST_F(LibraryModelRemovalTest, AFailedWipePublishesWhatTheStoreStillHolds)
{
    // Another client holding the write lock makes the wipe's transaction fail once SQLite's busy
    // time-out runs out.
    testsupport::StoreWriteLock lock(storePath());
    ASSERT_TRUE(lock.isHeld());
    const qint64 revision = model->revision();
    const auto source = model->sourceURL();

    awaitTask(model->removePlaylist());
    lock.release();

    // Same order as a success, except that the error takes the notice's place: the store still
    // holds both channels, yet favoriteChange is cleared and revision still grows by one.
    const QStringList published{
        "snapshot", "sourceURL", "favoriteChange", "revision", "error=" + L10n::tr(kRemovalFailure), "isBusy=false"};
    EXPECT_EQ(events, kStartOfEveryRemoval + published);
    EXPECT_EQ(model->snapshot().channelCount, 2);
    EXPECT_EQ(model->sourceURL(), source);
    EXPECT_FALSE(model->favoriteChange());
    EXPECT_EQ(model->revision(), revision + 1);
    EXPECT_EQ(model->errorMessage(), L10n::tr(kRemovalFailure));
    EXPECT_EQ(awaitTask(model->database()->channels(std::nullopt, std::nullopt, {}, true, 10, 0)).size(), 1);
}

TEST_F(LibraryModelRemovalTest, ASecondCallWhileBusyReturnsAtOnce)
{
    // The first removal is left suspended while the second call runs, so the model is still busy.
    QCoro::Task<void> first = model->removePlaylist();
    const QStringList before = events;
    awaitTask(model->removePlaylist());
    // The second call returned without emitting anything, and only one revision event follows, so
    // only the first removal published.
    EXPECT_EQ(events, before);
    awaitTask(std::move(first));
    EXPECT_EQ(model->revision(), 2);
    EXPECT_EQ(events.count(QStringLiteral("revision")), 1);
}
