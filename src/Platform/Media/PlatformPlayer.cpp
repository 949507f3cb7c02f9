#include "Platform/Media/PlatformPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

namespace {

constexpr std::chrono::milliseconds kClockReportInterval(100);
constexpr std::chrono::milliseconds kStallAfter(1000);
constexpr std::chrono::milliseconds kExitWait(2000);

PlatformPlayer::Factory &factoryOverride()
{
    static PlatformPlayer::Factory factory;
    return factory;
}

// Player threads whose teardown was asked for. GUI thread only.
QList<QPointer<QThread>> &closingThreads()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

// When the application goes, the libraries a teardown still runs in are being unloaded under it:
// teardowns get a moment to finish, but one that GStreamer has wedged is left behind.
void waitForClosingPlayers()
{
    const QDeadlineTimer deadline(kExitWait);
    for (const QPointer<QThread> &thread : std::exchange(closingThreads(), {}))
        if (thread)
            thread->wait(deadline);
}

// Debian's Qt ships a GStreamer and an FFmpeg backend; the car video is built and measured on
// GStreamer, and Qt reads the choice once, when its media integration is made. That happens here,
// on the GUI thread, so the integration and its device watchers belong to a thread that lasts.
void prepareMultimedia()
{
    static const bool prepared = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        static_cast<void>(QMediaDevices::defaultAudioOutput());
        qAddPostRoutine(waitForClosingPlayers);
        return true;
    }();
    static_cast<void>(prepared);
}

// What the player's thread last saw of its QMediaPlayer, handed to the GUI thread whole.
struct MediaReport
{
    PlayerItemStatus itemStatus = PlayerItemStatus::unknown;
    PlayerTimeControlStatus timeControlStatus = PlayerTimeControlStatus::paused;
    double currentTime = 0; // seconds
    double duration = 0; // seconds
    quint64 commandsDone = 0; // how many of the GUI thread's commands had run when it was taken
    quint64 seekApplied = 0; // the generation of the newest seek carried out

    bool operator==(const MediaReport &) const = default;
};

class MediaPlayerBackend;

// The Qt Multimedia objects of one player, and the only code that touches them, on a thread of the
// player's own. Qt 6.4's GStreamer backend delivers a pipeline's bus messages on the thread that
// made the pipeline and calls the backend from there; made here, the messages never reach the GUI
// thread, and the teardown, which GStreamer's HLS demuxer can wedge for good, runs where the
// messages do and costs only this thread.
class MediaThreadSide : public QObject
{
public:
    // `audio` was made on the GUI thread, where Qt's device list lives, and moves here with this.
    MediaThreadSide(QPointer<MediaPlayerBackend> owner, QAudioOutput *audio) : m_owner(std::move(owner)), m_audio(audio)
    {
        m_audio->setParent(this);
    }

    void open(const QUrl &url);
    void play();
    void pause();
    void seek(qint64 milliseconds, quint64 generation);
    // The platform's player stands at the end, paused, when asked for a position at or past it.
    void standAtEnd(quint64 generation);
    void close();

    void commandDone(quint64 command)
    {
        m_report.commandsDone = command;
        report();
    }

private:
    void applyPendingPosition();
    void checkForStall();
    PlayerTimeControlStatus timeControlStatus() const;
    void report();
    void deliverFrame(const QVideoFrame &frame);

    const QPointer<MediaPlayerBackend> m_owner; // read on the GUI thread only
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    QTimer *m_clock = nullptr;
    bool m_failed = false;
    bool m_loaded = false;
    bool m_atEnd = false;
    std::optional<qint64> m_lastPosition; // milliseconds, while playing
    QElapsedTimer m_sinceClockMoved;
    bool m_stalled = false;
    std::optional<std::pair<qint64, quint64>> m_pendingPosition; // milliseconds, seek generation
    MediaReport m_report;
    std::optional<MediaReport> m_posted;
    // The newest frame waiting for the GUI thread; one delivery in flight at a time, so a busy GUI
    // sees the latest picture rather than a queue of old ones.
    struct FrameSlot
    {
        std::mutex mutex;
        QVideoFrame frame;
        bool posted = false;
    };
    const std::shared_ptr<FrameSlot> m_frames = std::make_shared<FrameSlot>();
};

