/*
 * Drives LibraryModel against a local HTTP test server and a store kept under a temporary root
 * folder. Each test builds the model over that root and runs start, refresh, importFile,
 * toggleFavorite, refreshIfNeeded and startOver to completion with awaitTask. It then checks the
 * final state and the exact order of signals that Publications records. SetUp registers the
 * playlist routes the tests share. seedStore writes a store through LibraryDatabase before any
 * model opens it, so the catalog's age and source address can be chosen. TearDown puts back the
 * download timeouts, because one test shortens them for the whole process.
 */
#include "Library/LibraryModel.h"

#include "Core/LibraryDatabase.h"
#include "Core/LibraryError.h"
#include "Core/StoreRecovery.h"
#include "Localization/L10n.h"
#include "Platform/Storage/DataFolder.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "Platform/Web/URLCache.h"
#include "Services/PlaylistDownload.h"
#include "support/AwaitTask.h"
#include "support/PermissionChecks.h"
#include "support/StoreWriteLock.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "support/UnusableStores.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::permissionsOf;
using testsupport::TestHttpServer;
using testsupport::webURL;
using namespace std::chrono_literals;

namespace {

// Italian source texts of the model's messages. Error texts are compared after L10n::tr, while the
// two notices are compared as written, both as published events and as model->notice().
const QString kStoreFailure =
    QStringLiteral("Non riesco ad aprire l’archivio locale. Verifica lo spazio disponibile e riapri l’app.");
const QString kDownloadFailure = QStringLiteral("Download non riuscito. Controlla la connessione e la disponibilità "
                                                "del server. Il catalogo salvato rimane disponibile.");
const QString kImportFailure = QStringLiteral("La playlist non è stata importata. Controlla che sia un file M3U "
                                              "valido e che ci sia spazio libero. Il catalogo precedente è stato "
                                              "conservato.");
const QString kInvalidURL = QStringLiteral("Inserisci un indirizzo completo che inizi con http:// o https://.");
const QString kRefreshNotice =
    QStringLiteral("Catalogo aggiornato. Il prossimo controllo automatico sarà tra 15 giorni.");
const QString kFileNotice = QStringLiteral("File importato. Puoi impostare un URL per gli aggiornamenti.");
// The %@ is filled with StoreRecovery::displayPath of the set-aside file, through L10n::tr in the
// two fresh-start tests.
const QString kStartedOver = QStringLiteral("Il vecchio archivio è stato messo da parte in %@. Il catalogo ora è "
                                            "vuoto: importa di nuovo la tua playlist.");

// Files left in the platform temporary folder. Tests expect none after any refresh, successful or
// failed, which shows each download is deleted.
QStringList temporaryFiles()
{
    return testsupport::filesIn(platform::TemporaryFolder::path());
}

// Every publication of the model, in order, as "field" or "field=value" for the flags and keys.
class Publications
{
public:
    // Using m_context as the connection context ties every connection to this object's lifetime. A
    // Publications built inside a loop body therefore records only that case's events. Errors are
    // recorded without their text, notices with it.
    explicit Publications(LibraryModel &model)
    {
        QObject::connect(&model, &LibraryModel::snapshotChanged, &m_context, [this] { events << "snapshot"; });
        QObject::connect(&model, &LibraryModel::isBusyChanged, &m_context,
                         [this](bool busy) { events << (busy ? "isBusy=true" : "isBusy=false"); });
        QObject::connect(&model, &LibraryModel::activityChanged, &m_context,
                         [this](const QString &activity) { events << "activity=" + activity; });
        QObject::connect(
            &model, &LibraryModel::errorMessageChanged, &m_context,
            [this](const std::optional<QString> &message) { events << (message ? "error" : "error=none"); });
        QObject::connect(
            &model, &LibraryModel::noticeChanged, &m_context,
            [this](const std::optional<QString> &notice) { events << (notice ? "notice=" + *notice : "notice=none"); });
        QObject::connect(&model, &LibraryModel::sourceURLChanged, &m_context, [this] { events << "sourceURL"; });
        QObject::connect(&model, &LibraryModel::revisionChanged, &m_context, [this] { events << "revision"; });
        QObject::connect(&model, &LibraryModel::favoriteChangeChanged, &m_context,
                         [this] { events << "favoriteChange"; });
        QObject::connect(&model, &LibraryModel::storeProblemChanged, &m_context, [this] { events << "storeProblem"; });
    }

