// Every test executable starts here: a QApplication on the offscreen platform, and private
// settings, data, cache and runtime folders so nothing outside a temporary folder is touched.
#include "Look/AccessibleScrollArea.h"
#include "Screens/Player/PlayerScreen.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A test's own child process (started with this environment) makes its folders inside its
    // parent's, and every temporary file or folder a test makes lands there too: what a child killed
    // on purpose leaves behind goes when the parent ends.
    const QString parentHome = qEnvironmentVariable("TOLVARIND_TEST_HOME");
    QTemporaryDir home((parentHome.isEmpty() ? QDir::tempPath() : parentHome) +
                       QStringLiteral("/tolvarind-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    qputenv("TOLVARIND_TEST_HOME", home.path().toLocal8Bit());
    const QString temporary = home.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    qputenv("TMPDIR", temporary.toLocal8Bit());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quovana"));
    QCoreApplication::setApplicationName(QStringLiteral("TolvarindIPTV"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLVARIND_VERSION));

    // As in the program: a channel list's row opens the player screen.
    PlayerScreen::openFromChannelLists();
    AccessibleScrollArea::install();

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // A coroutine still waiting on a timer when the last test ends (a list's typing pause, a player's
    // seek polling) frees its frame only once it resumes and finds its object gone; let it, so that
    // LeakSanitizer sees what the program really keeps.
    QEventLoop settle;
    QTimer::singleShot(600, &settle, &QEventLoop::quit);
    settle.exec();
#endif
    return result;
}
