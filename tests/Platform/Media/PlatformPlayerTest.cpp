// The platform player on real Qt Multimedia (GStreamer), with media made by ffmpeg and served from 127.0.0.1.
#include "Platform/Media/PlatformPlayer.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/TestSupport.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QVideoFrame>

#include <gtest/gtest.h>

#include <algorithm>

using platform::PlatformPlayer;
using platform::PlayerItemStatus;
using platform::PlayerTimeControlStatus;
using testsupport::HttpResponse;
using testsupport::kOpenMs;
using testsupport::waitUntil;

namespace {

class PlatformPlayerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        testsupport::serveMedia(server);
        // A live playlist whose segments are all missing: the demuxer retries for ever.
        server.route("/broken/live.m3u8", [](const testsupport::RecordedRequest &) {
            return HttpResponse::text(testsupport::liveHlsPlaylist(0), "application/vnd.apple.mpegurl");
        });
    }

    bool requestedSegment() const
    {
        const auto requests = server.requests();
        return std::any_of(requests.cbegin(), requests.cend(), [](const auto &r) { return r.path.endsWith(".ts"); });
    }

    std::unique_ptr<PlatformPlayer> player(const QString &path)
    {
        return PlatformPlayer::create(platform::PlayerItem{server.url(path), 3.0, QStringLiteral("Film")});
    }

    testsupport::TestHttpServer server;
};

} // namespace

TEST_F(PlatformPlayerTest, PlaysServedMediaIntoTheVideoOutput)
{
    for (const auto &c : testsupport::kPlayableMedia) {
        SCOPED_TRACE(c.path);
        auto played = player(QString::fromUtf8(c.path));
        EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), "gstreamer");
        QVideoSink output;
        int frames = 0;
        QObject::connect(&output, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &frame) {
            if (frame.isValid())
                ++frames;
        });
        played->setVideoOutput(&output);
        EXPECT_EQ(played->timeControlStatus(), PlayerTimeControlStatus::paused);
        QSignalSpy controlChanges(played.get(), &PlatformPlayer::timeControlStatusChanged);

        played->play();
        ASSERT_TRUE(waitUntil(
            [&] {
                return played->timeControlStatus() == PlayerTimeControlStatus::playing && played->currentTime() > 0.5;
            },
            kOpenMs));
        EXPECT_EQ(played->itemStatus(), PlayerItemStatus::readyToPlay);
        EXPECT_GE(controlChanges.count(), 2); // waiting, then playing
        // Under load GStreamer may report a film's duration a little after its clock starts.
        EXPECT_TRUE(waitUntil([&] { return (played->duration() > 0) == (c.duration > 0); }, kOpenMs));
        EXPECT_NEAR(played->duration(), c.duration, 0.5);
        EXPECT_TRUE(waitUntil([&] { return frames > 5; }, kOpenMs));
        EXPECT_EQ(output.videoSize(), QSize(testsupport::kFilmWidth, testsupport::kFilmHeight));

        played->pause();
        EXPECT_EQ(played->timeControlStatus(), PlayerTimeControlStatus::paused);
        played->replaceCurrentItemWithNone();
        EXPECT_FALSE(played->hasItem());
        EXPECT_EQ(played->duration(), 0);
    }
}

TEST_F(PlatformPlayerTest, AFailureIsReportedOnceAndStopsTheClock)
{
    server.route("/missing.mp4", HttpResponse::withStatus(404));
    const QString refused = testsupport::refusingURL(QStringLiteral("/film.mp4")).toString();
    for (const QString &path : {QStringLiteral("/missing.mp4"), QStringLiteral("/media/random.bin"), refused}) {
        SCOPED_TRACE(path.toStdString());
        auto played = path.startsWith(u'/')
            ? player(path)
            : PlatformPlayer::create(platform::PlayerItem{QUrl(path), 3.0, QStringLiteral("Film")});
        int failures = 0;
        QObject::connect(played.get(), &PlatformPlayer::itemStatusChanged, [&] {
            if (played->itemStatus() == PlayerItemStatus::failed)
                ++failures;
        });
        played->play();
        ASSERT_TRUE(waitUntil([&] { return played->itemStatus() == PlayerItemStatus::failed; }, kOpenMs));
        QTest::qWait(200); // GStreamer repeats the error; the status must not
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(played->timeControlStatus(), PlayerTimeControlStatus::paused);
    }
}