// The player the car video sees, on the GUI thread: it sends commands to the player's thread and
// answers from that thread's reports, with the effect of a command it has sent but not yet seen
// carried out (a pause reads paused at once, a seek reads its target).
class MediaPlayerBackend final : public PlatformPlayer
{
public:
    explicit MediaPlayerBackend(const PlayerItem &item) : PlatformPlayer(item)
    {
        prepareMultimedia();
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("platform-player"));
        // Once the teardown has run the thread ends itself, and its object with it.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_side = new MediaThreadSide(QPointer<MediaPlayerBackend>(this), new QAudioOutput);
        m_side->moveToThread(m_thread);
        m_thread->start();
        send([url = item.url](MediaThreadSide &side) { side.open(url); });
    }

    ~MediaPlayerBackend() override
    {
        const QSignalBlocker blocker(this);
        replaceCurrentItemWithNone();
    }

    bool hasItem() const override { return m_side != nullptr; }
    PlayerItemStatus itemStatus() const override { return m_side ? m_report.itemStatus : PlayerItemStatus::unknown; }

    PlayerTimeControlStatus timeControlStatus() const override
    {
        if (!m_side)
            return PlayerTimeControlStatus::paused;
        return awaitingCommands() ? m_expectedControl : m_report.timeControlStatus;
    }

    double currentTime() const override
    {
        if (!m_side)
            return 0;
        return awaitingCommands() && m_expectedTime ? *m_expectedTime : m_report.currentTime;
    }

    double duration() const override { return m_side ? m_report.duration : 0; }

    void play() override
    {
        if (!m_side)
            return;
        // Until the player's thread says otherwise, a player told to play waits to play.
        expect(itemStatus() == PlayerItemStatus::failed ? PlayerTimeControlStatus::paused
                                                        : PlayerTimeControlStatus::waitingToPlayAtSpecifiedRate);
        send([](MediaThreadSide &side) { side.play(); });
    }

    void pause() override
    {
        if (!m_side)
            return;
        expect(PlayerTimeControlStatus::paused);
        send([](MediaThreadSide &side) { side.pause(); });
    }

    void seek(double seconds, SeekCompletion completion) override
    {
        finishPendingSeek(false);
        if (!m_side) {
            if (completion)
                QTimer::singleShot(0, this, [completion] { completion(false); });
            return;
        }
        m_pendingSeek = std::move(completion);
        const quint64 generation = ++m_seekGeneration;
        // GStreamer wedges on a position at or past the end (playing resumes nowhere).
        if (duration() > 0 && seconds >= duration()) {
            expect(PlayerTimeControlStatus::paused, duration());
            send([generation](MediaThreadSide &side) { side.standAtEnd(generation); });
            return;
        }
        const qint64 milliseconds = qRound64(qMax(0.0, seconds) * 1000);
        expect(timeControlStatus(), milliseconds / 1000.0);
        send([milliseconds, generation](MediaThreadSide &side) { side.seek(milliseconds, generation); });
    }

    void replaceCurrentItemWithNone() override
    {
        finishPendingSeek(false);
        if (!m_side)
            return;
        // The last command: the thread side deletes itself and the thread ends once it has run.
        QMetaObject::invokeMethod(
            m_side, [side = m_side] { side->close(); }, Qt::QueuedConnection);
        m_side = nullptr;
        closingThreads().removeAll(nullptr);
        closingThreads().append(std::exchange(m_thread, nullptr));
        m_report = {};
        publishChanges();
    }

    // GUI thread, from the player's thread.
    void receive(const MediaReport &report)
    {
        if (!m_side)
            return; // a report from before the item went
        m_report = report;
        if (m_pendingSeek && report.seekApplied == m_seekGeneration)
            finishPendingSeek(true);
        publishChanges();
    }

    void presentFrame(const QVideoFrame &frame)
    {
        if (!m_side)
            return;
        if (QVideoSink *output = videoOutput())
            output->setVideoFrame(frame);
    }

