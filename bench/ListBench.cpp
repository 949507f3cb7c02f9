// tolvarind-bench-list: the channel list over a large store, offscreen. Measures the first page
// (from the list being shown to its rows painted), the time of one viewport repaint once 5,000
// rows have been loaded by scrolling, and how memory grows with the rows while the row controls
// stay the same few. Logos are answered by a loopback server standing in as the HTTP proxy, so
// the tiles draw real images and nothing leaves the machine.
//
//   tolvarind-bench import FILE ROOT/Quovana     (the store the list reads)
//   tolvarind-bench-list ROOT [--rows 5000] [--repaints 300] [--runs 15] [--no-logos] [--trace]
//
// --no-logos points the proxy at a refusing port, so every logo fails at once; --trace prints the
// phases of each first page (shown, page asked, page in, painted).
#include "PrivateFolders.h"

#include "Library/LibraryModel.h"
#include "Look/Theme.h"
#include "Screens/ChannelResults/ChannelResultsList.h"
#include "Screens/ChannelResults/ChannelResultsView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkProxy>
#include <QPainter>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTask>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Benchmarks the channel list screen offscreen against an existing store. main parses the options,
// points the application's HTTP proxy at a LogoProxy, opens the store and times first pages
// through firstPages for all channels, one kind and category, and a search. It then scrolls one
// ChannelResultsView until the row target or the list's end, sampling heap, resident memory and
// widget counts before and after, and times viewport repaints at rest and while scrolling. Every
// view gets kListSize, so figures from different runs stay comparable.
constexpr QSize kListSize{480, 900};

// Every request, whatever its address, gets the same 256-pixel PNG: a proxy that answers itself.
class LogoProxy : public QObject
{
public:
    LogoProxy()
    {
        // The logo is drawn and encoded into m_png before the server thread starts, so the socket
        // handlers only ever read a finished buffer.
        QImage image(256, 256, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 50, 60));
        painter.drawEllipse(image.rect().adjusted(8, 8, -8, -8));
        painter.end();
        QBuffer buffer(&m_png);
        image.save(&buffer, "PNG");

        // The thread starts before the server moves to it, and listen runs there through a
        // blocking queued call. The constructor therefore returns only after m_port holds the
        // bound port. Port 0 lets the system choose a free one.
        m_thread.start();
        m_server.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                // Connecting inside the lambda with m_server as context makes accept and every
                // socket handler run on the server's thread. That is the only thread that touches
                // m_heads.
                QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
                m_server.listen(QHostAddress::LocalHost, 0);
                m_port = m_server.serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

    ~LogoProxy() override
    {
        // The server is closed on its own thread, and the caller blocks until that is done. Only
        // then is the thread told to quit and joined.
        QMetaObject::invokeMethod(
            &m_server, [this] { m_server.close(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    void accept()
    {
        // Drains every pending connection. Each socket collects bytes in m_heads until the blank
        // line that ends a request head, then gets one response and is closed. Request lines,
        // addresses and bodies are never looked at, so any request receives the same PNG.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_heads[socket] += socket->readAll();
                if (!m_heads[socket].contains("\r\n\r\n"))
                    return;
                m_heads.remove(socket);
                // m_requests and m_port are atomics because they are written on the server thread
                // and read from the main thread through requests() and port().
                ++m_requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=86400\r\n"
                              "Connection: close\r\nContent-Length: " +
                              QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                socket->disconnectFromHost();
            });
            // Sockets are deleted on the server thread once the peer or the disconnectFromHost
            // above ends the connection.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QThread m_thread;
    QTcpServer m_server;
    QByteArray m_png;
    QHash<QTcpSocket *, QByteArray> m_heads;
    std::atomic<quint16> m_port = 0;
    std::atomic<int> m_requests = 0;
};

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

struct Spread
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// Takes the values by copy so it can sort them. The index is q times the count, truncated. For
// example, with 15 runs the median is element 7 (7.5 truncated) and p95 is element 14 (14.25),
// which is the maximum. With no values it answers all zeros.
Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size())))]; };
    return {at(0.5), at(0.95), values.back()};
}

