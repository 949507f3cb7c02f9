// The controller on real libVLC, with media made by ffmpeg and served from 127.0.0.1.
#include "support/ControllerFixture.h"

#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Playback/LibVlcEngine.h"
#include "Playback/VideoSurface.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

using Kind = VLCPlaybackController::Phase::Kind;
using testsupport::HttpResponse;
using testsupport::kOpenMs;
using testsupport::waitUntil;

namespace {

class LibVlcPlayback : public ::testing::Test
{
public:
    using Phase = VLCPlaybackController::Phase;

    void SetUp() override
    {
        platform::AudioSession::shared().resetForTesting();
        engine = std::make_shared<LibVlcEngine>(QStringList{QStringLiteral("--aout=adummy")});
        controller = std::make_unique<VLCPlaybackController>(false, engine);
        VLCPlaybackController::Timing timing;
        timing.progressInterval = std::chrono::milliseconds(250);
        controller->setTimingForTesting(timing);
        view.resize(640, 360);
        controller->attach(&view);
        server.serveDirectory("/media", testsupport::mediaDirectory());
    }

    void TearDown() override
    {
        controller->shutdown();
        controller.reset();
        PlaybackOwnership::stopCurrent();
        platform::IdleTimer::shared().setDisabled(false);
    }

    WebURL served(const QString &path) const { return *WebURL::fromString(server.url(path).toString()); }

    void playFilm()
    {
        testsupport::filmMp4();
        controller->start(served(QStringLiteral("/media/film.mp4")), QStringLiteral("Film"));
        ASSERT_TRUE(
            waitUntil([&] { return controller->phase().kind() == Kind::Playing && controller->canSeek(); }, kOpenMs))
            << controller->failureMessage().value_or(QString()).toStdString();
    }

    bool waitForSeekToEnd()
    {
        return waitUntil([&] { return !controller->isSeekRunningForTesting(); }, 35'000);
    }

    // Waits for the seek just requested to end, and answers whether it landed: a seek that failed,
    // or whose wait ran out, fails the test that asked.
    bool seekLanded()
    {
        if (!waitForSeekToEnd()) {
            ADD_FAILURE() << "the seek never ended";
            return false;
        }
        if (controller->phase().kind() == Kind::Failed) {
            ADD_FAILURE() << "the seek failed: " << controller->phase().message().toStdString();
            return false;
        }
        return true;
    }

    testsupport::TestHttpServer server;
    std::shared_ptr<LibVlcEngine> engine;
    std::unique_ptr<VLCPlaybackController> controller;
    VideoSurface view;
};

TEST_F(LibVlcPlayback, PlaysAFilmIntoTheSurfacePausesAndResumes)
{
    playFilm();
    EXPECT_EQ(controller->duration(), double(testsupport::kFilmSeconds));
    ASSERT_TRUE(waitUntil([&] { return view.framesPresented() > 5; }, 5000));
    const QImage frame = view.currentFrame();
    EXPECT_EQ(frame.size(), QSize(480, 360)) << "made at the size shown, the padding left out";
    EXPECT_EQ(view.pictureRect(), QRect(80, 0, 480, 360)) << "fitted with bars at the sides";
    EXPECT_TRUE(platform::IdleTimer::shared().isDisabled());

    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::paused());
    ASSERT_TRUE(waitUntil([&] { return controller->playerForTesting()->state() == EngineState::Paused; }, 5000));
    const double pausedAt = controller->elapsed();
    QTest::qWait(600);
    EXPECT_NEAR(controller->elapsed(), pausedAt, 0.3);
    EXPECT_EQ(controller->phase(), Phase::paused());

    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::loading());
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == Phase::playing(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return controller->elapsed() > pausedAt + 0.4; }, 5000));
}

