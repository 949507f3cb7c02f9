// tolvarind-bench-startup: opens the program's own window on an existing data folder and times what a
// user reopening the app waits for: the catalog tabs drawn, and the first searches after that.
//
//   tolvarind-bench-startup DATA_HOME [QUERY]
//
// DATA_HOME holds Quovana/library.sqlite (make one with tolvarind-bench import). Runs offscreen.
#include "App/AppWindow.h"
#include "App/TolvarindIPTVApp.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Screens/Shell/CatalogTabs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <unistd.h>

#include <cstdio>

namespace {

// Seconds since this process was started by the kernel, to 10 ms: process start, libraries, Qt.
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which sits in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    return now - startTicks / double(sysconf(_SC_CLK_TCK));
}

bool insideCatalogTabs(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (qobject_cast<CatalogTabs *>(o))
            return true;
    }
    return false;
}

class FirstPaint : public QObject
{
public:
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onPaint && insideCatalogTabs(watched)) {
            auto action = std::move(onPaint);
            onPaint = nullptr;
            QTimer::singleShot(0, action);
        }
        return QObject::eventFilter(watched, event);
    }
};

double timedSearch(LibraryDatabase &database, const QString &query)
{
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(database.channels(std::nullopt, std::nullopt, query, false, 80, 0));
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_HOME [QUERY]\n", argv[0]);
        return 2;
    }
    qputenv("XDG_DATA_HOME", argv[1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString query = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("sport");

    QApplication application(argc, argv);
    TolvarindIPTVApp::prepare(application);
    FirstPaint watcher;
    application.installEventFilter(&watcher);
    watcher.onPaint = [&] {
        const double drawn = secondsSinceProcessStart();
        std::printf("catalog tabs drawn: %.0f ms after process start, %.0f ms after main\n", drawn * 1000,
                    sinceMain.nsecsElapsed() / 1e6);
        LibraryDatabase *database = LibraryModel::shared().database();
        if (!database) {
            application.exit(1);
            return;
        }
        std::printf("entries: %lld\n", static_cast<long long>(LibraryModel::shared().snapshot().channelCount));
        // The keys are read ahead once the tabs are up; a second request returns when that read is done.
        QElapsedTimer readAhead;
        readAhead.start();
        QCoro::waitFor(database->prepareSearch());
        std::printf("search keys ready: %.0f ms after the tabs\n", readAhead.nsecsElapsed() / 1e6);
        std::printf("first search \"%s\": %.1f ms\n", qPrintable(query), timedSearch(*database, query));
        QTimer::singleShot(1000, &application, [&application, database, query] {
            std::printf("search \"%s\" one second later: %.1f ms\n", qPrintable(query + u'x'),
                        timedSearch(*database, query + u'x'));
            application.quit();
        });
    };
    TolvarindIPTVApp::openWindow();
    return application.exec();
}
