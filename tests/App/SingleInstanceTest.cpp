// One program per catalog store: the first run keeps the store and listens, owner-only; a later run
// hands its command line and working folder over and ends; a holder that never answers is said so;
// a lock left by a program that died is taken over. And what a command line's playlist is.
#include "App/SingleInstance.h"

#include "App/TolvarindIPTVApp.h"
#include "support/TestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using Claim = SingleInstance::Claim;
using namespace std::chrono_literals;

TEST(SingleInstanceTest, TheFirstRunKeepsTheStoreAndALaterOneHandsItsCommandLineOver)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    SingleInstance first(store.path());
    ASSERT_EQ(first.claim({}, QStringLiteral("/")), Claim::running);
    EXPECT_EQ(testsupport::permissionsOf(first.socketPath()) & 077, 0u) << "open to its owner only";
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // A later run waits for the answer without an event loop, as its own process would: it runs on
    // a thread of its own while this one answers.
    const QStringList arguments{QStringLiteral("--car-display"), QStringLiteral("lists/evening list.m3u")};
    QFuture<Claim> later = QtConcurrent::run([&] {
        SingleInstance second(store.path());
        return second.claim(arguments, QStringLiteral("/home/someone"));
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later.isFinished(); }, 15'000));
    EXPECT_EQ(later.result(), Claim::handedOver);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
    EXPECT_EQ(received.at(0).at(1).toString(), QStringLiteral("/home/someone"));

    // Another store is another program.
    QTemporaryDir otherStore;
    SingleInstance elsewhere(otherStore.path());
    EXPECT_EQ(elsewhere.claim({}, QStringLiteral("/")), Claim::running);
    EXPECT_NE(elsewhere.socketPath(), first.socketPath());
}

TEST(SingleInstanceTest, AHolderThatNeverAnswersIsSaidSoAndADeadOnesLockIsTakenOver)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const QString lockPath = QDir(store.path()).filePath(QStringLiteral("tolvarind.lock"));
    {
        // A live holder (this process) that listens nowhere.
        QLockFile held(lockPath);
        ASSERT_TRUE(held.tryLock(0));
        SingleInstance later(store.path());
        EXPECT_EQ(later.claim({}, QStringLiteral("/"), 400ms), Claim::unreachable);
    }

    // A lock whose program ended without taking it away: the file Qt writes, with a dead process in it.
    QByteArray lockText;
    {
        QLockFile made(lockPath);
        ASSERT_TRUE(made.tryLock(0));
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        lockText = file.readAll();
    }
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted(10'000));
    const qint64 deadProcess = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(10'000));
    lockText = QByteArray::number(deadProcess) + lockText.mid(lockText.indexOf('\n'));
    ASSERT_TRUE(testsupport::writeFile(lockPath, lockText));
    SingleInstance next(store.path());
    EXPECT_EQ(next.claim({}, QStringLiteral("/"), 2s), Claim::running);
}

TEST(SingleInstanceTest, ACommandLinesPlaylistIsAReadableFileOrAWebAddress)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("lists")));
    const QString file = root.filePath(QStringLiteral("lists/evening list.m3u"));
    ASSERT_TRUE(testsupport::writeFile(file, "#EXTM3U\n"));
    using Playlist = std::variant<QUrl, QString>;
    const struct
    {
        const char *argument;
        std::optional<Playlist> expected;
    } cases[] = {
        {"lists/evening list.m3u", Playlist(QUrl::fromLocalFile(file))},
        {"file://FILE", Playlist(QUrl::fromLocalFile(file))},
        {"FILE", Playlist(QUrl::fromLocalFile(file))},
        {"https://example.com/get.php?u=1&p=2", Playlist(QStringLiteral("https://example.com/get.php?u=1&p=2"))},
        {"HTTP://EXAMPLE.COM/list.m3u", Playlist(QStringLiteral("HTTP://EXAMPLE.COM/list.m3u"))},
        {"lists/missing.m3u", std::nullopt},
        {"lists", std::nullopt},
        {"ftp://example.com/list.m3u", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString argument = QString::fromUtf8(c.argument)
                                     .replace(QStringLiteral("file://FILE"), QUrl::fromLocalFile(file).toString())
                                     .replace(QStringLiteral("FILE"), file);
        SCOPED_TRACE(argument.toStdString());
        EXPECT_EQ(TolvarindIPTVApp::playlistArgument(argument, folder.path()), c.expected);
    }
}
