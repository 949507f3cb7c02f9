// An import is one transaction: a process killed at any step of it leaves the store as it was.
// The test runs a real import in a child process (this same executable, asked to run only
// ImportInterruptionChild) that stops when it reaches the step named in its environment, and kills
// it there with SIGKILL.
#include "Core/LibraryDatabase.h"
#include "RawStoreClient.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Phase = LibraryDatabase::ImportPhase;

constexpr auto kStopAtVariable = "TOLVARIND_TEST_IMPORT_STOP_AT";
constexpr auto kStoreVariable = "TOLVARIND_TEST_IMPORT_STORE";
constexpr auto kPlaylistVariable = "TOLVARIND_TEST_IMPORT_PLAYLIST";

const char *nameOf(Phase phase)
{
    switch (phase) {
    case Phase::reading:
        return "reading";
    case Phase::inserting:
        return "inserting";
    case Phase::indexing:
        return "indexing";
    case Phase::committing:
        return "committing";
    case Phase::committed:
        return "committed";
    }
    return "";
}

QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

// Every row of every table, the schema and the row identifiers included, after SQLite's own check.
QStringList everything(const QString &storePath)
{
    RawClient client(storePath);
    return client.rows(QStringLiteral("PRAGMA integrity_check")) + client.everything();
}

QByteArray playlistOf(const QByteArray &prefix, int count)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "#EXTINF:-1 tvg-logo=\"http://h/logo/" + n + ".png\" group-title=\"" + prefix + " " +
            QByteArray::number(i % 50) + "\"," + prefix + " channel " + n + "\nhttp://h/live/" + prefix + "/" + n +
            ".ts\n";
    }
    return text;
}

} // namespace

// The child's half: runs only when the parent below starts it.
TEST(ImportInterruptionChild, ImportsUntilTheNamedStep)
{
    const QByteArray stopAt = qgetenv(kStopAtVariable);
    if (stopAt.isEmpty())
        GTEST_SKIP() << "started by ImportInterruptionTest only";
    LibraryDatabase store(qEnvironmentVariable(kStoreVariable));
    store.setImportPhaseObserver([&](Phase phase) {
        if (stopAt != nameOf(phase))
            return;
        std::printf("reached %s\n", nameOf(phase));
        std::fflush(stdout);
        // The parent kills the process now; should it not, the test fails on the exit status.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(3);
    });
    testsupport::awaitTask(store.importPlaylist(qEnvironmentVariable(kPlaylistVariable), at(2000), std::nullopt));
    std::_Exit(4);
}

TEST(ImportInterruptionTest, AProcessKilledAtAnyStepOfAnImportLeavesThePreviousStore)
{
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("Quovana/library.sqlite"));
    const QString previous = dir.filePath(QStringLiteral("previous.m3u"));
    const QString next = dir.filePath(QStringLiteral("next.m3u"));
    ASSERT_TRUE(testsupport::writeFile(previous, playlistOf("old", 300)));
    // Enough rows that the unfinished transaction has spilled pages into the write-ahead log
    // before the process dies.
    ASSERT_TRUE(testsupport::writeFile(next, playlistOf("new", 40'000)));
    {
        LibraryDatabase store(storePath);
        testsupport::awaitTask(
            store.importPlaylist(previous, at(1000), WebURL::fromString(QStringLiteral("http://h/list.m3u"))));
        const QList<Channel> first =
            testsupport::awaitTask(store.channels(std::nullopt, std::nullopt, QString(), false, 3, 0));
        for (const Channel &channel : first)
            testsupport::awaitTask(store.setFavorite(channel.id, true));
    }
    const QStringList before = everything(storePath);
    ASSERT_EQ(before.first(), QStringLiteral("ok"));

    for (const Phase phase : {Phase::reading, Phase::inserting, Phase::indexing, Phase::committing, Phase::committed}) {
        SCOPED_TRACE(nameOf(phase));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kStopAtVariable), QString::fromLatin1(nameOf(phase)));
        environment.insert(QString::fromLatin1(kStoreVariable), storePath);
        environment.insert(QString::fromLatin1(kPlaylistVariable), next);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ImportInterruptionChild.*")});
        ASSERT_TRUE(child.waitForStarted(10'000));

        const QByteArray marker = QByteArray("reached ") + nameOf(phase);
        QByteArray output;
        const QDeadlineTimer deadline(120'000);
        while (!output.contains(marker) && !deadline.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
            output += child.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains(marker)) << output.toStdString() << child.readAllStandardError().toStdString();
        const qint64 uncommitted = QFileInfo(storePath + QStringLiteral("-wal")).size();
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10'000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        if (phase != Phase::committed) {
            if (phase == Phase::indexing || phase == Phase::committing) {
                EXPECT_GT(uncommitted, 1 << 20) << "the rows had not reached the log yet";
            }
            EXPECT_EQ(everything(storePath), before);
            continue;
        }
        // Past the commit the new catalog is the store's, whole, and the favourites are kept.
        LibraryDatabase store(storePath);
        const LibrarySnapshot now = testsupport::awaitTask(store.snapshot());
        EXPECT_EQ(now.channelCount, 40'000);
        EXPECT_EQ(now.importedAt, at(2000));
        EXPECT_EQ(now.categories.size(), 50);
        EXPECT_EQ(everything(storePath).first(), QStringLiteral("ok"));
    }
}
