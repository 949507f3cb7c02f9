// Downloads and imports as the user follows them on a real store and the loopback server: progress
// that moves, a cancel at any point that leaves the store exactly as it was and nothing on disk, the
// summary of what was kept and left out, and which imports replace the user's playlist.
#include "Library/LibraryModel.h"

#include "Core/LibraryDatabase.h"
#include "Core/M3UParser.h"
#include "Core/SQLiteStatement.h"
#include "Platform/Storage/DataFolder.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::waitUntil;
using testsupport::webURL;
using namespace std::chrono_literals;

namespace {

const QString kDownloading = QStringLiteral("Scarico la playlist…");
const QString kImporting = QStringLiteral("Aggiorno canali e categorie…");

// Lists whatever is in the program's private temporary folder; a cancel must leave it empty, so a
// partial download or copy left behind shows up here.
QStringList temporaryFiles()
{
    return testsupport::filesIn(platform::TemporaryFolder::path());
}

// Each test gets a fresh root folder, a loopback server that serves a 40-entry playlist at
// /seed.m3u, and a LibraryModel on that root whose start() has been awaited before any refresh or
// import runs.
class LibraryModelImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_server.route("/seed.m3u", HttpResponse::text(testsupport::numberedPlaylist("Seed", 40), "audio/x-mpegurl"));
        m_model = std::make_unique<LibraryModel>(m_root.path());
        awaitTask(m_model->start());
    }

    QString storePath() const
    {
        // Builds the store path the same way the model places it: the DataFolder location under
        // the test's root plus LibraryModel::kStoreFileName.
        return QDir(platform::DataFolder::location(m_root.path())).filePath(LibraryModel::kStoreFileName);
    }

    QString writeFile(const QString &name, const QByteArray &contents) const
    {
        // Files go inside m_root so they go away with the fixture; a failed write is reported as a
        // failure but does not stop the test.
        const QString path = m_root.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, contents));
        return path;
    }

    // A catalog from an address with two favourites: what a cancelled import must leave alone.
    void seed()
    {
        // Seeding from an address makes sourceURL set, so later cases can check that a cancel
        // keeps it; the first two channels (limit 2, offset 0) are then toggled once each to
        // become favourites.
        awaitTask(m_model->refresh(m_server.url(QStringLiteral("/seed.m3u")).toString()));
        ASSERT_EQ(m_model->snapshot().channelCount, 40);
        for (const Channel &channel :
             awaitTask(m_model->database()->channels(std::nullopt, std::nullopt, QString(), false, 2, 0)))
            awaitTask(m_model->toggleFavorite(channel));
        ASSERT_EQ(awaitTask(m_model->database()->favoriteCount()), 2);
    }

    // Every row of the catalog, the favourites and the metadata, read by a client of its own.
    QStringList storeContents() const
    {
        // Opens the store read-only on a connection of its own, apart from the model's, so the
        // comparison sees what is committed in the file rather than what the model holds.
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(storePath()).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        const SQLiteConnection connection(raw);
        QStringList rows;
        // Each query has a fixed ORDER BY so two reads of unchanged tables give equal lists; the
        // rowid is included so rows deleted and inserted again with the same values still compare
        // different.
        for (const char *sql : {"SELECT rowid, * FROM channels ORDER BY rowid", "SELECT * FROM favorites ORDER BY id",
                                "SELECT * FROM metadata ORDER BY key"}) {
            SQLiteStatement statement(connection.get(), sql);
            while (statement.nextRow()) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
                    columns << (statement.isNull(i) ? QStringLiteral("NULL") : statement.string(i));
                rows << columns.join(u'|');
            }
        }
        return rows;
    }

    QTemporaryDir m_root;
    testsupport::TestHttpServer m_server;
    std::unique_ptr<LibraryModel> m_model;
};

} // namespace

