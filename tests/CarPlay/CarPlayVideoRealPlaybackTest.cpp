// The car controller on real Qt Multimedia, with media made by ffmpeg and served from 127.0.0.1.
#include "CarPlay/CarPlayControllerFixture.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/TestSupport.h"

using testsupport::HttpResponse;
using testsupport::kOpenMs;
using testsupport::waitUntil;

namespace {

// Real media is served from the local server. Only the progress interval is shortened; the
// watchdog keeps the Timing default so opening has time on a loaded machine.
class CarPlayVideoRealPlaybackTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        resetSharedPlaybackState();
        testsupport::serveMedia(server);
        controller = std::make_unique<CarPlayVideoPlaybackController>();
        CarPlayVideoPlaybackController::Timing timing;
        timing.progressInterval = std::chrono::milliseconds(100);
        controller->setTimingForTesting(timing);
    }

    void TearDown() override
    {
        controller.reset();
        resetSharedPlaybackState();
    }

    // The stream address comes from the local server for the given path, and the title is always
    // "Film".
    void start(const char *path) { controller->start(webURL(server.url(QString::fromUtf8(path)).toString()), "Film"); }

    bool waitForPlaying(double pastSeconds = 0.3)
    {
        // Requires elapsed past 0.3 s as well as playing, so the clock has really advanced rather
        // than only the status.
        return waitUntil([&] { return controller->isPlaying() && controller->elapsed() > pastSeconds; }, kOpenMs);
    }

    testsupport::TestHttpServer server;
    std::unique_ptr<CarPlayVideoPlaybackController> controller;
};

} // namespace

TEST_F(CarPlayVideoRealPlaybackTest, PlaysFilmsAndLiveStreamsWithTheirTimes)
{
    // Each media's known duration must match within 0.5 s. A live stream has duration 0, and then
    // no duration is published.
    for (const auto &c : testsupport::kPlayableMedia) {
        SCOPED_TRACE(c.path);
        start(c.path);
        ASSERT_TRUE(waitForPlaying()) << controller->errorMessage().value_or(QString()).toStdString();
        // Under load GStreamer may report a film's duration a little after its clock starts.
        EXPECT_TRUE(waitUntil([&] { return (controller->duration() > 0) == (c.duration > 0); }, kOpenMs));
        EXPECT_NEAR(controller->duration(), c.duration, 0.5);
        // A valid video size shows that frames reached the video layer, not only audio.
        EXPECT_TRUE(waitUntil([&] { return controller->videoLayer()->videoSize().isValid(); }, kOpenMs));
        const auto info = platform::NowPlayingInfoCenter::shared().nowPlayingInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->playbackRate, 1.0);
        EXPECT_EQ(info->playbackDuration.has_value(), c.duration > 0);
        EXPECT_FALSE(controller->errorMessage().has_value());
        controller->shutdown();
        expectIdleAndRestored(*controller);
    }
}

TEST_F(CarPlayVideoRealPlaybackTest, StreamsItCannotPlayGiveTheCompatibilityText)
{
    // A playlist answering 404 and a file of random bytes must both end with the compatibility
    // text, not a timeout.
    server.route("/live/u/p/1.m3u8", HttpResponse::withStatus(404));
    for (const char *path : {"/live/u/p/1.m3u8", "/media/random.bin"}) {
        SCOPED_TRACE(path);
        start(path);
        ASSERT_TRUE(waitUntil([&] { return controller->errorMessage().has_value(); }, kOpenMs));
        EXPECT_EQ(controller->errorMessage(), text(kCompatibilityText));
        expectIdleAndRestored(*controller);
    }
}

TEST_F(CarPlayVideoRealPlaybackTest, ServerThatNeverAnswersTimesOut)
{
    CarPlayVideoPlaybackController::Timing timing;
    timing.watchdog = std::chrono::milliseconds(1500);
    controller->setTimingForTesting(timing);
    // Headers are held back 20 s, far past the 1.5 s watchdog, so only the watchdog can end the
    // attempt.
    server.route("/silent.m3u8", [](const testsupport::RecordedRequest &) {
        HttpResponse response = HttpResponse::text("#EXTM3U\n", "application/vnd.apple.mpegurl");
        response.headerDelay = std::chrono::milliseconds(20'000);
        return response;
    });
    start("/silent.m3u8");
    ASSERT_TRUE(waitUntil([&] { return controller->errorMessage().has_value(); }, kOpenMs));
    EXPECT_EQ(controller->errorMessage(), text(kTimeoutText));
    expectIdleAndRestored(*controller);
}

TEST_F(CarPlayVideoRealPlaybackTest, AStreamThatRunsDryMidwayTimesOut)
{
    // The frozen playlist plays for a while and then stops growing. Elapsed above 4 s shows it
    // really played before the stall timed out.
    start(testsupport::kFrozenLivePlaylistPath);
    ASSERT_TRUE(waitForPlaying());
    // Only the watchdog of the stall is shortened: opening keeps all the time a loaded machine needs.
    CarPlayVideoPlaybackController::Timing timing;
    timing.progressInterval = std::chrono::milliseconds(100);
    timing.watchdog = std::chrono::milliseconds(1500);
    controller->setTimingForTesting(timing);
    ASSERT_TRUE(waitUntil([&] { return controller->errorMessage().has_value(); }, kOpenMs));
    EXPECT_EQ(controller->errorMessage(), text(kTimeoutText));
    EXPECT_GT(controller->elapsed(), 4.0);
    expectIdleAndRestored(*controller);
}

TEST_F(CarPlayVideoRealPlaybackTest, PauseSeekAndResumeAtTheEndRewinding)
{
    start("/media/film.mp4");
    ASSERT_TRUE(waitForPlaying());

    controller->pause();
    EXPECT_FALSE(controller->isPlaying());
    const double pausedAt = controller->elapsed();
    QTest::qWait(400);
    // Across 400 ms paused, the clock may move by at most 0.3 s.
    EXPECT_NEAR(controller->elapsed(), pausedAt, 0.3);

    // -5 is clamped to the start. Afterwards the player stays paused, because a seek changes only
    // the position.
    controller->seek(-5);
    ASSERT_TRUE(waitUntil([&] { return controller->elapsed() < 0.2; }, kOpenMs));
    EXPECT_FALSE(controller->isPlaying()); // seeking neither plays nor pauses

    // Past the end is the end, and resuming there starts again from the beginning.
    controller->seek(1'000);
    ASSERT_TRUE(waitUntil([&] { return controller->elapsed() == controller->duration(); }, kOpenMs));
    EXPECT_FALSE(controller->isPlaying());
    controller->resume();
    ASSERT_TRUE(waitUntil([&] { return controller->isPlaying() && controller->elapsed() > 0; }, kOpenMs));
    EXPECT_LT(controller->elapsed(), 10);

    // A film that plays out pauses at its end by itself, with no failure.
    controller->seek(controller->duration() - 1.5);
    ASSERT_TRUE(waitUntil([&] { return !controller->isPlaying() && controller->elapsed() == controller->duration(); },
                          kOpenMs));
    EXPECT_FALSE(controller->errorMessage().has_value());
    EXPECT_TRUE(controller->hasPlayer());
}
