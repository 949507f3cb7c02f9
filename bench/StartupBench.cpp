// tolvarind-bench-startup: opens the program's own window offscreen and times what a user waits for.
//
//   tolvarind-bench-startup DATA_HOME [QUERY] [--type]
//       Reopening the app on the catalog in DATA_HOME/Quovana/library.sqlite (make one with
//       tolvarind-bench import): the catalog tabs drawn, the category cards with their counts drawn
//       once the start-up load has ended, a search asked of the store as soon as the tabs are
//       there, and another one a second later. With --type the search is typed instead, into the
//       search screen, the instant the tabs are drawn (and another letter a second later): the
//       time from the last keystroke to its results drawn, the screen's pause after typing included.
//   tolvarind-bench-startup --import PLAYLIST DATA_HOME
//       Importing a playlist through the window, as the welcome screen's file import does, into an
//       empty DATA_HOME: time to the tabs drawn, the first search after it, and the peak resident
//       size of the whole program.
#include "App/AppWindow.h"
#include "App/TolvarindIPTVApp.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Screens/Catalog/CategoryGridView.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "Screens/Shell/CatalogTabs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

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

double peakRSSMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

template<typename Widget> bool inside(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (qobject_cast<Widget *>(o))
            return true;
    }
    return false;
}

// Calls its actions once, on the first paint that meets their condition, after the paint.
class PaintWatch : public QObject
{
public:
    struct Wait
    {
        std::function<bool(QObject *)> when;
        std::function<void()> then;
    };
    std::vector<Wait> waits;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (Wait &wait : waits) {
                if (wait.then && wait.when(watched)) {
                    QTimer::singleShot(0, std::exchange(wait.then, nullptr));
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

double timedSearch(LibraryDatabase &database, const QString &query)
{
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(database.channels(std::nullopt, std::nullopt, query, false, 80, 0));
    return double(timer.nsecsElapsed()) / 1e6;
}

bool paintsCategoryCards(QObject *watched)
{
    if (!inside<CategoryGridView>(watched) || LibraryModel::shared().isBusy())
        return false;
    const auto *grid = qobject_cast<CategoryGridView *>(watched->parent());
    return grid && grid->model() && grid->model()->rowCount() > 0;
}

int reopen(QApplication &application, PaintWatch &watch, const QString &query)
{
    watch.waits.push_back(
        {[](QObject *o) { return inside<CatalogTabs>(o); },
         [&] {
             std::printf("catalog tabs drawn: %.0f ms after process start\n", secondsSinceProcessStart() * 1000);
             LibraryDatabase *database = LibraryModel::shared().database();
             if (!database) {
                 application.exit(1);
                 return;
             }
             std::printf("entries: %lld\n", static_cast<long long>(LibraryModel::shared().snapshot().channelCount));
             // As a user typing at once: the search waits for whatever it reads.
             std::printf("first search \"%s\" at once: %.1f ms\n", qPrintable(query), timedSearch(*database, query));
             QTimer::singleShot(1000, &application, [&application, database, query] {
                 std::printf("search \"%s\" one second later: %.1f ms\n", qPrintable(query + u'x'),
                             timedSearch(*database, query + u'x'));
                 std::printf("peak resident size: %.1f MiB\n", peakRSSMiB());
                 application.quit();
             });
         }});
    watch.waits.push_back({paintsCategoryCards, [] {
                               std::printf("category cards with counts drawn, start-up load ended: %.0f ms after "
                                           "process start\n",
                                           secondsSinceProcessStart() * 1000);
                           }});
    TolvarindIPTVApp::openWindow();
    return application.exec();
}

template<typename Widget> Widget *ancestor(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *widget = qobject_cast<Widget *>(o))
            return widget;
    }
    return nullptr;
}

// Key presses as the keyboard sends them, to the widget that has the keyboard.
void type(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
}

int typeAtOnce(QApplication &application, PaintWatch &watch, const QString &query)
{
    QElapsedTimer sinceKeystroke;
    QLineEdit *field = nullptr;
    // The first page of results painted.
    const auto resultsPainted = [](QObject *o) {
        const auto *results = ancestor<ChannelResultsView>(o);
        return results && results->isVisible() && !results->isLoading() && !results->channels().isEmpty() &&
            results->channels().size() <= ChannelResultsView::kPageSize;
    };
    watch.waits.push_back({[](QObject *o) { return inside<CatalogTabs>(o); },
                           [&] {
                               std::printf("catalog tabs drawn: %.0f ms after process start\n",
                                           secondsSinceProcessStart() * 1000);
                               CatalogTabs *tabs = nullptr;
                               for (QWidget *widget : QApplication::allWidgets()) {
                                   if (auto *found = qobject_cast<CatalogTabs *>(widget))
                                       tabs = found;
                               }
                               tabs->selectTab(CatalogTabs::Tab::Search);
                               field = tabs->findChild<QLineEdit *>(QStringLiteral("catalogSearch"));
                               type(field, query);
                               sinceKeystroke.start();
                           }});
    watch.waits.push_back({resultsPainted, [&] {
                               std::printf("\"%s\" typed at once: results drawn %.1f ms after the last keystroke "
                                           "(the screen waits %lld ms after typing)\n",
                                           qPrintable(query), double(sinceKeystroke.nsecsElapsed()) / 1e6,
                                           qint64(ChannelResultsView::kSearchDebounce.count()));
                               QTimer::singleShot(1000, &application, [&] {
                                   type(field, QStringLiteral("x"));
                                   sinceKeystroke.start();
                                   const QString longer = u'|' + query + QStringLiteral("x|");
                                   watch.waits.push_back({[longer](QObject *o) {
                                                              const auto *results = ancestor<ChannelResultsView>(o);
                                                              return results && !results->isLoading() &&
                                                                  results->requestID().contains(longer);
                                                          },
                                                          [&] {
                                                              std::printf("a letter more, a second later: results "
                                                                          "drawn %.1f ms after the keystroke\n",
                                                                          double(sinceKeystroke.nsecsElapsed()) / 1e6);
                                                              std::printf("peak resident size: %.1f MiB\n",
                                                                          peakRSSMiB());
                                                              application.quit();
                                                          }});
                               });
                           }});
    TolvarindIPTVApp::openWindow();
    return application.exec();
}

int importThroughWindow(QApplication &application, PaintWatch &watch, const QString &playlist)
{
    QElapsedTimer sinceImport;
    watch.waits.push_back({[](QObject *o) { return inside<CatalogTabs>(o); },
                           [&] {
                               std::printf("import to tabs drawn: %.2f s\n", double(sinceImport.nsecsElapsed()) / 1e9);
                               std::printf("peak resident size so far: %.1f MiB\n", peakRSSMiB());
                               LibraryDatabase *database = LibraryModel::shared().database();
                               std::printf("first search after it: %.1f ms\n",
                                           timedSearch(*database, QStringLiteral("sport")));
                               // What the window keeps once the import's work is over.
                               QTimer::singleShot(2000, &application, [&application] {
                                   std::printf("peak resident size of the whole run: %.1f MiB\n", peakRSSMiB());
                                   application.quit();
                               });
                           }});
    TolvarindIPTVApp::openWindow();
    QTimer::singleShot(500, &application, [&] {
        std::printf("before the import: %.1f MiB peak resident size\n", peakRSSMiB());
        sinceImport.start();
        LibraryModel::shared().importFile(QUrl::fromLocalFile(playlist));
    });
    return application.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const bool import = argc == 4 && QByteArray(argv[1]) == "--import";
    const bool typed = argc == 4 && QByteArray(argv[3]) == "--type";
    if (argc < 2 || (QByteArray(argv[1]) == "--import" && !import) || (argc == 4 && !import && !typed)) {
        std::fprintf(stderr, "usage: %s DATA_HOME [QUERY] [--type]\n       %s --import PLAYLIST DATA_HOME\n", argv[0],
                     argv[0]);
        return 2;
    }
    qputenv("XDG_DATA_HOME", import ? argv[3] : argv[1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    TolvarindIPTVApp::prepare(application);
    PaintWatch watch;
    application.installEventFilter(&watch);
    if (import)
        return importThroughWindow(application, watch, QString::fromLocal8Bit(argv[2]));
    if (typed)
        return typeAtOnce(application, watch, QString::fromLocal8Bit(argv[2]));
    return reopen(application, watch, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("sport"));
}