TEST_F(PlatformPlayerTest, FilmEndsPausedAtItsDurationAndSeeksReportCompletion)
{
    auto played = player(QStringLiteral("/media/film.mp4"));
    played->play();
    ASSERT_TRUE(waitUntil([&] { return played->timeControlStatus() == PlayerTimeControlStatus::playing; }, kOpenMs));

    // A seek overtaken by another is reported unfinished; the last one finishes.
    QList<bool> completions;
    played->seek(5, [&](bool finished) { completions.append(finished); });
    played->seek(18.5, [&](bool finished) { completions.append(finished); });
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 2; }, kOpenMs));
    EXPECT_EQ(completions, QList<bool>({false, true}));

    ASSERT_TRUE(waitUntil([&] { return played->timeControlStatus() == PlayerTimeControlStatus::paused; }, kOpenMs));
    EXPECT_EQ(played->currentTime(), played->duration());
    EXPECT_NEAR(played->duration(), testsupport::kFilmSeconds, 0.5);

    bool rewound = false;
    played->seek(0, [&](bool finished) { rewound = finished; });
    ASSERT_TRUE(waitUntil([&] { return rewound; }, kOpenMs));
    played->play();
    ASSERT_TRUE(waitUntil(
        [&] { return played->timeControlStatus() == PlayerTimeControlStatus::playing && played->currentTime() > 0; },
        kOpenMs));
    EXPECT_LT(played->currentTime(), 10);

    // Past the end stands at the end, paused, as the platform's player does.
    bool atEnd = false;
    played->seek(1'000, [&](bool finished) { atEnd = finished; });
    ASSERT_TRUE(waitUntil([&] { return atEnd; }, 2000));
    EXPECT_EQ(played->timeControlStatus(), PlayerTimeControlStatus::paused);
    EXPECT_EQ(played->currentTime(), played->duration());

    bool removed = true;
    played->seek(3, [&](bool finished) { removed = finished; });
    played->replaceCurrentItemWithNone();
    ASSERT_TRUE(waitUntil([&] { return !removed; }, 2000));
}

TEST_F(PlatformPlayerTest, TearingDownAStuckLiveStreamNeverBlocksTheGuiThread)
{
    for (int round = 0; round < 2; ++round) {
        auto stuck = player(QStringLiteral("/broken/live.m3u8"));
        stuck->play();
        ASSERT_TRUE(waitUntil([&] { return requestedSegment(); }, kOpenMs));
        QTest::qWait(500); // inside the demuxer's retries, where a teardown used to deadlock
        stuck->pause();
        stuck->replaceCurrentItemWithNone();
        stuck.reset();
        server.clearRequests();
    }

    // The GUI thread still runs, and a new player still plays.
    auto next = player(QStringLiteral("/media/film.mp4"));
    next->play();
    EXPECT_TRUE(waitUntil([&] { return next->timeControlStatus() == PlayerTimeControlStatus::playing; }, kOpenMs));
}

TEST_F(PlatformPlayerTest, AStreamThatRunsDryWaitsAndNeverClaimsToPlay)
{
    auto dry = player(QString::fromLatin1(testsupport::kFrozenLivePlaylistPath));
    dry->play();
    ASSERT_TRUE(waitUntil(
        [&] { return dry->timeControlStatus() == PlayerTimeControlStatus::playing && dry->currentTime() > 0.5; },
        kOpenMs));
    // Its three segments last six seconds; then the clock stops and the player has to say it waits.
    ASSERT_TRUE(waitUntil(
        [&] { return dry->timeControlStatus() == PlayerTimeControlStatus::waitingToPlayAtSpecifiedRate; }, kOpenMs));
    const double stoppedAt = dry->currentTime();
    EXPECT_GT(stoppedAt, 4.0);
    QTest::qWait(1500);
    EXPECT_EQ(dry->timeControlStatus(), PlayerTimeControlStatus::waitingToPlayAtSpecifiedRate);
    EXPECT_EQ(dry->currentTime(), stoppedAt);

    dry->pause();
    EXPECT_EQ(dry->timeControlStatus(), PlayerTimeControlStatus::paused);
}