TEST_F(LibVlcPlayback, SeeksAndFifteenSecondJumpsLandWithinAQuarterSecond)
{
    playFilm();
    const struct
    {
        const char *name;
        std::function<void(VLCPlaybackController &)> request;
        double target;
    } cases[] = {
        {"slider to 10 %", [](VLCPlaybackController &c) { c.seek(0.1); }, 2.0},
        {"15 s forward", [](VLCPlaybackController &c) { c.jump(15); }, 17.0},
        {"15 s back", [](VLCPlaybackController &c) { c.jump(-15); }, 2.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->togglePlayback(); // paused, so the clock stays where the seek put it
        ASSERT_TRUE(waitUntil([&] { return controller->playerForTesting()->state() == EngineState::Paused; }, 5000));
        c.request(*controller);
        ASSERT_TRUE(waitForSeekToEnd());
        ASSERT_EQ(controller->phase(), Phase::paused()) << controller->failureMessage().value_or("").toStdString();
        EXPECT_NEAR(controller->playerForTesting()->time() / 1000.0, c.target, 0.25);
        EXPECT_NEAR(controller->elapsed(), c.target, 0.25);
        controller->togglePlayback();
        ASSERT_TRUE(waitUntil([&] { return controller->phase() == Phase::playing(); }, 5000));
    }
    // While playing, the seek resumes playback once it has landed.
    controller->seek(0.5);
    EXPECT_EQ(controller->phase(), Phase::loading());
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(controller->phase(), Phase::playing());
    EXPECT_NEAR(controller->elapsed(), 10.0, 0.5);
}

// Made once a seek was requested: what is published after the seek has ended (the landing first)
// only goes forward.
class ElapsedWatch
{
public:
    explicit ElapsedWatch(VLCPlaybackController &controller) : m_controller(controller)
    {
        m_connection = QObject::connect(&controller, &VLCPlaybackController::elapsedChanged, [this] {
            if (m_controller.isSeekRunningForTesting())
                return;
            const double now = m_controller.elapsed();
            if (m_last && now < *m_last)
                m_setbacks << QStringLiteral("%1 -> %2").arg(*m_last).arg(now);
            m_last = now;
        });
    }
    ~ElapsedWatch() { QObject::disconnect(m_connection); }
    QStringList setbacks() const { return m_setbacks; }

private:
    VLCPlaybackController &m_controller;
    QMetaObject::Connection m_connection;
    std::optional<double> m_last;
    QStringList m_setbacks;
};

TEST_F(LibVlcPlayback, SeeksOnHlsAndMatroskaLandWhereAsked)
{
    testsupport::filmMkv();
    testsupport::hlsVodDirectory();
    const struct
    {
        const char *path;
    } sources[] = {{"/media/hls-vod/index.m3u8"}, {"/media/film.mkv"}};
    for (const auto &source : sources) {
        SCOPED_TRACE(source.path);
        controller->start(served(QString::fromUtf8(source.path)), QStringLiteral("Film"));
        ASSERT_TRUE(
            waitUntil([&] { return controller->phase().kind() == Kind::Playing && controller->canSeek(); }, kOpenMs))
            << controller->failureMessage().value_or(QString()).toStdString();
        // An HLS clock starts once the first segments are in and then moves in steps of about a second.
        ASSERT_TRUE(waitUntil([&] { return controller->elapsed() >= 1.0; }, kOpenMs));

        // A paused jump stays paused on the landing. It comes first, while 15 s on stay well inside
        // the film: to find an HLS landing the input has to play a little, unseen.
        controller->togglePlayback();
        ASSERT_TRUE(waitUntil([&] { return controller->playerForTesting()->state() == EngineState::Paused; }, kOpenMs));
        const qint64 framesBefore = view.framesPresented();
        controller->jump(15);
        const double pausedTarget = controller->elapsed();
        ASSERT_TRUE(seekLanded());
        ASSERT_EQ(controller->phase(), Phase::paused());
        EXPECT_NEAR(controller->elapsed(), pausedTarget, 0.25);
        EXPECT_GT(view.framesPresented(), framesBefore) << "the landing picture is shown";
        const double pausedAt = controller->elapsed();
        QTest::qWait(1200);
        EXPECT_EQ(controller->elapsed(), pausedAt) << "a paused landing does not move";
        controller->togglePlayback();
        ASSERT_TRUE(
            waitUntil([&] { return controller->phase() == Phase::playing() && !controller->isBuffering(); }, kOpenMs));

        const struct
        {
            const char *name;
            std::function<void(VLCPlaybackController &)> request;
            double target;
        } requests[] = {
            {"slider to 73 % while playing", [](VLCPlaybackController &c) { c.seek(0.73); }, 14.6},
            {"15 s back while playing", [](VLCPlaybackController &c) { c.jump(-15); }, -15.0},
        };
        for (const auto &r : requests) {
            SCOPED_TRACE(r.name);
            const double target = r.target < 0 ? controller->elapsed() + r.target : r.target;
            r.request(*controller);
            ElapsedWatch watch(*controller);
            ASSERT_TRUE(seekLanded());
            ASSERT_EQ(controller->phase(), Phase::playing());
            const double landed = controller->elapsed();
            EXPECT_NEAR(landed, std::max(target, 0.0), 0.25) << "committed only where the player really is";
            // Past the second in which an HLS input still reports the start of its segment.
            EXPECT_TRUE(waitUntil([&] { return controller->elapsed() > landed + 1.0; }, kOpenMs))
                << "playback goes on from the landing";
            EXPECT_TRUE(watch.setbacks().isEmpty()) << watch.setbacks().join(u',').toStdString();
        }
    }
}

// A film whose timestamps leap far ahead a little after the place asked for: libVLC's clock reads
// that place when the paused input plays again, and its next report has leapt. A landing taken
// from that first report would be left at once; the clock really runs past the leap, far from the
// target, on both attempts, so the seek fails.
TEST_F(LibVlcPlayback, AJumpWhoseClockLeapsAwayAsItPlaysAgainIsNotCommittedAtTheTarget)
{
    testsupport::leapingFilmMkv();
    controller->start(served(QStringLiteral("/media/film-leap.mkv")), QStringLiteral("Film"));
    ASSERT_TRUE(
        waitUntil([&] { return controller->phase().kind() == Kind::Playing && controller->canSeek(); }, kOpenMs))
        << controller->failureMessage().value_or(QString()).toStdString();
    // Paused, the jump's input reads about 1.4 s of the film before it plays again, and about a
    // quarter second more by libVLC's next report: a leap 1.42 s to 1.77 s past the target shows in
    // the second report and not in the first, on a busy machine too. This one lies in the middle.
    controller->togglePlayback();
    ASSERT_TRUE(waitUntil([&] { return controller->playerForTesting()->state() == EngineState::Paused; }, kOpenMs));
    const double target = testsupport::kLeapAtSeconds - 1.58;
    controller->seek(target / controller->duration());
    ASSERT_TRUE(waitForSeekToEnd());
    if (controller->phase().kind() != Kind::Failed) {
        const double landed = controller->elapsed();
        controller->togglePlayback();
        const bool leapt = waitUntil([&] { return controller->elapsed() > landed + 10.0; }, 3000);
        FAIL() << "committed at " << landed << " s; " << (leapt ? "the clock then leapt to " : "then played to ")
               << controller->elapsed() << " s";
    }
    EXPECT_EQ(controller->phase(), failedWith(kSeekFailed));
}

TEST_F(LibVlcPlayback, ListsAndSelectsTracks)
{
    playFilm();
    ASSERT_TRUE(waitUntil(
        [&] { return controller->audioTracks().size() == 2 && controller->subtitleTracks().size() == 1; }, 5000));
    EXPECT_TRUE(controller->audioTracks().at(0).isSelected);
    EXPECT_FALSE(controller->subtitleTracks().at(0).isSelected) << "subtitles start off";
    for (const VLCPlaybackController::Track &track : controller->audioTracks() + controller->subtitleTracks())
        EXPECT_FALSE(track.name.isEmpty());
    // The film's own record of each track: its language code and title, for the menu to name it in
    // the interface language.
    const auto record = [](const VLCPlaybackController::Track &track) {
        return (track.language + u'/' + track.title).toStdString();
    };
    EXPECT_EQ(record(controller->audioTracks().at(0)), "ita/Italiano");
    EXPECT_EQ(record(controller->audioTracks().at(1)), "eng/English");
    EXPECT_EQ(controller->subtitleTracks().at(0).language, QStringLiteral("ita"));

    const QString second = controller->audioTracks().at(1).id;
    controller->selectAudio(second);
    ASSERT_TRUE(waitUntil([&] { return controller->audioTracks().at(1).isSelected; }, 5000));
    EXPECT_FALSE(controller->audioTracks().at(0).isSelected);

    const QString subtitle = controller->subtitleTracks().at(0).id;
    controller->selectSubtitle(subtitle);
    ASSERT_TRUE(waitUntil([&] { return controller->subtitleTracks().at(0).isSelected; }, 5000));
    controller->selectSubtitle(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !controller->subtitleTracks().at(0).isSelected; }, 5000));
}