TEST_F(LibraryModelImportTest, ProgressMovesWhileASlowPlaylistIsDownloadedAndImported)
{
    const QByteArray body = testsupport::numberedPlaylist("Slow", 40'000);
    auto slow = HttpResponse::text(body, "audio/x-mpegurl");
    // 64 KiB chunks with a 15 ms pause each spread the body over many reads, so several download
    // progress signals arrive before the import starts.
    slow.chunkSize = 64 * 1024;
    slow.chunkDelay = 15ms;
    m_server.route("/slow.m3u", slow);

    // Each progress signal is stored with the activity text at that moment, so the pairing of step
    // and text can be checked afterwards.
    QList<std::pair<QString, LibraryProgress>> seen;
    QObject::connect(m_model.get(), &LibraryModel::progressChanged, m_model.get(),
                     [&](const LibraryProgress &progress) {
                         seen.append({m_model->activity(), progress});
                     });
    awaitTask(m_model->refresh(m_server.url(QStringLiteral("/slow.m3u")).toString()));
    ASSERT_EQ(m_model->snapshot().channelCount, 40'000);

    QList<LibraryProgress> downloading;
    QList<LibraryProgress> importing;
    // Values whose step is neither download nor import, such as the final reset to an empty
    // progress, are skipped.
    for (const auto &[activity, progress] : std::as_const(seen)) {
        if (progress.step == LibraryProgress::Step::download) {
            EXPECT_EQ(activity, kDownloading);
            downloading << progress;
        } else if (progress.step == LibraryProgress::Step::import) {
            EXPECT_EQ(activity, kImporting);
            importing << progress;
        }
    }
    // Bytes received of the announced length, more each time.
    ASSERT_GE(downloading.size(), 5);
    // Every download value must report the body size as total, and completed must grow strictly,
    // so two equal values in a row fail.
    for (qsizetype i = 0; i < downloading.size(); ++i) {
        EXPECT_EQ(downloading[i].total, body.size());
        EXPECT_LE(downloading[i].completed, body.size());
        if (i > 0) {
            EXPECT_GT(downloading[i].completed, downloading[i - 1].completed);
        }
    }
    // Then the share of the downloaded file read, and the entries read.
    ASSERT_GE(importing.size(), 2);
    // Values are compared with the one before, so the first import value serves only as a
    // baseline; entries may stand still between two updates while the bytes read must grow.
    for (qsizetype i = 1; i < importing.size(); ++i) {
        EXPECT_EQ(importing[i].total, body.size());
        EXPECT_GT(importing[i].completed, importing[i - 1].completed);
        EXPECT_GE(importing[i].entries, importing[i - 1].entries);
    }
    EXPECT_GT(importing.last().entries, 0);
    // Once done, nothing to tell.
    EXPECT_EQ(m_model->progress(), LibraryProgress{});
    EXPECT_FALSE(m_model->isCancellable());
}

TEST_F(LibraryModelImportTest, ACancelAtAnyPointLeavesTheStoreAsItWasAndNothingOnDisk)
{
    // Everything a cancel must leave alone is captured once here and compared after each case.
    ASSERT_NO_FATAL_FAILURE(seed());
    const QStringList before = storeContents();
    const LibrarySnapshot snapshot = m_model->snapshot();
    const std::optional<WebURL> source = m_model->sourceURL();
    const qint64 revision = m_model->revision();

    // 200,000 entries make the import last long enough to be caught while reading; the same bytes
    // serve both as the picked file and as /large.m3u.
    const QByteArray large = testsupport::numberedPlaylist("Large", 200'000);
    const QString largeFile = writeFile(QStringLiteral("large.m3u"), large);
    m_server.route("/large.m3u", HttpResponse::text(large, "audio/x-mpegurl"));
    // Routes /held.m3u to send only the first share of the body and then stall until released,
    // returning the hold and that byte offset; with percent 10 the stall comes after size * 10 /
    // 100 bytes, in integer division.
    const auto held = [&](int percent) {
        auto hold = std::make_shared<testsupport::HttpHold>();
        auto response = HttpResponse::text(large, "audio/x-mpegurl");
        response.stallAfter = large.size() * percent / 100;
        response.hold = hold;
        m_server.route("/held.m3u", response);
        return std::pair{hold, *response.stallAfter};
    };

    const struct
    {
        const char *name;
        int heldAtPercent; // 0: not held
        bool fromFile;
    } cases[] = {
        {"downloading, at 10 %", 10, false},
        {"downloading, at 60 %", 60, false},
        {"storing a downloaded playlist", 0, false},
        {"storing a picked file", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<testsupport::HttpHold> hold;
        qint64 holdAt = 0;
        // Only the download cases get a hold; the two storing cases run unheld so the model
        // reaches its import step.
        if (c.heldAtPercent > 0)
            std::tie(hold, holdAt) = held(c.heldAtPercent);
        QCoro::Task<void> running = c.fromFile
            ? m_model->importFile(QUrl::fromLocalFile(largeFile))
            : m_model->refresh(
                  m_server.url(hold ? QStringLiteral("/held.m3u") : QStringLiteral("/large.m3u")).toString());
        // The model must report the work as cancellable as soon as the call returns, before the
        // test waits for anything.
        ASSERT_TRUE(m_model->isCancellable());
        if (hold) {
            // The bar stands exactly where the body stopped.
            ASSERT_TRUE(
                waitUntil([&] { return hold->isReached() && m_model->progress().completed == holdAt; }, 20'000));
            EXPECT_EQ(m_model->activity(), kDownloading);
            EXPECT_EQ(m_model->progress().step, LibraryProgress::Step::download);
            EXPECT_EQ(m_model->progress().total, large.size());
        } else {
            // Waiting for at least one entry read, and then checking fewer bytes read than the
            // total, makes the cancel land during the import rather than after it.
            ASSERT_TRUE(waitUntil([&] { return m_model->progress().entries > 0; }, 20'000));
            EXPECT_EQ(m_model->progress().step, LibraryProgress::Step::import);
            EXPECT_EQ(m_model->progress().total, large.size());
            EXPECT_LT(m_model->progress().completed, large.size()) << "caught while reading";
        }
        // isCancellable turns false at once; the task is then awaited so every check below sees
        // the finished outcome.
        m_model->cancel();
        EXPECT_FALSE(m_model->isCancellable());
        awaitTask(std::move(running));
        // The stalled response is released only after the model has given up on it, so the
        // server's connection can end.
        if (hold)
            hold->release();

        EXPECT_FALSE(m_model->isBusy());
        EXPECT_EQ(m_model->errorMessage(), std::nullopt) << "a cancel is no error";
        EXPECT_EQ(m_model->notice(), QString::fromUtf8(LibraryModel::kCancelledNotice));
        EXPECT_EQ(m_model->revision(), revision);
        EXPECT_EQ(m_model->snapshot().channelCount, snapshot.channelCount);
        EXPECT_EQ(m_model->snapshot().importedAt, snapshot.importedAt);
        EXPECT_EQ(m_model->snapshot().categories, snapshot.categories);
        EXPECT_EQ(m_model->sourceURL(), source);
        EXPECT_EQ(m_model->importSummary(), std::nullopt);
        EXPECT_EQ(m_model->progress(), LibraryProgress{});
        EXPECT_EQ(storeContents(), before);
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(u' ').toStdString();
    }
    EXPECT_TRUE(QFile::exists(largeFile)) << "a picked file is never deleted";
    // What was kept still works: the next import goes through.
    awaitTask(m_model->refresh(std::nullopt));
    // Revision grows by exactly one here, so none of the cancelled attempts moved it.
    EXPECT_EQ(m_model->revision(), revision + 1);
}

TEST_F(LibraryModelImportTest, QuittingDuringAnImportStopsItAndKeepsTheCatalog)
{
    ASSERT_NO_FATAL_FAILURE(seed());
    const QStringList before = storeContents();
    const QString largeFile = writeFile(QStringLiteral("large.m3u"), testsupport::numberedPlaylist("Large", 200'000));

    QCoro::Task<void> running = m_model->importFile(QUrl::fromLocalFile(largeFile));
    // closeStore is called while the file import is reading entries, not before or after it.
    ASSERT_TRUE(waitUntil([&] { return m_model->progress().entries > 0; }, 20'000));
    m_model->closeStore();
    awaitTask(std::move(running));

    EXPECT_EQ(m_model->errorMessage(), std::nullopt);
    // After the close, no write-ahead log file is left beside the store.
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral("-wal"))) << "closed, the log moved into the file";
    EXPECT_EQ(storeContents(), before) << "the import was stopped, not finished before the store closed";
}

TEST_F(LibraryModelImportTest, TheSummaryCountsWhatTheReaderCountsAndGoesWhenOtherWorkStarts)
{
    QByteArray bytes = "#EXTM3U\n";
    // Addresses repeat by i % 202: i = 0 and i = 202 both give /live/0.ts, so 394 entries carry
    // 202 distinct addresses, and the 202 distinct ids the test expects show that repeated
    // addresses share an id.
    for (int i = 0; i < 394; ++i)
        bytes += QStringLiteral("#EXTINF:-1 group-title=\"G%1\",E%2\nhttp://h/live/%3.ts\n")
                     .arg(i % 9)
                     .arg(i)
                     .arg(i % 202)
                     .toUtf8();
    // Three entries without a usable address: one with a non-web scheme, one with no host, and a
    // last #EXTINF with no address line after it.
    bytes += "#EXTINF:-1,Not the web\nrtsp://h/1\n#EXTINF:-1,No host\nhttps://\n#EXTINF:-1,Unmet\n";
    const QString path = writeFile(QStringLiteral("repeats.m3u"), bytes);

    QSet<QString> identifiers;
    // The parser run on its own gives the reference: stored is the distinct ids, repeats are
    // entries minus those ids, and the third count comes from withoutAddress.
    const M3UParser::ReadCounts read =
        M3UParser::parse(path, [&](const Channel &channel) { identifiers.insert(channel.id); });
    awaitTask(m_model->importFile(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(m_model->importSummary());
    EXPECT_EQ(*m_model->importSummary(),
              (ImportCounts{identifiers.size(), read.entries - identifiers.size(), read.withoutAddress}));
    // With these bytes that is 202 stored, 394 − 202 = 192 repeats and 3 without address.
    EXPECT_EQ(*m_model->importSummary(), (ImportCounts{202, 192, 3}));
    EXPECT_EQ(m_model->importSummary()->stored, m_model->snapshot().channelCount);

    // Removing the playlist counts as other work, so the summary is cleared.
    awaitTask(m_model->removePlaylist());
    EXPECT_EQ(m_model->importSummary(), std::nullopt);
}

TEST_F(LibraryModelImportTest, AnImportReplacesThePlaylistUnlessItIsTheSavedAddressAgain)
{
    const std::optional<WebURL> saved = webURL(m_server.url(QStringLiteral("/seed.m3u")));
    const std::optional<WebURL> other = webURL(m_server.url(QStringLiteral("/other.m3u")));
    // Nothing yet: nothing to replace.
    EXPECT_FALSE(m_model->wouldReplacePlaylist(std::nullopt));
    EXPECT_FALSE(m_model->wouldReplacePlaylist(other));

    ASSERT_NO_FATAL_FAILURE(seed());
    // Importing a file drops the saved address, so a file import always counts as replacing a
    // catalog that came from an address.
    EXPECT_TRUE(m_model->wouldReplacePlaylist(std::nullopt)) << "a file takes the address away";
    EXPECT_TRUE(m_model->wouldReplacePlaylist(other));
    EXPECT_FALSE(m_model->wouldReplacePlaylist(saved)) << "the saved address, loaded again";

    // Once a file has been imported no address is saved, so even the earlier address now replaces.
    awaitTask(m_model->importFile(
        QUrl::fromLocalFile(writeFile(QStringLiteral("list.m3u"), testsupport::numberedPlaylist("File", 3)))));
    EXPECT_TRUE(m_model->wouldReplacePlaylist(std::nullopt));
    EXPECT_TRUE(m_model->wouldReplacePlaylist(saved));
}
