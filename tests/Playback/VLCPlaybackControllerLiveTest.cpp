// Live streams, stalls and the volume on the scripted engine.
#include "support/ControllerFixture.h"

#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Platform/Storage/UserDefaults.h"

#include <QElapsedTimer>

using Kind = VLCPlaybackController::Phase::Kind;

namespace {

using ControllerLive = ControllerFixture;

TEST_F(ControllerLive, LiveStreamsOfferNoSeekingWhoeverSaysTheyAreLive)
{
    const struct
    {
        const char *name;
        bool catalogLive;
        bool sourceLive;
        qint32 lengthMs; // as libVLC reports a live window: its length, and seekable
        qint32 laterLengthMs;
        qint32 timeMs;
        bool live;
    } cases[] = {
        {"a live channel of the catalog", true, false, 12'000, 12'000, 3'000, true},
        {"a playlist without an end", false, true, 12'000, 12'000, 3'000, true},
        {"a length that grows", false, false, 12'000, 14'500, 3'000, true},
        {"a clock past the length", false, false, 12'000, 12'000, 13'600, true},
        {"a film", false, false, 12'000, 12'000, 11'999, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine->configure = [&c](FakePlayerState &s) {
            s.lengthMs = c.lengthMs;
            s.live = c.sourceLive;
        };
        controller->start(address(), QStringLiteral("Diretta"), c.catalogLive);
        EXPECT_EQ(controller->isLive(), c.catalogLive) << "the catalog's word counts from the start";
        EXPECT_EQ(player().knownLive, c.catalogLive) << "and the engine need not ask the source";
        player().raiseState(EngineState::Playing);
        settle();
        player().lengthMs = c.laterLengthMs;
        player().timeMs = c.timeMs;
        player().raiseState(EngineState::Playing); // refreshes progress
        settle();
        EXPECT_EQ(controller->isLive(), c.live);
        EXPECT_EQ(controller->canSeek(), !c.live);
        if (!c.live)
            continue;

        player().calls.clear();
        controller->jump(-15);
        controller->jump(15);
        controller->seek(0.5);
        EXPECT_FALSE(controller->isSeekRunningForTesting());
        EXPECT_TRUE(player().calls.isEmpty()) << player().calls.join(u',').toStdString();

        controller->toggleAudioOnly();
        const auto &info = platform::NowPlayingInfoCenter::shared().nowPlayingInfo();
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->playbackDuration) << "no length for the media controls";
        controller->toggleAudioOnly();

        // Once live, live until the next start, even if the engine's answers settle down.
        player().live = false;
        player().lengthMs = c.lengthMs;
        player().timeMs = 0;
        player().raiseState(EngineState::Playing);
        settle();
        EXPECT_TRUE(controller->isLive());
    }
}

class ControllerStall : public ControllerFixture
{
public:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        VLCPlaybackController::Timing timing;
        timing.loadingTimeout = std::chrono::milliseconds(1'500);
        timing.progressInterval = std::chrono::hours(1);
        timing.stallPollInterval = std::chrono::milliseconds(10);
        timing.stallThreshold = std::chrono::milliseconds(200);
        controller->setTimingForTesting(timing);
    }

    // Moves the engine's clock `steps` times, `stepMs` of wall clock apart, and notes when it last
    // moved and the longest step a busy machine really made.
    void runClock(int steps, int stepMs)
    {
        for (int step = 0; step < steps; ++step) {
            if (sinceMove.isValid())
                longestStepMs = std::max(longestStepMs, sinceMove.elapsed());
            player().timeMs += stepMs;
            sinceMove.start();
            QTest::qWait(stepMs);
        }
    }

    // Notes in stillAtStalls how long the clock had stood still each time the controller
    // concluded that the stream waits for data.
    void watchStalls()
    {
        QObject::connect(controller.get(), &VLCPlaybackController::isBufferingChanged, &guard, [this] {
            if (controller->isBuffering())
                stillAtStalls << sinceMove.elapsed();
        });
    }

    QElapsedTimer sinceMove;
    qint64 longestStepMs = 0;
    QObject guard;
    QList<qint64> stillAtStalls;
};

TEST_F(ControllerStall, AClockThatStopsWhilePlayingIsAWaitForData)
{
    startPlaying();
    EXPECT_FALSE(testsupport::waitUntil([&] { return controller->isBuffering(); }, 500))
        << "a stream that has not started moving is only slow";

    // The clock stops after the last of these moves. A busy machine makes the steps longer and the
    // watch learns that pace: the stall may come later, never before the clock stood still 200 ms.
    watchStalls();
    runClock(5, 50);
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->isBuffering(); }, 10'000));
    ASSERT_FALSE(stillAtStalls.isEmpty());
    EXPECT_GE(stillAtStalls.last(), 200);
    EXPECT_LT(stillAtStalls.last(), 600 + 2 * longestStepMs) << "longest step " << longestStepMs << " ms";
    EXPECT_TRUE(controller->showsLoading());
    EXPECT_EQ(controller->phase(), Phase::playing());

    player().timeMs += 40;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->isBuffering(); }, 5'000));
    EXPECT_EQ(controller->phase(), Phase::playing());

    // Stalled for good: the loading watchdog applies.
    runClock(3, 50);
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->phase().kind() == Kind::Failed; }, 10'000));
    EXPECT_EQ(controller->phase(), failedWith(kNoAnswer));
}

TEST_F(ControllerStall, AClockThatMovesInWholeStepsIsNotAStall)
{
    // An HLS clock moves about once a second; the watch learns its pace. A stall it saw sooner than
    // 300 ms after a move would be the plain threshold of 200 ms, not the learned one; a busy
    // machine that holds a step up longer than that may make a real one.
    startPlaying();
    watchStalls();
    runClock(8, 260);
    for (const qint64 still : stillAtStalls)
        EXPECT_GE(still, 300) << "longest step " << longestStepMs << " ms";

    // Paused, the clock stands still as it should.
    controller->togglePlayback();
    QTest::qWait(600);
    EXPECT_FALSE(controller->isBuffering());
    EXPECT_EQ(controller->phase(), Phase::paused());
}

TEST_F(ControllerStall, AStreamThatShowsNothingWaitsForDataWhateverTheEngineSays)
{
    // libVLC reports a stream of noise as playing and full, with a clock that never moves.
    const struct
    {
        const char *name;
        bool presents;
    } cases[] = {{"never a picture nor a sound", false}, {"a first picture after a while", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine->configure = [](FakePlayerState &s) { s.presented = false; };
        controller->start(address(), QStringLiteral("Diretta"));
        player().raiseState(EngineState::Opening);
        player().raiseState(EngineState::Playing);
        player().raiseBuffering(1.0f);
        settle();
        EXPECT_EQ(controller->phase(), Phase::playing());
        EXPECT_TRUE(controller->showsLoading()) << "the loading panel, not a black picture";
        QTest::qWait(200);
        EXPECT_TRUE(controller->showsLoading());

        if (!c.presents) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return controller->phase().kind() == Kind::Failed; }, 10'000));
            EXPECT_EQ(controller->phase(), failedWith(kNoAnswer));
            continue;
        }
        player().presented = true;
        ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->showsLoading(); }, 5'000));
        testsupport::outlive(1'700); // past the watchdog's time
        EXPECT_EQ(controller->phase(), Phase::playing());
    }
}