TEST_F(LibVlcPlayback, AudioOnlyStopsTheFramesAndBringsThemBack)
{
    playFilm();
    ASSERT_TRUE(waitUntil([&] { return view.framesPresented() > 0; }, 5000));
    controller->toggleAudioOnly();
    EXPECT_EQ(controller->playerForTesting()->renderTarget(), nullptr);
    const auto videoSelected = [&] {
        const QList<EngineTrack> video = controller->playerForTesting()->tracks(EngineTrackKind::Video);
        return std::any_of(video.cbegin(), video.cend(), [](const EngineTrack &t) { return t.isSelected; });
    };
    EXPECT_FALSE(videoSelected());
    QTest::qWait(300);
    const qint64 frames = view.framesPresented();
    QTest::qWait(700);
    EXPECT_EQ(view.framesPresented(), frames);
    EXPECT_EQ(controller->phase(), Phase::playing()) << "audio goes on";

    controller->toggleAudioOnly();
    EXPECT_TRUE(videoSelected());
    ASSERT_TRUE(waitUntil([&] { return view.framesPresented() > frames + 3; }, 5000));
}

TEST_F(LibVlcPlayback, AFilmPlayedToItsEndFinishes)
{
    playFilm();
    controller->seek(0.85);
    ASSERT_TRUE(waitForSeekToEnd());
    ASSERT_TRUE(waitUntil([&] { return controller->phase().kind() != Kind::Playing; }, testsupport::kOpenMs));
    EXPECT_EQ(controller->phase(), Phase::finished());
    EXPECT_FALSE(PlaybackOwnership::owns(controller.get()));
}