double residentMiB()
{
    long pages = 0;
    long resident = 0;
    // The second field of /proc/self/statm is the resident page count. If the file can't be read,
    // or the fields don't parse, the result is 0 MiB.
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMiB()
{
    // uordblks counts bytes allocated from malloc's arenas. It does not include chunks glibc maps
    // separately.
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Pumps events for at most 5 ms per pass and answers false once more than timeoutMs have passed.
// With a condition that never holds, it is a plain timed wait that keeps the event loop running.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int widgetsIn(const QWidget &view)
{
    // findChildren searches recursively, so this counts every descendant widget, not only direct
    // children.
    return int(view.findChildren<QWidget *>().size());
}

// From show() to the first page's rows painted; the list is new each time, as a screen opening.
bool trace = false;

// Each run builds a new view and starts the clock just before show(). asked records when
// pageRequested fired and stays 0 if it never does. After the page is in, repaint() paints
// synchronously, so the figure includes painting. On a 10 s timeout, ok is cleared and the times
// gathered so far are returned. ok is never set back to true, so a caller can check it once after
// many calls.
std::vector<double> firstPages(LibraryModel &library, int runs, std::optional<MediaKind> kind,
                               std::optional<QString> category, const QString &query, bool &ok)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        ChannelResultsView view(library, kind, category, query, false);
        view.resize(kListSize);
        QElapsedTimer clock;
        double asked = 0;
        QObject::connect(&view, &ChannelResultsView::pageRequested, &view,
                         [&] { asked = milliseconds(clock.nsecsElapsed()); });
        clock.start();
        view.show();
        const double shown = milliseconds(clock.nsecsElapsed());
        if (!waitFor([&] { return view.isCurrent() && !view.isLoading(); }, 10'000)) {
            ok = false;
            return times;
        }
        const double arrived = milliseconds(clock.nsecsElapsed());
        view.repaint();
        double elapsed = milliseconds(clock.nsecsElapsed());
        if (trace)
            std::fprintf(stderr, "  shown %.2f ms, page asked %.2f ms, page in %.2f ms, painted %.2f ms\n", shown,
                         asked, arrived, elapsed);
        // For a query, the search debounce is subtracted from the figure. For example, rows
        // painted at 270 ms with a 250 ms debounce are recorded as 20 ms.
        if (!query.isEmpty())
            elapsed -= double(ChannelResultsView::kSearchDebounce.count());
        times.push_back(elapsed);
        if (view.channels().isEmpty())
            std::fprintf(stderr, "warning: an empty first page\n");
    }
    return times;
}

void printSpread(const char *what, const std::vector<double> &times)
{
    const Spread spread = spreadOf(times);
    std::printf("%-46s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  (%zu runs)\n", what, spread.median, spread.p95,
                spread.max, times.size());
}

int usage()
{
    std::fprintf(stderr,
                 "usage: tolvarind-bench-list ROOT [--rows N] [--repaints N] [--runs N] [--no-logos] [--trace]\n"
                 "       reads ROOT/Quovana/library.sqlite (tolvarind-bench import FILE ROOT/Quovana)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A cache and settings of the run's own: cold logos, and nothing of the user's touched.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tolvarind-bench-list-XXXXXX"));
    usePrivateFolders(home);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quovana"));
    QCoreApplication::setApplicationName(QStringLiteral("TolvarindIPTV"));
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return usage();
    const QString root = arguments.at(1);
    int targetRows = 5000;
    int repaints = 300;
    int runs = 15;
    bool logos = true;
    // --no-logos and --trace stand alone. Every other option consumes the following argument as
    // its value. An option with no value after it, or an unknown option, ends in usage().
    for (int i = 2; i < arguments.size(); ++i) {
        const QString option = arguments.at(i);
        if (option == QLatin1String("--no-logos")) {
            logos = false;
            continue;
        }
        if (option == QLatin1String("--trace")) {
            trace = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return usage();
        const int value = arguments.at(++i).toInt();
        if (option == QLatin1String("--rows"))
            targetRows = value;
        else if (option == QLatin1String("--repaints"))
            repaints = value;
        else if (option == QLatin1String("--runs"))
            runs = value;
        else
            return usage();
    }
    // The store file is checked under ROOT/Quovana, while LibraryModel below is given ROOT itself.
    if (!QFile::exists(QDir(root).filePath(QStringLiteral("Quovana/library.sqlite"))))
        return usage();

    Theme::apply(app);
    LogoProxy proxy;
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), logos ? proxy.port() : quint16(1)));

    LibraryModel library(root);
    if (!library.database()) {
        std::fprintf(stderr, "cannot open the store under %s\n", qPrintable(root));
        return 1;
    }
    QElapsedTimer opening;
    opening.start();
    // The store's summary is read synchronously, and opening measures only that step.
    QCoro::waitFor(library.start());
    std::printf("store: %lld entries, summary read in %.0f ms\n", library.snapshot().channelCount,
                double(opening.elapsed()));

    bool ok = true;
    // The first list ever shown also loads fonts and draws symbols for the first time.
    const std::vector<double> cold = firstPages(library, 1, std::nullopt, std::nullopt, QString(), ok);
    const std::vector<double> warm = firstPages(library, runs, std::nullopt, std::nullopt, QString(), ok);
    const LibrarySnapshot snapshot = library.snapshot();
    std::optional<MediaKind> kind;
    std::optional<QString> category;
    // The filtered run uses the snapshot's first category. With no categories, kind and category
    // stay empty, and the "one kind and category" figures measure the unfiltered list.
    if (!snapshot.categories.isEmpty()) {
        kind = snapshot.categories.front().kind;
        category = snapshot.categories.front().title;
    }
    const std::vector<double> filtered = firstPages(library, runs, kind, category, QString(), ok);
    firstPages(library, 1, std::nullopt, std::nullopt, QStringLiteral("rai"), ok); // reads the search keys
    const std::vector<double> search = firstPages(library, runs, std::nullopt, std::nullopt, QStringLiteral("rai"), ok);
    // Checked once after all five calls, since firstPages only ever clears ok.
    if (!ok) {
        std::fprintf(stderr, "a first page did not come\n");
        return 1;
    }
    std::printf("\nfirst page, from show to rows painted (list %dx%d):\n", kListSize.width(), kListSize.height());
    printSpread("  all channels, first list of the process", cold);
    printSpread("  all channels", warm);
    printSpread("  one kind and category", filtered);
    printSpread("  search \"rai\", 250 ms pause subtracted", search);

    // Scroll to the end again and again, as a user would, until the rows are loaded.
    ChannelResultsView view(library, std::nullopt, std::nullopt, QString(), false);
    view.resize(kListSize);
    view.show();
    if (!waitFor([&] { return view.isCurrent() && !view.isLoading(); }, 10'000))
        return 1;
    // A 300 ms pause with the event loop running, so work queued by the first page settles before
    // the first memory sample.
    waitFor([] { return false; }, 300);
    const double residentFirst = residentMiB();
    const double heapFirst = heapMiB();
    const qsizetype rowsFirst = view.channels().size();
    const int widgetsFirst = widgetsIn(view);
    QScrollBar *bar = view.list()->verticalScrollBar();
    QElapsedTimer scrolling;
    scrolling.start();
    std::vector<double> pageTimes;
    // Each pass drags the bar to its maximum and waits until rows grow or hasMore turns false. The
    // page's time runs from the scroll to the new rows. Waiting for isLoading to clear before the
    // next scroll keeps one request in flight. The loop can end above targetRows by part of a
    // page.
    while (view.channels().size() < targetRows && view.hasMore()) {
        const qsizetype before = view.channels().size();
        QElapsedTimer page;
        page.start();
        bar->setValue(bar->maximum());
        if (!waitFor([&] { return view.channels().size() > before || !view.hasMore(); }, 10'000))
            return 1;
        pageTimes.push_back(milliseconds(page.nsecsElapsed()));
        waitFor([&] { return !view.isLoading(); }, 10'000);
    }
    const double scrolled = double(scrolling.elapsed());
    waitFor([] { return false; }, 300);
    const double residentDeep = residentMiB();
    const double heapDeep = heapMiB();
    const qsizetype rowsDeep = view.channels().size();
    const int widgetsDeep = widgetsIn(view);
    std::printf("\nloading %lld rows by scrolling to the end: %.0f ms, %zu pages\n", qint64(rowsDeep), scrolled,
                pageTimes.size());
    printSpread("  one further page, from scroll to rows", pageTimes);

    // Rest in the middle of the loaded rows until the visible logos are in, then repaint.
    bar->setValue(bar->maximum() / 2);
    // Resting for the logo idle delay plus 400 ms lets the visible tiles' logo requests be served,
    // so the repaints below draw images instead of waiting on them.
    waitFor([] { return false; }, ChannelResultsList::kLogoIdleMs + 400);
    QWidget *viewport = view.list()->viewport();
    std::vector<double> repaintTimes;
    for (int i = 0; i < repaints; ++i) {
        QElapsedTimer clock;
        clock.start();
        // repaint() paints immediately, so the clock covers one full viewport paint.
        viewport->repaint();
        repaintTimes.push_back(milliseconds(clock.nsecsElapsed()));
    }
    // Scrolling: every step moves the rows and binds those that come in, then paints.
    std::vector<double> scrollTimes;
    // The step is a third of a row and at least 1 pixel, for example 24 px for a 72 px row. Once
    // the bar reaches its maximum, setValue clamps, and later steps repaint without moving.
    const int step = std::max(1, view.list()->rowHeight() / 3);
    for (int i = 0; i < repaints; ++i) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->value() + step);
        viewport->repaint();
        scrollTimes.push_back(milliseconds(clock.nsecsElapsed()));
    }
    // pooledRowCount beside the widget counts below shows whether the row controls stayed the same
    // few while rows grew.
    std::printf("\nviewport repaint with %lld rows loaded (%d row controls, %d logo requests served):\n",
                qint64(rowsDeep), view.list()->pooledRowCount(), proxy.requests());
    printSpread("  repaint at rest", repaintTimes);
    printSpread("  scroll by a third of a row and repaint", scrollTimes);

    std::printf("\nmemory: %lld rows -> %lld rows\n", qint64(rowsFirst), qint64(rowsDeep));
    std::printf("  widgets in the list          %d -> %d\n", widgetsFirst, widgetsDeep);
    // The heap growth is converted to bytes and divided by the rows added, with at least 1 as the
    // divisor. For example, 20 MiB over 4,800 new rows gives about 4,369 bytes per row.
    std::printf("  heap in use                  %.1f MiB -> %.1f MiB (%.0f bytes per row)\n", heapFirst, heapDeep,
                (heapDeep - heapFirst) * 1024 * 1024 / double(std::max<qsizetype>(1, rowsDeep - rowsFirst)));
    std::printf("  resident                     %.1f MiB -> %.1f MiB\n", residentFirst, residentDeep);
    return 0;
}