TEST_F(ControllerStall, ASourceThatNeverPlayedIsUnavailableRatherThanInterrupted)
{
    const struct
    {
        const char *name;
        bool presented;
        const char *message;
    } cases[] = {{"an HTML page", false, kUnavailable}, {"a stream that played and was cut", true, kInterrupted}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine->configure = [&c](FakePlayerState &s) { s.presented = c.presented; };
        controller->start(address(), QStringLiteral("Diretta"));
        player().raiseState(EngineState::Opening);
        player().raiseState(EngineState::Playing);
        player().raiseState(EngineState::Stopped);
        settle();
        EXPECT_EQ(controller->phase(), failedWith(c.message));
    }
}

using ControllerVolume = ControllerFixture;

TEST_F(ControllerVolume, TheVolumeIsKeptForTheNextStartAndMutingForTheSession)
{
    const QString key = QString::fromLatin1(VLCPlaybackController::kVolumeSettingsKey);
    platform::UserDefaults::setValue(key, QVariant());
    startPlaying();
    EXPECT_EQ(controller->volume(), 100);
    EXPECT_EQ(player().volume, 100);

    controller->setVolume(140);
    EXPECT_EQ(controller->volume(), 100);
    controller->setVolume(-3);
    EXPECT_EQ(controller->volume(), 0);
    controller->setVolume(35);
    EXPECT_EQ(player().volume, 35);
    controller->setMuted(true);
    EXPECT_TRUE(player().muted);

    // A new stream of the same player starts at that volume, still muted.
    startPlaying();
    EXPECT_EQ(player().volume, 35);
    EXPECT_TRUE(player().muted);

    // The next start of the program reads the volume back; muting is not kept.
    controller->shutdown();
    controller = std::make_unique<VLCPlaybackController>(false, engine);
    EXPECT_EQ(controller->volume(), 35);
    EXPECT_FALSE(controller->isMuted());
    startPlaying();
    EXPECT_EQ(player().volume, 35);
    EXPECT_FALSE(player().muted);
    platform::UserDefaults::setValue(key, QVariant());
}

} // namespace