TEST_F(LibVlcPlayback, TheSliderAtTheEndFinishesTheFilm)
{
    // Matroska once landed seconds from the start when asked for its very length, and HLS ended
    // before its clock said anything after the jump.
    testsupport::filmMkv();
    testsupport::hlsVodDirectory();
    for (const char *path : {"/media/film.mp4", "/media/hls-vod/index.m3u8", "/media/film.mkv"}) {
        SCOPED_TRACE(path);
        controller->start(served(QString::fromUtf8(path)), QStringLiteral("Film"));
        ASSERT_TRUE(
            waitUntil([&] { return controller->phase().kind() == Kind::Playing && controller->canSeek(); }, kOpenMs))
            << controller->failureMessage().value_or(QString()).toStdString();
        controller->seek(1.0);
        ASSERT_TRUE(waitUntil(
            [&] { return controller->phase().kind() != Kind::Playing && controller->phase().kind() != Kind::Loading; },
            kOpenMs));
        EXPECT_EQ(controller->phase(), Phase::finished());
        EXPECT_FALSE(PlaybackOwnership::owns(controller.get()));
    }
}

TEST_F(LibVlcPlayback, ALiveStreamThatIsCutIsAnInterruption)
{
    // The transport stream trickles out like a broadcast, without a length, then the server goes away.
    const QString ts = testsupport::filmTs();
    server.route("/live.ts", [ts](const testsupport::RecordedRequest &) {
        HttpResponse response = HttpResponse::file(ts);
        response.acceptRanges = false;
        response.framing = testsupport::HttpFraming::chunked;
        response.chunkSize = 16 * 1024;
        response.chunkDelay = std::chrono::milliseconds(150);
        return response;
    });
    controller->start(served(QStringLiteral("/live.ts")), QStringLiteral("Diretta"));
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == Phase::playing(); }, kOpenMs))
        << controller->failureMessage().value_or("").toStdString();
    QTest::qWait(1000);
    EXPECT_FALSE(controller->canSeek());
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return controller->phase().kind() == Kind::Failed; }, 20'000));
    EXPECT_EQ(controller->phase(), failedWith(kInterrupted));
}

TEST_F(LibVlcPlayback, AMissingStreamARefusedPortOrAWebPageIsUnavailable)
{
    server.route("/missing.mp4", HttpResponse::withStatus(404));
    // libVLC opens the page, calls it playing and reaches its end: nothing was ever there to interrupt.
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Benvenuti</title></head><body>\n";
    for (int line = 0; line < 200; ++line)
        page += "<p>Il servizio \xc3\xa8 in manutenzione.</p>\n";
    server.route("/film.mp4", HttpResponse::text(page + "</body></html>\n", "text/html; charset=utf-8"));
    const QUrl refused = testsupport::refusingURL(QStringLiteral("/film.mp4"));
    for (const WebURL &url : {served(QStringLiteral("/missing.mp4")), *WebURL::fromString(refused.toString()),
                              served(QStringLiteral("/film.mp4"))}) {
        SCOPED_TRACE(url.absoluteString().toStdString());
        controller->start(url, QStringLiteral("Film"));
        ASSERT_TRUE(waitUntil([&] { return controller->phase().kind() == Kind::Failed; }, kOpenMs));
        EXPECT_EQ(controller->phase(), failedWith(kUnavailable));
        EXPECT_FALSE(controller->playerForTesting());
    }
}

TEST_F(LibVlcPlayback, ASoundWithoutPictureCountsAsPlayingOnceItIsHeard)
{
    // Only libVLC's statistics tell that a sound was played; no picture ever comes.
    testsupport::soundOnlyAac();
    controller->start(served(QStringLiteral("/media/sound.aac")), QStringLiteral("Radio"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return controller->phase() == Phase::playing() && !controller->showsLoading() && controller->elapsed() > 0;
        },
        kOpenMs))
        << controller->failureMessage().value_or(QString()).toStdString();
    EXPECT_EQ(view.framesPresented(), 0);
}

TEST_F(LibVlcPlayback, ClosingAStalledStreamDoesNotHoldTheScreen)
{
    // The server accepts and then says nothing for far longer than the test runs.
    server.route("/stalled.ts", [](const testsupport::RecordedRequest &) {
        HttpResponse response = HttpResponse::generated(1 << 20);
        response.headerDelay = std::chrono::milliseconds(20'000);
        return response;
    });
    controller->start(served(QStringLiteral("/stalled.ts")), QStringLiteral("Diretta"));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }, 5000));
    QElapsedTimer clock;
    clock.start();
    controller->shutdown();
    EXPECT_LT(clock.elapsed(), 5'000) << "the engine's stop runs off the GUI thread";
    EXPECT_EQ(controller->phase(), Phase::idle());
    server.stop();
}