    // Appended to directly by the lambdas. Tests read it and clear it between phases.
    QStringList events;

private:
    // Declared after events, so it is destroyed first, which removes the connections before the
    // list they append to goes away.
    QObject m_context;
};

class LibraryModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test writes under root, so nothing can run if the temporary folder was not
        // created.
        ASSERT_TRUE(root.isValid());
        // These routes give 3 channels at /list.m3u and 5 at /other.m3u, a 404 at /missing.m3u,
        // and plain text that does not parse as a playlist at /not-a-playlist.m3u.
        server.route("/list.m3u", HttpResponse::text(testsupport::numberedPlaylist("Alpha", 3), "audio/x-mpegurl"));
        server.route("/other.m3u", HttpResponse::text(testsupport::numberedPlaylist("Beta", 5), "audio/x-mpegurl"));
        server.route("/missing.m3u", HttpResponse::withStatus(404));
        server.route("/not-a-playlist.m3u", HttpResponse::text("hello, this is not a playlist\n"));
    }

    // std::nullopt restores the default timeouts. Without this, the 300 ms limits set in
    // AFailedRefreshKeepsTheCatalogAndSaysWhy would leak into later tests.
    void TearDown() override { PlaylistDownload::setTimeoutsForTesting(std::nullopt); }

    QString storePath() const
    {
        // The same file the model opens for this root, so seeding, damaging and lock tests act on
        // the model's own store.
        return QDir(platform::DataFolder::location(root.path())).filePath(LibraryModel::kStoreFileName);
    }

    QString writeFile(const QString &name, const QByteArray &contents) const
    {
        const QString path = root.filePath(name);
        testsupport::writeFile(path, contents);
        return path;
    }

    // A store holding the "Seed" playlist, imported `daysAgo` days ago from `source`.
    void seedStore(double daysAgo, const std::optional<WebURL> &source)
    {
        // The data folder must exist before LibraryDatabase creates the file in it.
        platform::DataFolder::prepare(root.path());
        LibraryDatabase database(storePath());
        // Negative seconds move the import time back, for example 15 days becomes -1,296,000 s and
        // half a day becomes -43,200 s.
        const auto importedAt = QDateTime::currentDateTimeUtc().addSecs(qint64(-daysAgo * 86'400));
        // The seed holds 2 channels. Passing std::nullopt as source records a store with no saved
        // address.
        awaitTask(database.importPlaylist(writeFile("seed.m3u", testsupport::numberedPlaylist("Seed", 2)), importedAt,
                                          source));
    }

    std::unique_ptr<LibraryModel> startedModel()
    {
        auto model = std::make_unique<LibraryModel>(root.path());
        // Awaiting start makes the catalog loaded, and any due refresh finished, before the test
        // asserts anything.
        awaitTask(model->start());
        return model;
    }

    int requestsFor(const QByteArray &path) const
    {
        int count = 0;
        // Counts every request logged for one path since the server started or since the last
        // clearRequests.
        for (const auto &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    QTemporaryDir root;
    TestHttpServer server;
};

} // namespace

// Two start calls made before either is awaited, plus one after, must yield one load: a single
// busy cycle and one snapshot. The seed is 1 day old, so there is no download and revision stays
// 0.
TEST_F(LibraryModelTest, ConcurrentStartCallersShareOneLoad)
{
    seedStore(1, webURL(server.url("/list.m3u")));
    LibraryModel model(root.path());
    Publications publications(model);

    // Both tasks exist before either is awaited, so the second caller arrives while the first load
    // is still pending.
    QCoro::Task<void> window = model.start();
    QCoro::Task<void> car = model.start();
    awaitTask(std::move(car));
    awaitTask(std::move(window));
    // A start after the load has finished adds no events, as the expected list shows.
    awaitTask(model.start());

    EXPECT_EQ(publications.events,
              (QStringList{"isBusy=true", "activity=Apro il catalogo…", "snapshot", "sourceURL", "isBusy=false"}));
    EXPECT_EQ(model.snapshot().channelCount, 2);
    EXPECT_EQ(model.sourceURL(), webURL(server.url("/list.m3u")));
    EXPECT_EQ(model.revision(), 0);
    EXPECT_EQ(requestsFor("/list.m3u"), 0);
}

TEST_F(LibraryModelTest, AFreshInstallationPublishesTheEmptyCatalogAndEmptiesTheLogoCache)
{
    // A tiny PNG logo is cached first, so the test can show that a start on a fresh installation
    // empties the shared cache in memory and on disk.
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    logo.save(&buffer, "PNG");
    server.route("/logo.png", HttpResponse::text(png, "image/png"));
    platform::URLCache &cache = platform::URLCache::shared();
    // This logo fetch is the single request expected at the end. Any further request would mean a
    // refresh happened.
    ASSERT_FALSE(awaitTask(cache.image(webURL(server.url("/logo.png")))).isNull());
    ASSERT_GT(cache.memoryCount(), 0);

    LibraryModel model(root.path());
    // The store is opened in the constructor, so database exists and no error is set even before
    // start.
    EXPECT_FALSE(model.errorMessage());
    ASSERT_NE(model.database(), nullptr);
    awaitTask(model.start());

    EXPECT_EQ(model.snapshot().channelCount, 0);
    EXPECT_FALSE(model.snapshot().importedAt);
    EXPECT_FALSE(model.sourceURL());
    EXPECT_EQ(model.revision(), 0);
    EXPECT_FALSE(model.isBusy());
    EXPECT_FALSE(model.errorMessage());
    // The last activity text stays published after busy has ended.
    EXPECT_EQ(model.activity(), "Apro il catalogo…");
    EXPECT_EQ(cache.memoryCount(), 0);
    EXPECT_EQ(cache.diskCacheSize(), 0);
    EXPECT_EQ(server.requests().size(), 1); // the logo only: no refresh

    const QString folder = platform::DataFolder::location(root.path());
    // The data folder is a fixed subfolder of root, created owner-only: 0700 for the folder and
    // 0600 for the store file.
    EXPECT_EQ(folder, root.filePath("Quovana"));
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(storePath()), 0600u);
}

// Fifteen days is the boundary: 15 and 40 days refresh, while 14 days and half a day do not. A
// refresh replaces the 2 seeded channels with the 3 from /list.m3u, sets revision 1 and publishes
// the notice.
TEST_F(LibraryModelTest, ACatalogFifteenDaysOldIsDownloadedAgainAtStartUp)
{
    struct Case
    {
        double daysAgo;
        bool refreshed;
    };
    for (const Case c : {Case{15, true}, Case{14, false}, Case{40, true}, Case{0.5, false}}) {
        SCOPED_TRACE(c.daysAgo);
        // Each case starts with no data folder and an empty request log, so stores and counts do
        // not carry over between cases.
        QDir(platform::DataFolder::location(root.path())).removeRecursively();
        server.clearRequests();
        seedStore(c.daysAgo, webURL(server.url("/list.m3u")));

        const auto model = startedModel();
        EXPECT_EQ(requestsFor("/list.m3u"), c.refreshed ? 1 : 0);
        EXPECT_EQ(model->snapshot().channelCount, c.refreshed ? 3 : 2);
        EXPECT_EQ(model->revision(), c.refreshed ? 1 : 0);
        EXPECT_EQ(model->notice(), c.refreshed ? std::optional(kRefreshNotice) : std::nullopt);
        EXPECT_FALSE(model->isBusy());

        // Becoming active again: the catalog is fresh now, or still fresh.
        awaitTask(model->refreshIfNeeded());
        EXPECT_EQ(requestsFor("/list.m3u"), c.refreshed ? 1 : 0);
    }
}

TEST_F(LibraryModelTest, ARefreshPublishesInOrderAndDeletesTheDownload)
{
    const auto model = startedModel();
    Publications publications(model.operator*());

    // The address is padded with spaces, wrapped in angle brackets and followed by a newline. The
    // saved sourceURL is expected to be the bare address, so the model strips these.
    awaitTask(model->refresh("  <" + server.url("/other.m3u").toString() + ">\n"));

    // Error and notice are cleared before busy is set. Activity moves from downloading to
    // updating, then snapshot, sourceURL and revision are published before the notice and the end
    // of busy.
    EXPECT_EQ(publications.events,
              (QStringList{"error=none", "notice=none", "isBusy=true", "activity=Scarico la playlist…",
                           "activity=Aggiorno canali e categorie…", "snapshot", "sourceURL", "revision",
                           "notice=" + kRefreshNotice, "isBusy=false"}));
    EXPECT_EQ(model->snapshot().channelCount, 5);
    ASSERT_TRUE(model->snapshot().importedAt);
    // importedAt must be the moment of this refresh, within a minute, not the time of any earlier
    // import.
    EXPECT_LT(model->snapshot().importedAt->secsTo(QDateTime::currentDateTimeUtc()), 60);
    EXPECT_EQ(model->sourceURL(), webURL(server.url("/other.m3u")));
    EXPECT_EQ(model->revision(), 1);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(temporaryFiles().isEmpty());

    // A reload without a new address takes the saved one.
    awaitTask(model->refresh(std::nullopt));
    EXPECT_EQ(requestsFor("/other.m3u"), 2);
    EXPECT_EQ(model->revision(), 2);
}

TEST_F(LibraryModelTest, AFailedRefreshKeepsTheCatalogAndSaysWhy)
{
    const auto model = startedModel();
    // A first successful refresh sets revision 1 and the baseline that every failure case below
    // must leave untouched.
    awaitTask(model->refresh(server.url("/list.m3u").toString()));
    ASSERT_EQ(model->revision(), 1);
    const LibrarySnapshot before = model->snapshot();
    const auto sourceBefore = model->sourceURL();

    // The target of the "refused" case, built by testsupport rather than served by the test
    // server.
    const QString refused = testsupport::refusingURL("/list.m3u").toString();
    auto silent = HttpResponse::text(testsupport::numberedPlaylist("Late", 1));
    // The headers are held for 3 s, far beyond the shortened limits set below, so this case times
    // out.
    silent.headerDelay = 3s;
    server.route("/silent.m3u", silent);
    auto stalled = HttpResponse::text(testsupport::numberedPlaylist("Stalled", 100));
    // This response sends 200 bytes and then waits on a hold that is never released, so the
    // transfer stops partway.
    stalled.stallAfter = 200;
    stalled.hold = std::make_shared<testsupport::HttpHold>(); // never released
    server.route("/stalled.m3u", stalled);
    // Shortened limits make the delayed and stalled responses fail within the test. TearDown
    // restores the defaults.
    PlaylistDownload::setTimeoutsForTesting(PlaylistDownload::Timeouts{300ms, 10s, 500ms, 1024});

    struct Case
    {
        const char *name;
        QString source;
        QString message;
        bool setsBusy;
    };
    // Network and parse failures go through busy. Text that is not a usable http or https address,
    // whether empty or containing a space, is rejected before busy is set and before any request.
    // The 404 message carries the status through %ld.
    const Case cases[] = {
        {"404", server.url("/missing.m3u").toString(),
         L10n::tr("Il server ha risposto con errore HTTP %ld. Controlla l’indirizzo e l’accesso alla playlist.", 404),
         true},
        {"refused", refused, L10n::tr(kDownloadFailure), true},
        {"time-out", server.url("/silent.m3u").toString(), L10n::tr(kDownloadFailure), true},
        {"stalled", server.url("/stalled.m3u").toString(),
         L10n::tr("Il server ha smesso di inviare la playlist o la invia troppo lentamente. Riprova più tardi. Il "
                  "catalogo salvato rimane disponibile."),
         true},
        {"not a playlist", server.url("/not-a-playlist.m3u").toString(), L10n::tr(kImportFailure), true},
        {"empty text", "", L10n::tr(kInvalidURL), false},
        {"inner space", "https://example.com/a list.m3u", L10n::tr(kInvalidURL), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder per case, so the busy check looks only at this case's events.
        Publications publications(*model);
        awaitTask(model->refresh(c.source));
        EXPECT_EQ(model->errorMessage(), c.message);
        EXPECT_EQ(publications.events.contains("isBusy=true"), c.setsBusy);
        EXPECT_FALSE(model->isBusy());
        EXPECT_FALSE(model->notice());
        EXPECT_EQ(model->snapshot().channelCount, before.channelCount);
        EXPECT_EQ(model->snapshot().importedAt, before.importedAt);
        EXPECT_EQ(model->sourceURL(), sourceBefore);
        EXPECT_EQ(model->revision(), 1);
        // Any files left behind are printed on failure, to show which download was not deleted.
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
        // The stored catalog is read back too, showing the failure rolled nothing into the store
        // and not merely into the published snapshot.
        EXPECT_EQ(awaitTask(model->database()->snapshot()).channelCount, before.channelCount);
    }
}

TEST_F(LibraryModelTest, AReloadWithoutAnyAddressAsksForOne)
{
    const auto model = startedModel();
    Publications publications(*model);
    // On a fresh store there is no saved address: error and notice are cleared, the
    // invalid-address error is set, busy is never raised and no request is sent.
    awaitTask(model->refresh(std::nullopt));
    EXPECT_EQ(model->errorMessage(), L10n::tr(kInvalidURL));
    EXPECT_EQ(publications.events, (QStringList{"error=none", "notice=none", "error"}));
    EXPECT_TRUE(server.requests().isEmpty());
}

// After a URL refresh, a file import clears the address in both the model and the store. The
// picked file is left in place, unlike downloads, and its name contains a space.
TEST_F(LibraryModelTest, AFileImportForgetsTheAddressAndKeepsThePickedFile)
{
    const auto model = startedModel();
    awaitTask(model->refresh(server.url("/list.m3u").toString()));
    ASSERT_TRUE(model->sourceURL());

    const QString picked = writeFile("picked list.m3u", testsupport::numberedPlaylist("Picked", 4));
    Publications publications(*model);
    awaitTask(model->importFile(QUrl::fromLocalFile(picked)));

    EXPECT_EQ(publications.events,
              (QStringList{"error=none", "notice=none", "isBusy=true", "activity=Importo il file M3U…", "snapshot",
                           "sourceURL", "revision", "notice=" + kFileNotice, "isBusy=false"}));
    EXPECT_EQ(model->snapshot().channelCount, 4);
    EXPECT_FALSE(model->sourceURL());
    EXPECT_EQ(model->revision(), 2);
    EXPECT_TRUE(QFile::exists(picked));
    EXPECT_FALSE(awaitTask(model->database()->playlistSource()));

    // A file that does not parse keeps 4 channels and revision 2, sets the import error, clears
    // busy and is not deleted.
    const QString broken = writeFile("broken.m3u", "not a playlist\n");
    awaitTask(model->importFile(QUrl::fromLocalFile(broken)));
    EXPECT_EQ(model->errorMessage(), L10n::tr(kImportFailure));
    EXPECT_EQ(model->snapshot().channelCount, 4);
    EXPECT_EQ(model->revision(), 2);
    EXPECT_FALSE(model->isBusy());
    EXPECT_TRUE(QFile::exists(broken));
}

TEST_F(LibraryModelTest, OperationsStartedWhileBusyReturnAtOnce)
{
    const auto model = startedModel();
    awaitTask(model->refresh(server.url("/list.m3u").toString()));
    // Fetched before the slow refresh, so a channel is at hand to toggle while the model is busy.
    const QList<Channel> channels =
        awaitTask(model->database()->channels(std::nullopt, std::nullopt, QString(), false, 10, 0));
    ASSERT_FALSE(channels.isEmpty());

    auto slow = HttpResponse::text(testsupport::numberedPlaylist("Slow", 6));
    // A 500 ms header delay keeps the first refresh in flight while the other operations are
    // started.
    slow.headerDelay = 500ms;
    server.route("/slow.m3u", slow);
    Publications publications(*model);
    QCoro::Task<void> running = model->refresh(server.url("/slow.m3u").toString());
    // Busy is already true when refresh returns its task, before any await has run.
    ASSERT_TRUE(model->isBusy());
    const int published = int(publications.events.size());

    QCoro::Task<void> second = model->refresh(server.url("/other.m3u").toString());
    QCoro::Task<void> picked =
        model->importFile(QUrl::fromLocalFile(writeFile("p.m3u", testsupport::numberedPlaylist("P", 1))));
    QCoro::Task<void> favourite = model->toggleFavorite(channels.front());
    QCoro::Task<void> reload = model->refreshIfNeeded();
    // A task that is ready at once means the call returned without waiting. The unchanged event
    // count shows nothing was published.
    EXPECT_TRUE(second.isReady());
    EXPECT_TRUE(picked.isReady());
    EXPECT_TRUE(favourite.isReady());
    EXPECT_TRUE(reload.isReady());
    EXPECT_EQ(publications.events.size(), published);

    awaitTask(std::move(running));
    EXPECT_EQ(model->snapshot().channelCount, 6);
    // Revision 2 counts the setup refresh and the slow one. The refused refresh did not reach
    // /other.m3u, and the favourites query below is empty.
    EXPECT_EQ(model->revision(), 2);
    EXPECT_EQ(requestsFor("/other.m3u"), 0);
    EXPECT_FALSE(model->favoriteChange());
    EXPECT_TRUE(awaitTask(model->database()->channels(std::nullopt, std::nullopt, QString(), true, 10, 0)).isEmpty());
}

TEST_F(LibraryModelTest, AFavouriteToggleInvertsTheValueItIsGiven)
{
    const auto model = startedModel();
    awaitTask(model->refresh(server.url("/list.m3u").toString()));
    // The first channel of a fresh import is not a favourite, so every toggle of this same value
    // should produce true.
    const Channel channel =
        awaitTask(model->database()->channels(std::nullopt, std::nullopt, QString(), false, 10, 0)).front();
    ASSERT_FALSE(channel.isFavorite);
    Channel expected = channel;
    expected.isFavorite = true;

    // The same unchanged channel value is toggled twice. Both rounds give isFavorite true, showing
    // the model inverts the value it is given and not the one stored.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Publications publications(*model);
        awaitTask(model->toggleFavorite(channel));
        EXPECT_EQ(publications.events, QStringList{"favoriteChange"});
        EXPECT_EQ(model->favoriteChange(), expected);
        EXPECT_FALSE(model->isBusy());
        // Favourite toggles leave the catalog revision at 1.
        EXPECT_EQ(model->revision(), 1);
        const auto favourites =
            awaitTask(model->database()->channels(std::nullopt, std::nullopt, QString(), true, 10, 0));
        ASSERT_EQ(favourites.size(), 1);
        EXPECT_EQ(favourites.front(), expected);
    }

    // A catalog change while the toggle is stored makes its outcome stale: it is stored, not published.
    // Another client's write lock holds the toggle on the store until the import has begun.
    Channel other = awaitTask(model->database()->channels(std::nullopt, std::nullopt, QString(), false, 10, 0)).back();
    ASSERT_NE(other.id, channel.id);
    Publications publications(*model);
    testsupport::StoreWriteLock lock(storePath());
    ASSERT_TRUE(lock.isHeld());
    QCoro::Task<void> toggle = model->toggleFavorite(other);
    QCoro::Task<void> import =
        model->importFile(QUrl::fromLocalFile(writeFile("p.m3u", testsupport::numberedPlaylist("Alpha", 3))));
    // The lock keeps the toggle's write waiting, so the import is started while the toggle is
    // pending.
    ASSERT_FALSE(toggle.isReady());
    // Released from the event loop that awaitTask runs, 100 ms later, after both operations are
    // under way.
    QTimer::singleShot(100ms, [&lock] { lock.release(); });
    awaitTask(std::move(toggle));
    awaitTask(std::move(import));
    EXPECT_FALSE(publications.events.contains("favoriteChange"));
    EXPECT_EQ(model->favoriteChange(), expected);
    // Two favourites, the one from the rounds and the stale one, remain in the store after
    // re-importing the same 3-channel list.
    EXPECT_EQ(awaitTask(model->database()->channels(std::nullopt, std::nullopt, QString(), true, 10, 0)).size(), 2);
}

TEST_F(LibraryModelTest, AStoreThatCannotBeOpenedDoesNoWorkAndEveryImportSaysWhyAgain)
{
    // A file where the data folder should be: the folder cannot be made, whoever runs the test.
    writeFile("Quovana", "in the way");
    LibraryModel model(root.path());
    EXPECT_EQ(model.database(), nullptr);
    EXPECT_EQ(model.storeProblem(), StoreProblem::unavailable);
    EXPECT_EQ(model.errorMessage(), L10n::tr(kStoreFailure));

    // start, refreshIfNeeded, toggleFavorite and startOver do nothing here and publish nothing, as
    // the empty event list checks.
    Publications publications(model);
    awaitTask(model.start());
    awaitTask(model.refreshIfNeeded());
    Channel channel;
    channel.id = QStringLiteral("0");
    awaitTask(model.toggleFavorite(channel));
    awaitTask(model.startOver());
    EXPECT_TRUE(publications.events.isEmpty()) << publications.events.join(", ").toStdString();

    // The error is cleared first, so each refresh or import visibly publishes storeProblem and
    // then the error again.
    model.setErrorMessage(std::nullopt);
    publications.events.clear();
    awaitTask(model.refresh(server.url("/list.m3u").toString()));
    awaitTask(model.refresh(std::nullopt));
    awaitTask(model.importFile(QUrl::fromLocalFile(writeFile("p.m3u", testsupport::numberedPlaylist("P", 1)))));
    // One storeProblem and error pair each for refresh with an address, refresh without one, and
    // importFile. No request is sent and revision stays 0.
    EXPECT_EQ(publications.events,
              (QStringList{"storeProblem", "error", "storeProblem", "error", "storeProblem", "error"}));
    EXPECT_EQ(model.errorMessage(), L10n::tr(kStoreFailure));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(model.revision(), 0);
}

TEST_F(LibraryModelTest, AnUnusableStoreIsOfferedAFreshStartThatKeepsItAsideAndSaysWhere)
{
    using testsupport::UnusableStore;
    // Each kind of unusable file maps to its own StoreProblem, all handled by the same fresh-start
    // path.
    const struct
    {
        UnusableStore kind;
        StoreProblem problem;
    } cases[] = {
        {UnusableStore::garbage, StoreProblem::notADatabase},
        {UnusableStore::folder, StoreProblem::folderInItsPlace},
        {UnusableStore::cutInHalf, StoreProblem::damaged},
        {UnusableStore::otherProgram, StoreProblem::foreign},
    };
    for (const auto &c : cases) {
        const char *name = testsupport::nameOf(c.kind);
        // Wiping root gives each kind a clean data folder holding only the unusable store.
        QDir(root.path()).removeRecursively();
        platform::DataFolder::prepare(root.path());
        testsupport::makeUnusableStore(c.kind, storePath());
        // Kept to prove that neither the start nor the refused import alters the file before
        // startOver.
        const QByteArray unusable = testsupport::readFile(storePath());

        LibraryModel model(root.path());
        Publications publications(model);
        awaitTask(model.start());
        EXPECT_EQ(model.storeProblem(), c.problem) << name;
        // The offer is the message: no error text of its own, nothing busy.
        EXPECT_EQ(model.errorMessage(), std::nullopt) << name;
        EXPECT_FALSE(model.isBusy());

        // An import asked of the unusable store leads back to the offer and changes nothing.
        awaitTask(model.importFile(QUrl::fromLocalFile(writeFile("p.m3u", testsupport::numberedPlaylist("P", 2)))));
        // The import only republishes storeProblem: no busy, no error, and the bytes stay as they
        // were.
        EXPECT_EQ(publications.events, QStringList{"storeProblem"}) << name;
        EXPECT_EQ(testsupport::readFile(storePath()), unusable) << name;

        // startOver moves the store aside under the ".damaged" suffix, opens an empty store and
        // names the new location in errorMessage.
        awaitTask(model.startOver());
        const QString setAside = storePath() + QStringLiteral(".damaged");
        EXPECT_EQ(model.storeProblem(), std::nullopt) << name;
        EXPECT_EQ(model.errorMessage(), L10n::tr(kStartedOver, StoreRecovery::displayPath(setAside))) << name;
        ASSERT_NE(model.database(), nullptr);
        EXPECT_EQ(testsupport::readFile(setAside), unusable) << name;
        // The set-aside item keeps owner-only permissions: 0700 where a folder stood in the
        // store's place, 0600 for a file.
        EXPECT_EQ(permissionsOf(setAside), c.kind == UnusableStore::folder ? 0700u : 0600u) << name;
        EXPECT_EQ(model.snapshot().channelCount, 0);
        EXPECT_FALSE(model.isBusy());

        // The new store accepts imports, and its first import is revision 1.
        awaitTask(model.importFile(QUrl::fromLocalFile(writeFile("p.m3u", testsupport::numberedPlaylist("P", 2)))));
        EXPECT_EQ(model.snapshot().channelCount, 2) << name;
        EXPECT_EQ(model.revision(), 1);
    }
}

TEST_F(LibraryModelTest, AnUnreadableStoreIsNamedOfferedAFreshStartAndLeftAsItWasUntilThen)
{
    seedStore(1, std::nullopt);
    const QByteArray stored = testsupport::readFile(storePath());
    // No permission bits at all, so the store exists but cannot be opened.
    ASSERT_TRUE(QFile::setPermissions(storePath(), QFileDevice::Permissions()));
    std::unique_ptr<LibraryModel> model;
    {
        // Construction and start happen inside the scope of a PermissionChecks object.
        const testsupport::PermissionChecks checks;
        model = std::make_unique<LibraryModel>(root.path());
        awaitTask(model->start());
    }
    EXPECT_EQ(model->database(), nullptr);
    EXPECT_EQ(model->storeProblem(), StoreProblem::unreadable);
    // The offer is the message, as for a damaged file; the folder is not blamed.
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    // Until startOver, the file keeps its zero permissions and stays the only entry in the data
    // folder.
    EXPECT_EQ(permissionsOf(storePath()), 0u);
    EXPECT_EQ(testsupport::filesIn(QFileInfo(storePath()).path()), QStringList{LibraryModel::kStoreFileName});

    awaitTask(model->startOver());
    const QString setAside = storePath() + QStringLiteral(".damaged");
    EXPECT_EQ(model->storeProblem(), std::nullopt);
    EXPECT_EQ(model->errorMessage(), L10n::tr(kStartedOver, StoreRecovery::displayPath(setAside)));
    // Read permission is restored on the set-aside copy only to compare its bytes with the
    // original.
    ASSERT_TRUE(QFile::setPermissions(setAside, QFileDevice::ReadOwner));
    EXPECT_EQ(testsupport::readFile(setAside), stored);
    awaitTask(model->importFile(QUrl::fromLocalFile(writeFile("p.m3u", testsupport::numberedPlaylist("P", 2)))));
    EXPECT_EQ(model->snapshot().channelCount, 2);
}

TEST_F(LibraryModelTest, AStoreFoundDamagedByTheStartUpLoadIsOfferedAFreshStartToo)
{
    seedStore(1, std::nullopt);
    {
        LibraryDatabase database(storePath());
        // 3000 channels make the file large enough that the catalog's pages lie in the overwritten
        // part.
        awaitTask(database.importPlaylist(writeFile("big.m3u", testsupport::numberedPlaylist("Big", 3000)),
                                          QDateTime::currentDateTimeUtc(), std::nullopt));
    }
    // The file's last two thirds overwritten: the header, the schema and the small tables at its start
    // stay readable, so the store opens, and the catalog's pages do not.
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_TRUE(file.seek(size / 3));
    // From size/3 to the end is filled with 0xff. For example, a 300,000-byte file keeps its first
    // 100,000 bytes.
    file.write(QByteArray(int(size - size / 3), '\xff'));
    file.close();

    LibraryModel model(root.path());
    ASSERT_NE(model.database(), nullptr);
    // Kept across startOver so the test can call the old database after it has been replaced.
    LibraryDatabase *damaged = model.database();
    awaitTask(model.start());
    // The damage is found by start's load, not by the constructor, and is reported as damaged with
    // no error text.
    EXPECT_EQ(model.storeProblem(), StoreProblem::damaged);
    EXPECT_EQ(model.errorMessage(), std::nullopt);

    awaitTask(model.startOver());
    EXPECT_EQ(model.storeProblem(), std::nullopt);
    EXPECT_NE(model.database(), nullptr);
    EXPECT_EQ(model.snapshot().channelCount, 0);
    EXPECT_TRUE(QFile::exists(storePath() + QStringLiteral(".damaged")));
    // A list still holding the old store is answered with an error, not a crash.
    EXPECT_THROW(awaitTask(damaged->snapshot()), LibraryError);
}

TEST_F(LibraryModelTest, AReadOnlyDataFolderGetsItsOwnTextAndNoFreshStart)
{
    const QString locked = root.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // Read and execute without write, so the data folder cannot be created inside it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    std::unique_ptr<LibraryModel> model;
    {
        // Only construction runs inside the PermissionChecks scope. Write permission is restored
        // straight after, so QTemporaryDir can remove the folder.
        const testsupport::PermissionChecks checks;
        model = std::make_unique<LibraryModel>(locked);
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The read-only text names the folder through displayPath and differs from the generic store
    // failure.
    const QString text = L10n::tr(QStringLiteral("La cartella dei dati %@ è di sola lettura: il catalogo non può "
                                                 "essere salvato. Rendila scrivibile e riapri l’app."),
                                  StoreRecovery::displayPath(locked));
    EXPECT_EQ(model->database(), nullptr);
    EXPECT_EQ(model->storeProblem(), StoreProblem::readOnly);
    EXPECT_EQ(model->errorMessage(), text);
    EXPECT_NE(text, L10n::tr(kStoreFailure));

    // startOver leaves a read-only problem in place and creates no data folder.
    awaitTask(model->startOver());
    EXPECT_EQ(model->storeProblem(), StoreProblem::readOnly);
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/Quovana")));
}