private:
    bool awaitingCommands() const { return m_report.commandsDone < m_commandsSent; }

    // A time expected from a seek holds until the commands in flight have run.
    void expect(PlayerTimeControlStatus status, std::optional<double> time = std::nullopt)
    {
        if (!time && awaitingCommands())
            time = m_expectedTime;
        m_expectedControl = status;
        m_expectedTime = time;
    }

    // Commands run on the player's thread in the order they were sent.
    void send(std::function<void(MediaThreadSide &)> command)
    {
        const quint64 number = ++m_commandsSent;
        QMetaObject::invokeMethod(
            m_side,
            [side = m_side, number, command = std::move(command)] {
                command(*side);
                side->commandDone(number);
            },
            Qt::QueuedConnection);
        publishChanges();
    }

    void finishPendingSeek(bool finished)
    {
        if (!m_pendingSeek)
            return;
        ++m_seekGeneration;
        auto completion = std::exchange(m_pendingSeek, nullptr);
        if (finished)
            completion(true);
        else
            QTimer::singleShot(0, this, [completion] { completion(false); });
    }

    void publishChanges()
    {
        const PlayerItemStatus status = itemStatus();
        const PlayerTimeControlStatus control = timeControlStatus();
        const bool statusChanged = status != m_publishedStatus;
        const bool controlChanged = control != m_publishedControl;
        m_publishedStatus = status;
        m_publishedControl = control;
        if (statusChanged)
            Q_EMIT itemStatusChanged();
        if (controlChanged)
            Q_EMIT timeControlStatusChanged();
    }

    QPointer<QThread> m_thread;
    MediaThreadSide *m_side = nullptr; // lives on m_thread; deletes itself on close
    quint64 m_commandsSent = 0;
    MediaReport m_report;
    // What the commands in flight lead to, until the player's thread has run them.
    PlayerTimeControlStatus m_expectedControl = PlayerTimeControlStatus::paused;
    std::optional<double> m_expectedTime;
    SeekCompletion m_pendingSeek;
    quint64 m_seekGeneration = 0;
    PlayerItemStatus m_publishedStatus = PlayerItemStatus::unknown;
    PlayerTimeControlStatus m_publishedControl = PlayerTimeControlStatus::paused;
};

void MediaThreadSide::open(const QUrl &url)
{
    // Made on this thread, so the pipeline delivers its bus messages here (see the class comment).
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MediaThreadSide::deliverFrame);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            m_atEnd = true;
        if (status == QMediaPlayer::InvalidMedia)
            m_failed = true;
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
            status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia)
            m_loaded = true;
        report();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaThreadSide::report);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaThreadSide::report);
    connect(m_player, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
        if (seekable)
            applyPendingPosition();
        report();
    });
    // GStreamer reports one failure two or three times and leaves the state at playing: latch it.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            m_failed = true;
        report();
    });
    m_player->setSource(url);

    m_clock = new QTimer(this);
    m_clock->setInterval(kClockReportInterval);
    connect(m_clock, &QTimer::timeout, this, [this] {
        checkForStall();
        report();
    });
    m_clock->start();
}

void MediaThreadSide::play()
{
    if (!m_player)
        return;
    m_atEnd = false;
    m_player->play();
}

void MediaThreadSide::pause()
{
    if (m_player)
        m_player->pause();
}

void MediaThreadSide::seek(qint64 milliseconds, quint64 generation)
{
    if (!m_player)
        return;
    m_atEnd = false;
    m_pendingPosition = std::make_pair(milliseconds, generation);
    // Qt drops a position set before the media turns seekable, which comes well after its duration.
    if (m_player->isSeekable())
        applyPendingPosition();
}

void MediaThreadSide::standAtEnd(quint64 generation)
{
    if (!m_player)
        return;
    m_player->pause();
    m_atEnd = true;
    m_pendingPosition.reset();
    m_report.seekApplied = generation;
}

