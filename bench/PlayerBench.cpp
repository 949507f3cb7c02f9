// tolvarind-bench-player: plays one address in the program's own window and player screen, and says
// what the playback cost: cores used, frames shown on the screen and memory, over a measured stretch.
//
//   tolvarind-bench-player URL [--warmup S] [--seconds S] [--size WxH] [--engine-option OPT ...]
//                              [--full-screen 1] [--pause-at S] [--jumps N] [--cycles N]
//                              [--switches N] [--channels N] [--timecode S]
//
// The window is the program's own (catalog tabs below), the player screen is presented over it as a
// catalog row presents it, on the program's libVLC engine. The catalog is a private one holding the
// address (or, with --channels, that many addresses made from it). Run it on a real or virtual X
// display (bench/player-bench starts one).
//
// --full-screen 1: the player in full screen (F11). --pause-at S: Space pressed S seconds into the
// warm-up, so the measured stretch is paused. --jumps N: after the warm-up, Right and Left pressed in
// turn N times, 3 s apart; each jump's time to its first new picture and to its landing, the pictures
// told apart by the time code of bench/player-bench's time-coded film of S seconds. --cycles N:
// the player opened on the first channel and closed (Escape) N times; the program's memory after
// each. --switches N: the player opened once, then Page Down (Page Up back from the list's end) N
// times, each waiting for the new channel's pictures; the memory before and after. With
// TOLVARIND_BENCH_TRACE set, --jumps also lists every picture shown during each jump.
#include "App/AppWindow.h"
#include "App/TolvarindIPTVApp.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Platform/Interface/FullScreenCover.h"
#include "Playback/Engine.h"
#include "Playback/LibVlcEngine.h"
#include "Playback/VideoSurface.h"
#include "Screens/Player/PlayerScreen.h"
#include "Screens/Player/PlayerVideoContent.h"

#include "PrivateFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <malloc.h>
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