TEST_F(LibVlcPlayback, ALiveWindowIsLiveWhetherTheCatalogOrThePlaylistSaysSo)
{
    // libVLC calls a sliding HLS window seekable, with the window (6 s here) as its length.
    testsupport::serveMedia(server);
    const struct
    {
        const char *name;
        bool catalogLive;
    } cases[] = {{"a live channel of the catalog", true}, {"a playlist without an end", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        controller->start(served(QString::fromLatin1(testsupport::kLivePlaylistPath)), QStringLiteral("Diretta"),
                          c.catalogLive);
        bool everSeekable = false;
        const QMetaObject::Connection watch =
            QObject::connect(controller.get(), &VLCPlaybackController::isSeekableChanged,
                             [&] { everSeekable |= controller->canSeek(); });
        ASSERT_TRUE(
            waitUntil([&] { return controller->phase() == Phase::playing() && controller->elapsed() > 0; }, kOpenMs))
            << controller->failureMessage().value_or("").toStdString();
        EXPECT_TRUE(controller->isLive());

        // The keys and the slider ask for seeks; none may run, and the stream goes on.
        for (const double jump : {-15.0, 15.0})
            controller->jump(jump);
        controller->seek(0.5);
        EXPECT_FALSE(controller->isSeekRunningForTesting());
        const double before = controller->elapsed();
        // Well past the window's length, where libVLC's clock would read "0:08 / 0:06".
        EXPECT_TRUE(waitUntil([&] { return controller->elapsed() > std::max(before, 6.0) + 2.0; }, 20'000));
        EXPECT_EQ(controller->phase(), Phase::playing());
        EXPECT_FALSE(everSeekable) << "the seek bar never showed";

        // The desktop's media controls get no length to show.
        controller->toggleAudioOnly();
        const auto &info = platform::NowPlayingInfoCenter::shared().nowPlayingInfo();
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->playbackDuration);
        EXPECT_FALSE(info->elapsedPlaybackTime);
        controller->toggleAudioOnly();
        QObject::disconnect(watch);

        // A catalog's live channel is taken at its word: its server is asked nothing but the stream.
        const QList<testsupport::RecordedRequest> requests = server.requests();
        const bool probed = std::any_of(requests.cbegin(), requests.cend(), [](const auto &request) {
            return !request.header("User-Agent").contains("LibVLC");
        });
        EXPECT_EQ(probed, !c.catalogLive);
    }
}

TEST_F(LibVlcPlayback, AStallInTheMiddleShowsLoadingWithinASecondAndPlaybackGoesOnAfterIt)
{
    testsupport::serveStallingFilm(server, "/stalling.mp4", std::chrono::milliseconds(6'000));
    controller->start(served(QStringLiteral("/stalling.mp4")), QStringLiteral("Film"));
    ASSERT_TRUE(
        waitUntil([&] { return controller->phase() == Phase::playing() && controller->elapsed() >= 1.0; }, kOpenMs));

    // When the clock last moved, as closely as the test can see it, and the longest step it took
    // before: a busy machine moves it in longer steps, and the watch allows for the pace it saw.
    QElapsedTimer sinceClockMoved;
    sinceClockMoved.start();
    qint32 clock = controller->playerForTesting()->time();
    qint64 longestStepMs = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (controller->playerForTesting() && controller->playerForTesting()->time() != clock) {
                clock = controller->playerForTesting()->time();
                longestStepMs = std::max(longestStepMs, sinceClockMoved.restart());
            }
            return controller->showsLoading();
        },
        15'000));
    EXPECT_LE(sinceClockMoved.elapsed(), std::max<qint64>(1'500, longestStepMs + 1'000))
        << "the panel shows within a second of the picture stopping; the clock's longest step was " << longestStepMs
        << " ms";
    EXPECT_EQ(controller->phase(), Phase::playing());
    const double stoppedAt = controller->elapsed();

    ASSERT_TRUE(waitUntil([&] { return !controller->showsLoading(); }, 15'000));
    EXPECT_TRUE(waitUntil([&] { return controller->elapsed() > stoppedAt + 1.0; }, 5'000)) << "playback goes on";
    EXPECT_EQ(controller->phase(), Phase::playing());
}

TEST_F(LibVlcPlayback, AFilmFromAServerThatIgnoresRangesLandsEachJumpByOpeningItAgainAndReadingOn)
{
    testsupport::heavyFilmMp4();
    testsupport::serveMediaWithoutRanges(server, "/plain");
    const QByteArray path = "/plain/film-heavy.mp4";
    controller->start(served(QString::fromUtf8(path)), QStringLiteral("Film"));
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == Phase::playing() && controller->canSeek(); }, kOpenMs))
        << controller->failureMessage().value_or(QString()).toStdString();
    EXPECT_EQ(controller->duration(), double(testsupport::kHeavyFilmSeconds));
    EXPECT_FALSE(controller->isLive());
    ASSERT_TRUE(waitUntil([&] { return controller->elapsed() >= 1.0; }, kOpenMs));

    const auto filmRequests = [&] {
        const QList<testsupport::RecordedRequest> requests = server.requests();
        return std::count_if(requests.cbegin(), requests.cend(), [&](const auto &r) { return r.path == path; });
    };
    const struct
    {
        const char *name;
        double seconds;
    } jumps[] = {{"15 s on", 15}, {"15 s back", -15}, {"30 s on", 30}, {"30 s back", -30}};
    for (const auto &j : jumps) {
        SCOPED_TRACE(j.name);
        const auto requestsBefore = filmRequests();
        controller->jump(j.seconds);
        const double target = controller->elapsed();
        ASSERT_TRUE(seekLanded());
        EXPECT_EQ(controller->phase(), Phase::playing());
        EXPECT_NEAR(controller->elapsed(), target, 0.5);
        EXPECT_NEAR(controller->playerForTesting()->time() / 1000.0, target, 0.5);
        EXPECT_TRUE(waitUntil([&] { return controller->elapsed() > target + 1.0; }, 5000)) << "it plays on";
        EXPECT_GT(filmRequests(), requestsBefore) << "opened again";
        EXPECT_TRUE(controller->notice().isEmpty());
    }
}

TEST_F(LibVlcPlayback, AJumpBackOnAServerThatWillNotSendTheFilmAgainPlaysOnWithANotice)
{
    const QString film = testsupport::longFilmMp4();
    // The film, whole, until the server stops sending it.
    auto refusing = std::make_shared<std::atomic<bool>>(false);
    server.route("/once.mp4", [film, refusing](const testsupport::RecordedRequest &) {
        if (refusing->load())
            return HttpResponse::withStatus(503);
        HttpResponse response = HttpResponse::file(film);
        response.acceptRanges = false;
        return response;
    });
    controller->start(served(QStringLiteral("/once.mp4")), QStringLiteral("Film"));
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == Phase::playing() && controller->canSeek(); }, kOpenMs))
        << controller->failureMessage().value_or(QString()).toStdString();
    controller->jump(15);
    ASSERT_TRUE(seekLanded());
    refusing->store(true);

    const double before = controller->elapsed();
    controller->jump(-15);
    ASSERT_TRUE(seekLanded());
    EXPECT_EQ(controller->phase(), Phase::playing());
    EXPECT_NEAR(controller->elapsed(), before, 1.0) << "where it was";
    EXPECT_EQ(controller->notice(), L10n::tr(QStringLiteral("Questo server non permette di tornare indietro.")));
    EXPECT_TRUE(waitUntil([&] { return controller->elapsed() > before + 1.5; }, 5000)) << "it plays on";
    EXPECT_EQ(controller->phase(), Phase::playing());
}

TEST_F(LibVlcPlayback, SoundComesBackAfterASeekAndAJumpUnlessTheUserMutedIt)
{
    // ALSA's null device takes the sound and keeps a mute state, which the dummy output does not.
    controller->shutdown();
    controller = std::make_unique<VLCPlaybackController>(
        false,
        std::make_shared<LibVlcEngine>(
            QStringList{QStringLiteral("--aout=alsa"), QStringLiteral("--alsa-audio-device=null")}));
    controller->attach(&view);
    for (const bool userMuted : {false, true}) {
        SCOPED_TRACE(userMuted ? "muted by the user" : "not muted");
        playFilm();
        controller->setMuted(userMuted);
        // Applied at once, or when a landing check of the start still running gives the sound back.
        ASSERT_TRUE(waitUntil([&] { return controller->playerForTesting()->isMuted() == userMuted; }, 5000));
        const struct
        {
            const char *name;
            std::function<void(VLCPlaybackController &)> request;
        } requests[] = {
            {"slider to 85 %", [](VLCPlaybackController &c) { c.seek(0.85); }},
            {"15 s back", [](VLCPlaybackController &c) { c.jump(-15); }},
        };
        for (const auto &r : requests) {
            SCOPED_TRACE(r.name);
            r.request(*controller);
            // The landing is found with the sound off...
            bool silencedMeanwhile = false;
            ASSERT_TRUE(waitUntil(
                [&] {
                    if (controller->playerForTesting())
                        silencedMeanwhile |= controller->playerForTesting()->isMuted();
                    return !controller->isSeekRunningForTesting();
                },
                35'000));
            ASSERT_EQ(controller->phase(), Phase::playing()) << controller->failureMessage().value_or("").toStdString();
            EXPECT_TRUE(silencedMeanwhile);
            // ...and then the sound is as the user left it.
            EXPECT_EQ(controller->playerForTesting()->isMuted(), userMuted);
        }
        controller->setMuted(false);
    }
}

TEST_F(LibVlcPlayback, ASecondJumpWhileTheFirstLandsAddsUp)
{
    testsupport::longFilmMp4();
    controller->start(served(QStringLiteral("/media/film-long.mp4")), QStringLiteral("Film"));
    ASSERT_TRUE(
        waitUntil([&] { return controller->phase().kind() == Kind::Playing && controller->canSeek(); }, kOpenMs));
    controller->togglePlayback(); // paused, so the clock stays where the jumps put it
    ASSERT_TRUE(waitUntil([&] { return controller->playerForTesting()->state() == EngineState::Paused; }, 5000));
    controller->seek(10.0 / testsupport::kLongFilmSeconds);
    ASSERT_TRUE(seekLanded());
    const double from = controller->elapsed();
    ASSERT_NEAR(from, 10.0, 0.25);

    controller->jump(15);
    ASSERT_TRUE(waitUntil([&] { return controller->activeSeekTimeForTesting().has_value(); }, 5000));
    controller->jump(15);
    EXPECT_DOUBLE_EQ(controller->elapsed(), from + 30) << "the second press counts from the first one's target";
    ASSERT_TRUE(seekLanded());
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_NEAR(controller->elapsed(), from + 30, 0.25);
    EXPECT_NEAR(controller->playerForTesting()->time() / 1000.0, from + 30, 0.25);
}

namespace {

QMutex g_libVlcMessagesMutex;
int g_libVlcMessages = 0;

void countLibVlcMessages(QtMsgType, const QMessageLogContext &context, const QString &)
{
    if (context.category && QByteArrayView(context.category) == "tolvarind.libvlc") {
        const QMutexLocker locker(&g_libVlcMessagesMutex);
        ++g_libVlcMessages;
    }
}

} // namespace

namespace {

QMutex g_scalerMessagesMutex;
QStringList g_scalerMessages;

void keepScalerMessages(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArrayView(context.category) == "tolvarind.libvlc" &&
        message.startsWith(QLatin1String("swscale:"))) {
        const QMutexLocker locker(&g_scalerMessagesMutex);
        g_scalerMessages << message;
    }
}

} // namespace

// The decoder pads the picture (320 x 240 decodes into 320 x 258 rows); for a source whose size only
// the decoder knows, libVLC stretched the 240 visible rows over the padded buffer and the engine
// scaled them back. libVLC's scaler names what it converts: "320x240 (320x258) chroma: I420 ->
// 320x240 (320x240) ...": its result, the buffer, must be the visible picture.
TEST_F(LibVlcPlayback, EverySourceFillsABufferOfItsVisibleSizeWithoutLibVlcScaling)
{
    testsupport::serveMedia(server);
    QLoggingCategory::setFilterRules(QStringLiteral("tolvarind.libvlc.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(&keepScalerMessages);
    // Pictures into our buffer; libVLC also scales its own small overlays on the way.
    const QRegularExpression conversion(
        QStringLiteral(R"((\d+x\d+) \(\d+x\d+\) chroma: [IJ]420 -> (\d+x\d+) \(\d+x\d+\) chroma: [IJ]420)"));
    const struct
    {
        const char *name;
        QString path;
        bool live;
    } sources[] = {
        {"live HLS", QString::fromLatin1(testsupport::kLivePlaylistPath), true},
        {"MPEG-TS", QStringLiteral("/media/film.ts"), false},
        {"MP4", QStringLiteral("/media/film.mp4"), false},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.name);
        {
            const QMutexLocker locker(&g_scalerMessagesMutex);
            g_scalerMessages.clear();
        }
        const qint64 frames = view.framesPresented();
        controller->start(served(source.path), QStringLiteral("Sorgente"), source.live);
        ASSERT_TRUE(waitUntil([&] { return view.framesPresented() > frames + 5; }, kOpenMs))
            << controller->failureMessage().value_or(QString()).toStdString();
        EXPECT_EQ(view.currentFrame().size(), QSize(480, 360)) << "the picture's own shape, no padding in it";
        controller->shutdown();
        const QMutexLocker locker(&g_scalerMessagesMutex);
        const std::string visible =
            QStringLiteral("%1x%2").arg(testsupport::kFilmWidth).arg(testsupport::kFilmHeight).toStdString();
        int conversions = 0;
        for (const QString &message : std::as_const(g_scalerMessages)) {
            const QRegularExpressionMatch sizes = conversion.match(message);
            if (!sizes.hasMatch())
                continue;
            ++conversions;
            EXPECT_EQ(sizes.captured(1).toStdString(), visible) << message.toStdString();
            EXPECT_EQ(sizes.captured(2).toStdString(), visible) << message.toStdString();
        }
        // The padded picture goes through libVLC's scaler on its way into the buffer in any case.
        EXPECT_GT(conversions, 0) << g_scalerMessages.join(u'\n').toStdString();
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}

// While paused libVLC hands the same picture over again several times a second: it is shown once,
// and made again only when the surface's size changes.
TEST_F(LibVlcPlayback, APausedPictureHandedOverAgainIsNotPaintedAgain)
{
    view.show(); // a hidden widget hears of no resize
    playFilm();
    ASSERT_TRUE(waitUntil([&] { return view.framesPresented() > 5; }, 5000));
    controller->togglePlayback();
    ASSERT_TRUE(waitUntil([&] { return controller->playerForTesting()->state() == EngineState::Paused; }, 5000));
    QTest::qWait(400);
    const qint64 paused = view.framesPresented();
    QTest::qWait(1000);
    EXPECT_EQ(view.framesPresented(), paused);

    view.resize(800, 450);
    ASSERT_TRUE(waitUntil([&] { return view.framesPresented() > paused; }, 5000)) << "a new size makes it again";
    EXPECT_EQ(view.currentFrame().size(), QSize(600, 450));
    QTest::qWait(600);
    EXPECT_EQ(view.framesPresented(), paused + 1);

    controller->togglePlayback();
    EXPECT_TRUE(waitUntil([&] { return view.framesPresented() > paused + 5; }, 5000)) << "playing shows every picture";
}

// A jump shows the picture of its new place as soon as it is decoded: until the input has run a
// little, unseen, the engine's time still reads where the jump came from, and the picture is already
// the new place's. Before, every picture waited for the landing to be confirmed.
TEST_F(LibVlcPlayback, AJumpShowsItsNewPictureBeforeItsLandingIsConfirmed)
{
    testsupport::longFilmMp4();
    std::unique_ptr<EnginePlayer> player = engine->makePlayer({});
    player->setMedia(engine->makeMedia(served(QStringLiteral("/media/film-long.mp4"))));
    player->setRenderTarget(&view);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->time() >= 1000 && player->isSeekable(); }, kOpenMs));
    for (const qint32 offset : {15'000, 20'000, -15'000}) {
        SCOPED_TRACE(offset);
        player->pause();
        ASSERT_TRUE(waitUntil([&] { return player->state() == EngineState::Paused; }, kOpenMs));
        QTest::qWait(300);
        const QImage before = view.currentFrame();
        const qint32 from = player->time();
        std::optional<qint32> timeAtNewPicture;
        const QMetaObject::Connection watch = QObject::connect(&view, &VideoSurface::framePresented, [&] {
            if (!timeAtNewPicture && view.currentFrame() != before)
                timeAtNewPicture = player->time();
        });
        bool landed = false;
        ASSERT_TRUE(player->jump(offset, [&] { landed = true; }));
        ASSERT_TRUE(waitUntil([&] { return landed; }, 35'000));
        QObject::disconnect(watch);
        EXPECT_NEAR(player->time(), from + offset, 250);
        ASSERT_TRUE(timeAtNewPicture) << "the new place's picture is shown";
        EXPECT_LT(std::abs(*timeAtNewPicture - from), 1000) << "shown only once the landing was confirmed";
        EXPECT_EQ(player->state(), EngineState::Paused);
        player->play();
        ASSERT_TRUE(waitUntil([&] { return player->state() == EngineState::Playing; }, kOpenMs));
        QTest::qWait(500);
    }
    player->stop();
}

// libVLC's pictures and frames are large blocks, freed when a player stops. The C library maps such
// a block on its own, but after the first free it took every block that size from its arenas and
// kept them there once freed: the program grew by hundreds of MB over an evening of channels.
TEST_F(LibVlcPlayback, LargeBlocksStayMappedOnceAPlayerExists)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#else
    const std::unique_ptr<EnginePlayer> player = engine->makePlayer({});
    ASSERT_TRUE(player);
    constexpr std::size_t kPicture = 3 * 1024 * 1024; // a 1080p picture
    for (int round = 0; round < 3; ++round) {
        void *block = std::malloc(kPicture);
        ASSERT_TRUE(block);
        std::memset(block, 1, kPicture);
        const std::size_t mapped = mallinfo2().hblkhd;
        std::free(block);
        EXPECT_GE(mapped, kPicture) << "round " << round << ": taken from an arena, kept there once freed";
    }
#endif
}

TEST_F(LibVlcPlayback, LibVlcSpeaksThroughItsLoggingCategoryOnlyWhenAskedTo)
{
    const QtMessageHandler previous = qInstallMessageHandler(&countLibVlcMessages);
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "by default");
        QLoggingCategory::setFilterRules(enabled ? QStringLiteral("tolvarind.libvlc.debug=true") : QString());
        {
            const QMutexLocker locker(&g_libVlcMessagesMutex);
            g_libVlcMessages = 0;
        }
        playFilm();
        controller->shutdown();
        const QMutexLocker locker(&g_libVlcMessagesMutex);
        EXPECT_EQ(g_libVlcMessages > 0, enabled) << g_libVlcMessages;
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
}

} // namespace