void MediaThreadSide::applyPendingPosition()
{
    if (!m_pendingPosition)
        return;
    const auto [milliseconds, generation] = *std::exchange(m_pendingPosition, std::nullopt);
    m_player->setPosition(milliseconds);
    m_report.seekApplied = generation;
}

void MediaThreadSide::close()
{
    // Stopping first returns even when wedged (within about a second); the deletion after it is
    // what GStreamer's HLS demuxer can block for good.
    if (m_clock)
        m_clock->stop();
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        disconnect(m_sink, nullptr, this, nullptr);
        m_player->stop();
        delete m_player;
        delete m_sink;
    }
    delete m_audio;
    m_player = nullptr;
    m_audio = nullptr;
    deleteLater();
    QThread::currentThread()->quit();
}

// A stream that runs dry leaves Qt's GStreamer backend "playing" with its clock stopped, where the
// platform's player says it waits; a clock standing still while playing is taken as that.
void MediaThreadSide::checkForStall()
{
    if (m_player->playbackState() != QMediaPlayer::PlayingState) {
        // Paused reads as paused whatever this says; a resumed clock starts its count afresh.
        m_lastPosition.reset();
        m_stalled = false;
        return;
    }
    const qint64 position = m_player->position();
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_sinceClockMoved.start();
        m_stalled = false;
    } else if (m_sinceClockMoved.isValid() && m_sinceClockMoved.elapsed() >= kStallAfter.count()) {
        m_stalled = true;
    }
}

PlayerTimeControlStatus MediaThreadSide::timeControlStatus() const
{
    if (m_failed || m_atEnd || m_player->playbackState() != QMediaPlayer::PlayingState)
        return PlayerTimeControlStatus::paused;
    // GStreamer reports "buffering" while frames still flow; only loading and stalls hold the clock.
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        return m_stalled ? PlayerTimeControlStatus::waitingToPlayAtSpecifiedRate : PlayerTimeControlStatus::playing;
    default:
        return PlayerTimeControlStatus::waitingToPlayAtSpecifiedRate;
    }
}

void MediaThreadSide::report()
{
    if (!m_player)
        return;
    m_report.itemStatus =
        m_failed ? PlayerItemStatus::failed : (m_loaded ? PlayerItemStatus::readyToPlay : PlayerItemStatus::unknown);
    m_report.timeControlStatus = timeControlStatus();
    m_report.duration = m_player->duration() / 1000.0;
    // At the end of a finished item its time is its duration.
    m_report.currentTime = m_atEnd ? m_report.duration : m_player->position() / 1000.0;
    if (m_report == m_posted)
        return;
    m_posted = m_report;
    QMetaObject::invokeMethod(
        qApp,
        [owner = m_owner, report = m_report] {
            if (owner)
                owner->receive(report);
        },
        Qt::QueuedConnection);
}

void MediaThreadSide::deliverFrame(const QVideoFrame &frame)
{
    {
        const std::lock_guard lock(m_frames->mutex);
        m_frames->frame = frame;
        if (std::exchange(m_frames->posted, true))
            return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [owner = m_owner, frames = m_frames] {
            QVideoFrame latest;
            {
                const std::lock_guard lock(frames->mutex);
                latest = std::exchange(frames->frame, QVideoFrame());
                frames->posted = false;
            }
            if (owner)
                owner->presentFrame(latest);
        },
        Qt::QueuedConnection);
}

} // namespace

PlatformPlayer::PlatformPlayer(PlayerItem item) : m_item(std::move(item)) { }

PlatformPlayer::~PlatformPlayer() = default;

std::unique_ptr<PlatformPlayer> PlatformPlayer::create(const PlayerItem &item)
{
    if (const Factory &factory = factoryOverride())
        return factory(item);
    return std::make_unique<MediaPlayerBackend>(item);
}

void PlatformPlayer::setFactoryForTesting(Factory factory)
{
    factoryOverride() = std::move(factory);
}

void PlatformPlayer::setVideoOutput(QVideoSink *sink)
{
    m_videoOutput = sink;
}

} // namespace platform