// Runs the event loop until `done` holds or `ms` pass; answers whether it held.
template<typename Predicate> bool spinUntil(Predicate done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

void pressKey(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

int countEntries(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// What the process holds besides memory, to tell a leak of threads or files from the allocator's
// keep: the heap's memory in use, and what it keeps free, in MiB.
QString holdings()
{
    const struct mallinfo2 heap = mallinfo2();
    return QStringLiteral("threads=%1 fds=%2 heap_used_mib=%3 heap_free_mib=%4")
        .arg(countEntries(QStringLiteral("/proc/self/task")))
        .arg(countEntries(QStringLiteral("/proc/self/fd")))
        .arg(double(heap.uordblks + heap.hblkhd) / 1048576.0, 0, 'f', 1)
        .arg(double(heap.fordblks) / 1048576.0, 0, 'f', 1);
}

PlayerScreen *openPlayer(AppWindow *window, LibraryModel &library, const Channel &channel,
                         const std::shared_ptr<LibVlcEngine> &engine)
{
    auto *screen = new PlayerScreen(library, channel, std::nullopt, engine);
    platform::FullScreenCover::present(window, screen);
    return screen;
}

// Pictures of the channel just opened are on the screen.
bool waitForPictures(PlayerScreen *screen, qint64 after, int count = 3)
{
    VideoSurface *surface = screen->videoContentForTesting()->surface();
    return spinUntil([&] { return surface->framesPresented() >= after + count; }, 20'000);
}

int runCycles(AppWindow *window, LibraryModel &library, const Channel &channel,
              const std::shared_ptr<LibVlcEngine> &engine, int cycles)
{
    QElapsedTimer clock;
    clock.start();
    const int threadsAtStart = countEntries(QStringLiteral("/proc/self/task"));
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        QPointer<PlayerScreen> screen = openPlayer(window, library, channel, engine);
        if (!waitForPictures(screen, 0)) {
            std::fprintf(stderr, "cycle %d: no picture\n", cycle);
            return 1;
        }
        spinFor(300);
        pressKey(screen, Qt::Key_Escape);
        if (!spinUntil([&] { return screen.isNull(); }, 10'000)) {
            std::fprintf(stderr, "cycle %d: the player did not close\n", cycle);
            return 1;
        }
        // The stop runs off the GUI thread: measured once libVLC's threads are gone (the threads that
        // stopped it stay idle a few seconds).
        spinUntil([&] { return countEntries(QStringLiteral("/proc/self/task")) <= threadsAtStart + 2; }, 10'000);
        spinFor(200);
        const Usage usage = processUsage();
        std::printf("cycle=%d rss_mib=%.1f peak_rss_mib=%.1f %s seconds=%.1f\n", cycle, usage.rssKiB / 1024.0,
                    usage.peakRssKiB / 1024.0, qPrintable(holdings()), clock.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    return 0;
}

int runSwitches(AppWindow *window, LibraryModel &library, const QList<Channel> &channels,
                const std::shared_ptr<LibVlcEngine> &engine, int switches)
{
    PlayerScreen *screen = openPlayer(window, library, channels.first(), engine);
    VideoSurface *surface = screen->videoContentForTesting()->surface();
    if (!waitForPictures(screen, 0))
        return 1;
    spinFor(500);
    const Usage before = processUsage();
    std::printf("switch=0 rss_mib=%.1f %s\n", before.rssKiB / 1024.0, qPrintable(holdings()));
    int step = 1;
    for (int done = 1; done <= switches; ++done) {
        const qsizetype at = std::find_if(channels.cbegin(), channels.cend(),
                                          [&](const Channel &c) { return c.id == screen->channel().id; }) -
            channels.cbegin();
        if (at + step < 0 || at + step >= channels.size())
            step = -step;
        const QString id = screen->channel().id;
        pressKey(screen, step > 0 ? Qt::Key_PageDown : Qt::Key_PageUp);
        if (!spinUntil([&] { return screen->channel().id != id; }, 5000)) {
            std::fprintf(stderr, "switch %d: the channel did not change\n", done);
            return 1;
        }
        if (!waitForPictures(screen, surface->framesPresented())) {
            std::fprintf(stderr, "switch %d: no picture\n", done);
            return 1;
        }
        spinFor(1000);
        const Usage usage = processUsage();
        std::printf("switch=%d rss_mib=%.1f %s\n", done, usage.rssKiB / 1024.0, qPrintable(holdings()));
        std::fflush(stdout);
    }
    screen->close();
    return 0;
}

// Where in the film a picture of bench/player-bench's time-coded film is, in seconds: its white block
// runs along the black band at the top from the left edge at 0 s to the right edge at the film's end.
// Empty for a picture without the band (another film, or not a whole picture).
std::optional<double> timecodeOf(const QImage &picture, double filmSeconds)
{
    constexpr double kBlock = 24, kBand = 48, kWidth = 1920, kHeight = 1080;
    if (picture.isNull() || filmSeconds <= 0)
        return std::nullopt;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int row = int(image.height() * (kBand / 2) / kHeight);
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
    double sum = 0;
    int count = 0;
    for (int column = 0; column < image.width(); ++column) {
        if (qGray(line[column]) > 128) {
            sum += column;
            ++count;
        }
    }
    const double blockWidth = image.width() * kBlock / kWidth;
    if (count == 0 || count > 2 * blockWidth + 2)
        return std::nullopt;
    const double centre = sum / count * kWidth / image.width();
    return (centre - kBlock / 2) / (kWidth - kBlock) * filmSeconds;
}

// From the key to the first picture of the new place on the screen, and to the landing (the seek's
// loading look gone). The film's time code tells the new place's pictures (within a second of the
// landing) from the old place's (15 s away).
int runJumps(PlayerScreen *screen, int jumps, double filmSeconds)
{
    VideoSurface *surface = screen->videoContentForTesting()->surface();
    VLCPlaybackController &playback = screen->playback();
    for (int jump = 1; jump <= jumps; ++jump) {
        const double from = playback.elapsed();
        struct Shown
        {
            qint64 ms;
            bool paused;
            QImage picture;
        };
        QList<Shown> shown;
        QElapsedTimer clock;
        const QMetaObject::Connection watch = QObject::connect(surface, &VideoSurface::framePresented, [&] {
            shown.append({clock.elapsed(), playback.playerForTesting()->state() == EngineState::Paused,
                          surface->currentFrame()});
        });
        qint64 loadingMs = -1;
        clock.start();
        pressKey(screen, jump % 2 ? Qt::Key_Right : Qt::Key_Left);
        const bool landed = spinUntil(
            [&] {
                if (loadingMs < 0 && playback.showsLoading())
                    loadingMs = clock.elapsed();
                return !playback.isSeekRunningForTesting() &&
                    playback.phase().kind() == VLCPlaybackPhase::Kind::Playing;
            },
            20'000);
        const qint64 landedMs = clock.elapsed();
        const double landing = playback.elapsed();
        // The pictures shown up to the landing and the first second of playing on from it.
        spinFor(1000);
        QObject::disconnect(watch);
        qint64 pictureMs = -1;
        // Pictures of another place shown after the new place's first: a step back to the old place
        // or a glimpse of what the landing check played ahead, unseen. The new place's pictures read
        // the landing until it is confirmed, then run on from it.
        int stray = 0;
        for (const Shown &s : std::as_const(shown)) {
            const std::optional<double> at = timecodeOf(s.picture, filmSeconds);
            const double playedOn = double(std::max<qint64>(0, s.ms - landedMs)) / 1000.0;
            const bool near = at && *at > landing - 0.3 && *at < landing + playedOn + 0.3;
            if (pictureMs < 0 && near)
                pictureMs = s.ms;
            else if (pictureMs >= 0 && !near)
                ++stray;
            if (qEnvironmentVariableIsSet("TOLVARIND_BENCH_TRACE"))
                std::printf("  shown at %lld ms%s: picture of %.2f s\n", static_cast<long long>(s.ms),
                            s.paused ? " paused" : "", at.value_or(-1));
        }
        std::printf("jump=%d from=%.2f to=%.2f picture_ms=%lld landed_ms=%lld loading_from_ms=%lld shown=%lld "
                    "stray=%d%s\n",
                    jump, from, landing, static_cast<long long>(pictureMs), static_cast<long long>(landedMs),
                    static_cast<long long>(loadingMs), static_cast<long long>(shown.size()), stray,
                    landed ? "" : " (no landing)");
        std::fflush(stdout);
        spinFor(2000);
    }
    return 0;
}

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
    bool fullScreen = false;
    double pauseAt = -1;
    int jumps = 0;
    double filmSeconds = 0;
    int cycles = 0;
    int switches = 0;
    int channelCount = 1;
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
        else if (option == "--full-screen")
            fullScreen = value.toInt() != 0;
        else if (option == "--pause-at")
            pauseAt = value.toDouble();
        else if (option == "--jumps")
            jumps = value.toInt();
        else if (option == "--timecode")
            filmSeconds = value.toDouble();
        else if (option == "--cycles")
            cycles = value.toInt();
        else if (option == "--switches")
            switches = value.toInt();
        else if (option == "--channels")
            channelCount = std::max(1, value.toInt());
    }
    if (switches > 0)
        channelCount = std::max(channelCount, 2);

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
    file.write("#EXTM3U\n");
    for (int i = 0; i < channelCount; ++i) {
        // Distinct addresses of the same source; the catalog keeps one entry per address.
        const QByteArray entry =
            channelCount == 1 ? address : address + (address.contains('?') ? "&" : "?") + "n=" + QByteArray::number(i);
        file.write("#EXTINF:-1 group-title=\"Benchmark\",Channel " + QByteArray::number(1000 + i) + "\n" + entry +
                   "\n");
    }
    file.close();
    QCoro::waitFor(library.importFile(QUrl::fromLocalFile(playlist)));
    if (!library.database()) {
        std::fprintf(stderr, "the catalog could not be opened\n");
        return 1;
    }
    const QList<Channel> channels =
        QCoro::waitFor(library.database()->channels(std::nullopt, std::nullopt, QString(), false, 500, 0));
    if (channels.isEmpty()) {
        std::fprintf(stderr, "the address was not imported: %s\n", address.constData());
        return 1;
    }

    auto engine = std::make_shared<LibVlcEngine>(engineOptions);
    if (cycles > 0)
        return runCycles(window, library, channels.first(), engine, cycles);
    if (switches > 0)
        return runSwitches(window, library, channels, engine, switches);
    auto *screen = openPlayer(window, library, channels.first(), engine);
    VideoSurface *surface = screen->videoContentForTesting()->surface();
    ShownFrames frames(surface);
    if (fullScreen)
        pressKey(screen, Qt::Key_F11);
    if (pauseAt >= 0)
        QTimer::singleShot(int(pauseAt * 1000), screen, [screen] { pressKey(screen, Qt::Key_Space); });
    if (jumps > 0) {
        QTimer::singleShot(int(warmup * 1000), screen, [&] { application.exit(runJumps(screen, jumps, filmSeconds)); });
        return application.exec();
    }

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
                    screen->playback().phase().kind() == VLCPlaybackPhase::Kind::Playing ? "playing" : "other");
        std::fflush(stdout);
        application.quit();
    });
    return application.exec();
}