namespace {

// Which threads Qt's GStreamer player logs from while it is being watched: its debug lines come
// from the code that handles the pipeline's bus messages and from the calls made on the player.
class PlayerLogWatch
{
public:
    PlayerLogWatch()
    {
        s_watch = this;
        QLoggingCategory::setFilterRules(QStringLiteral("qt.multimedia.player.debug=true"));
        m_previous = qInstallMessageHandler(&PlayerLogWatch::handle);
    }
    ~PlayerLogWatch()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_watch = nullptr;
    }
    int lines() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    QStringList onGuiThread() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_onGuiThread;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (qstrcmp(context.category, "qt.multimedia.player") != 0) {
            s_watch->m_previous(type, context, text);
            return;
        }
        const QMutexLocker locker(&s_watch->m_mutex);
        ++s_watch->m_lines;
        if (QThread::currentThread() == qApp->thread())
            s_watch->m_onGuiThread << text.simplified();
    }

    static inline PlayerLogWatch *s_watch = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    int m_lines = 0;
    QStringList m_onGuiThread;
};

} // namespace

// Qt's GStreamer backend hands a pipeline's bus messages to the player on the thread that made the
// pipeline, without a lock against the player's deletion on another. So no player of ours may be
// served on the GUI thread: not while it plays, and not while a teardown that may never end runs.
TEST_F(PlatformPlayerTest, APlayerIsNeverServedOnTheGuiThread)
{
    PlayerLogWatch watch;
    const struct
    {
        const char *path;
        std::function<bool(PlatformPlayer &)> busy;
    } cases[] = {
        {"/media/film.mp4",
         [](PlatformPlayer &p) { return p.timeControlStatus() == PlayerTimeControlStatus::playing; }},
        {"/broken/live.m3u8", [this](PlatformPlayer &) { return requestedSegment(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        auto played = player(QString::fromUtf8(c.path));
        played->play();
        ASSERT_TRUE(waitUntil([&] { return c.busy(*played); }, kOpenMs));
        played->seek(5);
        played->pause();
        played->replaceCurrentItemWithNone();
        played.reset();
        QTest::qWait(500); // whatever the pipeline still says on its way down
    }
    EXPECT_GT(watch.lines(), 0) << "the players said what they did";
    EXPECT_TRUE(watch.onGuiThread().isEmpty()) << watch.onGuiThread().join(u'\n').toStdString();
}

TEST_F(PlatformPlayerTest, PlayersTornDownOneAfterAnotherWhileBusyLeaveTheNextOnePlaying)
{
    // Each player goes while its pipeline is busy (prerolling, playing, seeking or retrying missing
    // segments); the GUI thread runs on at once.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const bool broken = round % 3 == 2;
        auto played = player(broken ? QStringLiteral("/broken/live.m3u8") : QStringLiteral("/media/film.mp4"));
        QVideoSink output;
        played->setVideoOutput(&output);
        played->play();
        if (round % 3 == 1)
            ASSERT_TRUE(waitUntil([&] { return played->currentTime() > 0.2; }, kOpenMs));
        else if (broken)
            QTest::qWait(300);
        if (round % 2)
            played->seek(10);
        played->replaceCurrentItemWithNone();
        played.reset();
        QTest::qWait(round % 4 * 10);
    }
    auto next = player(QStringLiteral("/media/film.mp4"));
    next->play();
    EXPECT_TRUE(waitUntil([&] { return next->timeControlStatus() == PlayerTimeControlStatus::playing; }, kOpenMs));
}
