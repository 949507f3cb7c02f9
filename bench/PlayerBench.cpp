// tolvarind-bench-player: plays one address in the program's own window and player screen, and says
// what the playback cost: cores used, frames shown on the screen and memory, over a measured stretch.
//
//   tolvarind-bench-player URL [--warmup S] [--seconds S] [--size WxH] [--engine-option OPT ...]
//
// The window is the program's own (catalog tabs below), the player screen is presented over it as a
// catalog row presents it, on the program's libVLC engine. The catalog is a private one holding the
// address as a film. Run it on a real or virtual X display (bench/player-bench starts one).
#include "App/AppWindow.h"
#include "App/TolvarindIPTVApp.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Platform/Interface/FullScreenCover.h"
#include "Playback/LibVlcEngine.h"
#include "Playback/VideoSurface.h"
#include "Screens/Player/PlayerScreen.h"
#include "Screens/Player/PlayerVideoContent.h"

#include "PrivateFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

struct Usage
{
    double cpuSeconds = 0; // user and system time of the whole process
    qint64 rssKiB = 0;
    qint64 peakRssKiB = 0;
};

Usage processUsage()
{
    Usage usage;
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        usage.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                usage.rssKiB = parts[1].toLongLong();
            if (parts.size() >= 2 && parts[0] == "VmHWM:")
                usage.peakRssKiB = parts[1].toLongLong();
        }
    }
    return usage;
}

// Counts the surface's paints that put a picture on the screen it had not shown before, and the
// longest wait between two of them.
class ShownFrames : public QObject
{
public:
    explicit ShownFrames(VideoSurface *surface) : m_surface(surface) { surface->installEventFilter(this); }

    void restart()
    {
        m_shown = 0;
        m_longestGapMs = 0;
        m_clock.start();
        m_lastShownMs = -1;
    }
    qint64 shown() const { return m_shown; }
    qint64 longestGapMs() const { return m_longestGapMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_surface && event->type() == QEvent::Paint) {
            // The picture is painted by the time the event has been handled.
            const bool handled = QObject::eventFilter(watched, event);
            const qint64 presented = m_surface->framesPresented();
            if (presented != m_lastPresented && m_clock.isValid()) {
                m_lastPresented = presented;
                ++m_shown;
                const qint64 now = m_clock.elapsed();
                if (m_lastShownMs >= 0)
                    m_longestGapMs = std::max(m_longestGapMs, now - m_lastShownMs);
                m_lastShownMs = now;
            }
            return handled;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    VideoSurface *m_surface;
    QElapsedTimer m_clock;
    qint64 m_shown = 0;
    qint64 m_lastPresented = -1;
    qint64 m_lastShownMs = -1;
    qint64 m_longestGapMs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [--warmup S] [--seconds S] [--size WxH] [--engine-option OPT ...]\n",
                     argv[0]);
        return 2;
    }
    const QByteArray address = argv[1];
    double warmup = 5;
    double seconds = 30;
    QSize windowSize(1400, 900);
    QStringList engineOptions;
    for (int i = 2; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (option == "--warmup")
            warmup = value.toDouble();
        else if (option == "--seconds")
            seconds = value.toDouble();
        else if (option == "--size")
            windowSize = QSize(value.section(u'x', 0, 0).toInt(), value.section(u'x', 1, 1).toInt());
        else if (option == "--engine-option")
            engineOptions << value;
    }

    QTemporaryDir home;
    usePrivateFolders(home);
    QApplication application(argc, argv);
    TolvarindIPTVApp::prepare(application);
    AppWindow *window = TolvarindIPTVApp::openWindow();
    window->resize(windowSize);

    LibraryModel &library = LibraryModel::shared();
    QCoro::waitFor(library.start());
    const QString playlist = home.filePath(QStringLiteral("playlist.m3u"));
    QFile file(playlist);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("#EXTM3U\n#EXTINF:-1 group-title=\"Benchmark\",Film\n" + address + "\n");
    file.close();
    QCoro::waitFor(library.importFile(QUrl::fromLocalFile(playlist)));
    if (!library.database()) {
        std::fprintf(stderr, "the catalog could not be opened\n");
        return 1;
    }
    const QList<Channel> channels =
        QCoro::waitFor(library.database()->channels(std::nullopt, std::nullopt, QString(), false, 10, 0));
    if (channels.isEmpty()) {
        std::fprintf(stderr, "the address was not imported: %s\n", address.constData());
        return 1;
    }

    auto engine = std::make_shared<LibVlcEngine>(engineOptions);
    auto *screen = new PlayerScreen(library, channels.first(), std::nullopt, engine);
    platform::FullScreenCover::present(window, screen);
    VideoSurface *surface = screen->videoContentForTesting()->surface();
    ShownFrames frames(surface);

    std::optional<Usage> atStart;
    qint64 presentedAtStart = 0;
    QElapsedTimer measured;
    QTimer::singleShot(int(warmup * 1000), &application, [&] {
        frames.restart();
        presentedAtStart = surface->framesPresented();
        atStart = processUsage();
        measured.start();
    });
    QTimer::singleShot(int((warmup + seconds) * 1000), &application, [&] {
        const double elapsed = measured.nsecsElapsed() / 1e9;
        const Usage atEnd = processUsage();
        const QRect picture = surface->pictureRect();
        std::printf("player=tolvarind window=%dx%d picture=%dx%d seconds=%.2f cores=%.3f frames_shown=%lld "
                    "frames_delivered=%lld longest_gap_ms=%lld rss_mib=%.1f peak_rss_mib=%.1f phase=%s\n",
                    window->width(), window->height(), picture.width(), picture.height(), elapsed,
                    (atEnd.cpuSeconds - atStart->cpuSeconds) / elapsed, static_cast<long long>(frames.shown()),
                    static_cast<long long>(surface->framesPresented() - presentedAtStart),
                    static_cast<long long>(frames.longestGapMs()), atEnd.rssKiB / 1024.0, atEnd.peakRssKiB / 1024.0,
                    screen->playback().phase().kind() == VLCPlaybackPhase::Kind::Playing ? "playing" : "not playing");
        std::fflush(stdout);
        application.quit();
    });
    return application.exec();
}
