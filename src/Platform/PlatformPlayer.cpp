#include "Platform/PlatformPlayer.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>

#include <chrono>
#include <optional>

namespace platform {

namespace {

constexpr std::chrono::milliseconds kStallCheckInterval(250);
constexpr std::chrono::milliseconds kStallAfter(1000);

PlatformPlayer::Factory &factoryOverride()
{
    static PlatformPlayer::Factory factory;
    return factory;
}

// Debian's Qt ships a GStreamer and an FFmpeg backend; the car video is built and measured on
// GStreamer, and Qt reads the choice once, when the first player is made.
void chooseGStreamerBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

// GStreamer's HLS demuxer can deadlock when its pipeline is torn down while segment downloads keep
// failing, so a used pipeline is torn down on a thread of its own: a stuck teardown costs that
// thread, never the GUI. The thread ends itself, and its object, once the teardown returns.
void tearDownAway(QMediaPlayer *player, QAudioOutput *audio, QVideoSink *sink)
{
    // Stopping returns even when wedged (within about a second), and ends the player's GUI-thread
    // timers before it moves.
    player->stop();
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("player-teardown"));
    for (QObject *object : std::initializer_list<QObject *>{player, audio, sink}) {
        object->disconnect();
        object->moveToThread(thread);
    }
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QMetaObject::invokeMethod(
        player,
        [player, audio, sink] {
            delete player;
            delete audio;
            delete sink;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread->start();
}

class MediaPlayerBackend final : public PlatformPlayer
{
public:
    explicit MediaPlayerBackend(const PlayerItem &item) : PlatformPlayer(item)
    {
        chooseGStreamerBackend();
        m_player = new QMediaPlayer;
        m_audio = new QAudioOutput;
        m_sink = new QVideoSink;
        m_player->setAudioOutput(m_audio);
        m_player->setVideoSink(m_sink);

        // Frames pass through a sink of our own, so the output the car display shows is never
        // handed to the pipeline and survives its teardown.
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (QVideoSink *output = videoOutput())
                output->setVideoFrame(frame);
        });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                m_atEnd = true;
            if (status == QMediaPlayer::InvalidMedia)
                m_failed = true;
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
                status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia)
                m_loaded = true;
            publishChanges();
        });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { publishChanges(); });
        connect(m_player, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
            if (seekable)
                applyPendingPosition();
        });
        // GStreamer reports one failure two or three times and leaves the state at playing: latch it.
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                m_failed = true;
            publishChanges();
        });
        m_player->setSource(item.url);

        m_stallCheck.setInterval(kStallCheckInterval);
        connect(&m_stallCheck, &QTimer::timeout, this, [this] { checkForStall(); });
        m_stallCheck.start();
    }

    ~MediaPlayerBackend() override
    {
        const QSignalBlocker blocker(this);
        replaceCurrentItemWithNone();
    }

    bool hasItem() const override { return m_player != nullptr; }

    PlayerItemStatus itemStatus() const override
    {
        if (!m_player)
            return PlayerItemStatus::unknown;
        if (m_failed)
            return PlayerItemStatus::failed;
        return m_loaded ? PlayerItemStatus::readyToPlay : PlayerItemStatus::unknown;
    }

    PlayerTimeControlStatus timeControlStatus() const override
    {
        if (!m_player || m_failed || m_atEnd || m_player->playbackState() != QMediaPlayer::PlayingState)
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

    double currentTime() const override
    {
        if (!m_player)
            return 0;
        return m_atEnd ? duration() : m_player->position() / 1000.0;
    }

    double duration() const override { return m_player ? m_player->duration() / 1000.0 : 0; }

    void play() override
    {
        if (!m_player)
            return;
        m_atEnd = false;
        m_player->play();
        publishChanges();
    }

    void pause() override
    {
        if (!m_player)
            return;
        m_player->pause();
        publishChanges();
    }

    void seek(double seconds, SeekCompletion completion) override
    {
        finishPendingSeek(false);
        if (!m_player) {
            if (completion)
                QTimer::singleShot(0, this, [completion] { completion(false); });
            return;
        }
        m_pendingSeek = std::move(completion);
        // GStreamer wedges on a position at or past the end (playing resumes nowhere); the platform's
        // player simply stands at the end, paused, so do that.
        if (duration() > 0 && seconds >= duration()) {
            m_player->pause();
            m_atEnd = true;
            m_pendingPosition.reset();
            const quint64 generation = ++m_seekGeneration;
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == m_seekGeneration)
                    finishPendingSeek(true);
            });
            publishChanges();
            return;
        }
        m_atEnd = false;
        m_pendingPosition = qRound64(qMax(0.0, seconds) * 1000);
        ++m_seekGeneration;
        // Qt drops a position set before the media turns seekable, which comes well after its duration.
        if (m_player->isSeekable())
            applyPendingPosition();
        publishChanges();
    }

    void replaceCurrentItemWithNone() override
    {
        finishPendingSeek(false);
        m_pendingPosition.reset();
        if (!m_player)
            return;
        tearDownAway(std::exchange(m_player, nullptr), std::exchange(m_audio, nullptr), std::exchange(m_sink, nullptr));
        m_stallCheck.stop();
        m_failed = m_loaded = m_atEnd = m_stalled = false;
        publishChanges();
    }

private:
    // A stream that runs dry leaves Qt's GStreamer backend "playing" with its clock stopped, where
    // the platform's player says it waits; a clock standing still while playing is taken as that.
    void checkForStall()
    {
        if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState) {
            // Paused reads as paused whatever this says; a resumed clock starts its count afresh.
            m_lastPosition.reset();
            m_stalled = false;
            return;
        }
        const qint64 position = m_player->position();
        bool stalled = m_stalled;
        if (position != m_lastPosition) {
            m_lastPosition = position;
            m_sinceClockMoved.start();
            stalled = false;
        } else if (m_sinceClockMoved.isValid() && m_sinceClockMoved.elapsed() >= kStallAfter.count()) {
            stalled = true;
        }
        if (stalled != m_stalled) {
            m_stalled = stalled;
            publishChanges();
        }
    }

    // Qt takes the position at once and has no seek completion of its own: report it on the next turn.
    void applyPendingPosition()
    {
        if (!m_pendingPosition)
            return;
        m_player->setPosition(*std::exchange(m_pendingPosition, std::nullopt));
        if (!m_pendingSeek)
            return;
        const quint64 generation = m_seekGeneration;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_seekGeneration)
                finishPendingSeek(true);
        });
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

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    bool m_failed = false;
    bool m_loaded = false;
    bool m_atEnd = false;
    QTimer m_stallCheck;
    std::optional<qint64> m_lastPosition; // milliseconds, while playing
    QElapsedTimer m_sinceClockMoved;
    bool m_stalled = false;
    SeekCompletion m_pendingSeek;
    std::optional<qint64> m_pendingPosition; // milliseconds
    quint64 m_seekGeneration = 0;
    PlayerItemStatus m_publishedStatus = PlayerItemStatus::unknown;
    PlayerTimeControlStatus m_publishedControl = PlayerTimeControlStatus::paused;
};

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
