// A refresh whose download finds the disk full says so, and keeps the catalog. The disk is made full
// for real in a child process (this same executable, asked to run only DiskFullChild): with a file
// size limit, and, where the system lets the test mount one, on a small memory file system of its own.
#include "Library/LibraryModel.h"

#include "Localization/L10n.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr auto kLimitVariable = "TOLVARIND_TEST_DISK_FULL";
constexpr qint64 kRoomBytes = 1 << 20;

const QString kDiskFull = QStringLiteral("Lo spazio su disco è esaurito: la playlist non è stata importata. Libera "
                                         "spazio e riprova. Il catalogo precedente è stato conservato.");

// Whether this process may make a mount namespace of its own and mount a memory file system in it.
bool privateMountAllowed()
{
    QTemporaryDir probe;
    return probe.isValid() &&
        QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                           QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=64k"), QStringLiteral("tmpfs"), probe.path()}) == 0;
}

} // namespace

// The child's half: runs only when the parent below starts it.
TEST(DiskFullChild, RefreshesOntoAFullDisk)
{
    const QByteArray limit = qgetenv(kLimitVariable);
    if (limit.isEmpty())
        GTEST_SKIP() << "started by LibraryModelDiskFullTest only";
    testsupport::TestHttpServer server;
    server.route("/small.m3u", testsupport::HttpResponse::text(testsupport::numberedPlaylist("Small", 20)));
    // Several times the room there is.
    server.route("/large.m3u", testsupport::HttpResponse::text(testsupport::numberedPlaylist("Large", 60'000)));
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    LibraryModel model(root.path());
    testsupport::awaitTask(model.start());
    testsupport::awaitTask(model.refresh(server.url("/small.m3u").toString()));
    ASSERT_EQ(model.snapshot().channelCount, 20);

    if (limit == "file size") {
        // A write past the limit fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{rlim_t(kRoomBytes), rlim_t(kRoomBytes)};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &size), 0);
    }
    testsupport::awaitTask(model.refresh(server.url("/large.m3u").toString()));
    EXPECT_EQ(model.errorMessage(), L10n::tr(kDiskFull));
    EXPECT_EQ(model.snapshot().channelCount, 20);
    EXPECT_TRUE(testsupport::filesIn(platform::TemporaryFolder::path()).isEmpty());
}

TEST(LibraryModelDiskFullTest, ADownloadOntoAFullDiskSaysTheDiskIsFull)
{
    const struct
    {
        const char *name;
        bool ownFileSystem;
    } cases[] = {
        {"file size", false},
        {"full file system", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kLimitVariable), QString::fromLatin1(c.name));
        // The child makes its own folders, its data and its downloads among them, inside this one.
        environment.insert(QStringLiteral("TOLVARIND_TEST_HOME"), home.path());
        const QStringList testArguments = {QStringLiteral("--gtest_filter=DiskFullChild.*")};
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        if (c.ownFileSystem && !privateMountAllowed()) {
            // An unprivileged container: the file size limit stands alone.
            std::printf("[   NOTE   ] no private mount allowed here: the full file system is not tried\n");
            continue;
        }
        if (c.ownFileSystem) {
            // A mount of its own that nobody else sees and that goes with the child.
            child.start(
                QStringLiteral("unshare"),
                QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                            QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$0\" && exec \"$@\"").arg(kRoomBytes),
                            home.path(), QCoreApplication::applicationFilePath()} +
                    testArguments);
        } else {
            child.start(QCoreApplication::applicationFilePath(), testArguments);
        }
        ASSERT_TRUE(child.waitForStarted(10'000));
        ASSERT_TRUE(child.waitForFinished(240'000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}
