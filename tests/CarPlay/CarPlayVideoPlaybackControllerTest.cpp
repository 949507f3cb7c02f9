// The car controller on the scripted platform player, where the order of events must be exact.
#include "CarPlay/CarPlayControllerFixture.h"
#include "CarPlay/FakePlatformPlayer.h"

#include "Platform/Media/RemoteCommandCenter.h"

#include "support/TestSupport.h"

#include <cmath>
#include <limits>

using platform::AudioSession;
using Control = FakePlayerState::Control;
using Status = FakePlayerState::Status;

namespace {

// The title passed to start, later checked on the played item, on the controller and in the
// now-playing info.
constexpr auto kTitle = "Rai 1 HD";

// Another player holding the slot: records what it is told.
class OtherPlayer : public PlaybackOwning
{
public:
    // The ownership slot calls this on the current holder when another player acquires it.
    // Counting the calls shows whether start handed the slot off, and releasing leaves the slot to
    // the new holder.
    void stopForPlaybackHandoff() override
    {
        ++handoffs;
        PlaybackOwnership::release(this);
    }
    // Releases without counting, so handoffs counts only handoffs.
    void shutdown() override { PlaybackOwnership::release(this); }
    int handoffs = 0;
};

// Every test resets the shared ownership, audio session, remote commands and now-playing state
// before and after itself, because these are reached through shared() instances that outlive the
// test.
class CarPlayVideoPlaybackControllerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        resetSharedPlaybackState();
        controller = std::make_unique<CarPlayVideoPlaybackController>();
        CarPlayVideoPlaybackController::Timing timing;
        timing.progressInterval = std::chrono::hours(1); // refreshed by the time-control changes the tests raise
        // 150 ms keeps the watchdog short enough that outliveWatchdog's 300 ms wait always passes
        // it.
        timing.watchdog = std::chrono::milliseconds(150);
        controller->setTimingForTesting(timing);
    }

    void TearDown() override
    {
        controller.reset();
        resetSharedPlaybackState();
    }

    // Starts the film and lets the player report it playing at `time` of `length` seconds.
    FakePlayerState &startPlaying(double time = 5, double length = 20)
    {
        // factory.last() is the player this start just built. Setting ready and playing, then
        // running the posted tasks, delivers those notifications, so the controller already
        // reports playing when the reference is returned.
        controller->start(webURL(QStringLiteral("http://127.0.0.1:9/film.mp4")), QString::fromUtf8(kTitle));
        FakePlayerState &player = *factory.last();
        player.time = time;
        player.length = length;
        player.setItemStatus(Status::readyToPlay);
        player.setTimeControlStatus(Control::playing);
        runPostedTasks();
        return player;
    }

    // Waits longer than the shortened watchdog.
    static void outliveWatchdog() { testsupport::outlive(300); }

    // Records every player the controller builds, so tests can script each one's status, times and
    // seek completions.
    FakePlayerFactory factory;
    std::unique_ptr<CarPlayVideoPlaybackController> controller;
};

platform::RemoteCommandCenter &commands()
{
    return platform::RemoteCommandCenter::shared();
}

} // namespace

// The phone holds the slot first, so start must hand it off exactly once before taking it.
TEST_F(CarPlayVideoPlaybackControllerTest, StartTakesTheSlotAudioSessionCommandsAndBuildsThePlayer)
{
    OtherPlayer phone;
    PlaybackOwnership::acquire(&phone);

    controller->start(webURL(QStringLiteral("http://127.0.0.1:9/live/u/p/1.m3u8?token=a%20b")),
                      QString::fromUtf8(kTitle));

    EXPECT_EQ(phone.handoffs, 1);
    EXPECT_TRUE(controller->isPlaybackOwner());
    const auto &session = AudioSession::shared();
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    EXPECT_EQ(session.mode(), AudioSession::Mode::MoviePlayback);
    EXPECT_EQ(session.routeSharingPolicy(), AudioSession::RouteSharingPolicy::LongFormVideo);
    EXPECT_EQ(session.categoryOptions(), AudioSession::CategoryOptions());
    EXPECT_TRUE(session.isActive());

    ASSERT_EQ(factory.made.size(), 1);
    FakePlayerState &player = *factory.last();
    // The escaped query is compared unchanged, so start must not decode or re-encode the address.
    EXPECT_EQ(player.item.url, QUrl(QStringLiteral("http://127.0.0.1:9/live/u/p/1.m3u8?token=a%20b")));
    EXPECT_EQ(player.item.preferredForwardBufferDuration, 3.0);
    EXPECT_EQ(player.item.title, QString::fromUtf8(kTitle));
    EXPECT_EQ(player.item.titleLanguage, QStringLiteral("und"));
    EXPECT_TRUE(player.allowsExternalPlayback());
    EXPECT_TRUE(player.usesExternalPlaybackWhileExternalScreenIsActive());
    EXPECT_NE(controller->videoLayer(), nullptr);
    EXPECT_EQ(player.videoOutput(), controller->videoLayer());
    EXPECT_EQ(player.playCalls, 1);
    EXPECT_EQ(controller->title(), QString::fromUtf8(kTitle));
    EXPECT_EQ(controller->currentItemURL()->absoluteString(),
              QStringLiteral("http://127.0.0.1:9/live/u/p/1.m3u8?token=a%20b"));

    for (auto *command : {commands().playCommand(), commands().pauseCommand(), commands().togglePlayPauseCommand(),
                          commands().changePlaybackPositionCommand()})
        EXPECT_TRUE(command->hasTargets());
    const auto info = platform::NowPlayingInfoCenter::shared().nowPlayingInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, QString::fromUtf8(kTitle));
    EXPECT_EQ(info->artist, QStringLiteral("Tolvarind IPTV"));
    EXPECT_EQ(info->mediaType, platform::NowPlayingMediaType::Video);
    // No posted task has run yet, so the info shows rate 0 and no duration until the player
    // reports progress.
    EXPECT_EQ(info->playbackRate, 0.0);
    EXPECT_EQ(info->defaultPlaybackRate, 1.0);
    EXPECT_FALSE(info->playbackDuration.has_value());

    // Shutdown gives back everything start took: the item is removed, the player released and the
    // command targets removed.
    controller->shutdown();
    expectIdleAndRestored(*controller);
    EXPECT_TRUE(player.itemRemoved);
    EXPECT_TRUE(player.player.isNull());
    EXPECT_FALSE(commands().playCommand()->hasTargets());
    EXPECT_FALSE(commands().changePlaybackPositionCommand()->hasTargets());
}

TEST_F(CarPlayVideoPlaybackControllerTest, ProgressFollowsThePlayerAndPublishesNowPlaying)
{
    // Traces: an infinite live length publishes duration 0, while NaN or negative times give 0 for
    // both elapsed and duration. The info carries a duration only when it is above 0.
    const struct
    {
        const char *why;
        double time, length;
        double elapsed, duration;
    } cases[] = {
        {"film", 5, 20, 5, 20},
        {"live: indefinite length", 12, std::numeric_limits<double>::infinity(), 12, 0},
        {"unknown times", std::nan(""), std::nan(""), 0, 0},
        {"negative times", -1, -3, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FakePlayerState &player = startPlaying(c.time, c.length);
        // The progress timer runs only hourly here, so the external flag is seen only because a
        // time-control change is raised after setting it.
        player.external = true;
        player.setTimeControlStatus(Control::playing);
        runPostedTasks();
        EXPECT_TRUE(controller->isPlaying());
        EXPECT_EQ(controller->elapsed(), c.elapsed);
        EXPECT_EQ(controller->duration(), c.duration);
        EXPECT_TRUE(controller->isExternalPlaybackActive());
        const auto info = platform::NowPlayingInfoCenter::shared().nowPlayingInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->playbackRate, 1.0);
        EXPECT_EQ(info->elapsedPlaybackTime, c.elapsed);
        EXPECT_EQ(info->playbackDuration, c.duration > 0 ? std::optional<double>(c.duration) : std::nullopt);
        // Playing cancelled the start's watchdog.
        outliveWatchdog();
        EXPECT_FALSE(controller->errorMessage().has_value());
        EXPECT_TRUE(controller->hasPlayer());
    }
}

// A 10 ms poll with an hour-long watchdog, so only the timer can update the elapsed time and no
// timeout can interfere.
TEST_F(CarPlayVideoPlaybackControllerTest, ProgressLoopPollsOnlyWhileCurrentAndOwner)
{
    CarPlayVideoPlaybackController::Timing timing;
    timing.progressInterval = std::chrono::milliseconds(10);
    timing.watchdog = std::chrono::hours(1);
    controller->setTimingForTesting(timing);
    FakePlayerState &player = startPlaying(1, 20);

    player.time = 7; // no notification: only the poll can see it
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->elapsed() == 7; }, 2000));

    OtherPlayer phone;
    PlaybackOwnership::acquire(&phone); // the car player shuts down through its handoff
    EXPECT_FALSE(controller->hasPlayer());
    EXPECT_TRUE(player.itemRemoved);
    player.time = 9;
    // 60 ms is six poll intervals. Elapsed staying at 7 shows the loop stopped once the controller
    // lost the slot.
    QTest::qWait(60);
    EXPECT_EQ(controller->elapsed(), 7);
}

TEST_F(CarPlayVideoPlaybackControllerTest, WatchdogFailsOnlyWhenNothingPlaysInTime)
{
    // Nothing ever plays after start.
    controller->start(webURL(QStringLiteral("http://127.0.0.1:9/film.mp4")), QString::fromUtf8(kTitle));
    // Start's own notifications are handled, but no player ever reports playing, so only the
    // watchdog can end this start.
    runPostedTasks();
    outliveWatchdog();
    EXPECT_EQ(controller->errorMessage(), text(kTimeoutText));
    expectIdleAndRestored(*controller);

    // A stall that ends in time cancels it; one that lasts fails again.
    FakePlayerState &player = startPlaying();
    EXPECT_FALSE(controller->errorMessage().has_value());
    // Waiting to play counts as a stall: not playing, with the watchdog armed. Returning to
    // playing after 50 ms, under the 150 ms limit, must disarm it.
    player.setTimeControlStatus(Control::waitingToPlayAtSpecifiedRate);
    runPostedTasks();
    EXPECT_FALSE(controller->isPlaying());
    QTest::qWait(50);
    player.setTimeControlStatus(Control::playing);
    runPostedTasks();
    outliveWatchdog();
    EXPECT_FALSE(controller->errorMessage().has_value());

    // This stall lasts past the watchdog, so it fails with the timeout text and leaves the
    // controller idle.
    player.setTimeControlStatus(Control::waitingToPlayAtSpecifiedRate);
    runPostedTasks();
    outliveWatchdog();
    EXPECT_EQ(controller->errorMessage(), text(kTimeoutText));
    expectIdleAndRestored(*controller);

    // A pause by itself (the end of a film) starts no watchdog.
    FakePlayerState &ended = startPlaying(20, 20);
    // Paused at 20 of 20 seconds, the state a film reaches when it plays out.
    ended.setTimeControlStatus(Control::paused);
    runPostedTasks();
    outliveWatchdog();
    EXPECT_FALSE(controller->errorMessage().has_value());
    EXPECT_TRUE(controller->hasPlayer());
}

TEST_F(CarPlayVideoPlaybackControllerTest, FailedItemStopsWithTheCompatibilityTextUntilTheNextStart)
{
    FakePlayerState &player = startPlaying();
    player.setItemStatus(Status::failed);
    EXPECT_TRUE(controller->hasPlayer()); // the failure is handled in a later task
    runPostedTasks();
    EXPECT_EQ(controller->errorMessage(), text(kCompatibilityText));
    expectIdleAndRestored(*controller);

    // Shutdown keeps the failure text; only the next start clears it, as the last check shows.
    controller->shutdown();
    EXPECT_EQ(controller->errorMessage(), text(kCompatibilityText));

    controller->start(webURL(QStringLiteral("http://127.0.0.1:9/film.mp4")), QString::fromUtf8(kTitle));
    EXPECT_FALSE(controller->errorMessage().has_value());
}

TEST_F(CarPlayVideoPlaybackControllerTest, RefusingAudioSessionFailsBeforeAnyPlayerAndRestoresTheConfiguration)
{
    // Each refusal must stop start before any player or command target exists. It is cleared at
    // the end of the row so it does not outlast that row.
    for (const auto refusal : {AudioSession::Refusal::SetCategory, AudioSession::Refusal::Activate}) {
        SCOPED_TRACE(int(refusal));
        AudioSession::shared().setRefusalsForTesting(refusal);
        controller->start(webURL(QStringLiteral("http://127.0.0.1:9/film.mp4")), QString::fromUtf8(kTitle));
        EXPECT_EQ(controller->errorMessage(), text(kAudioText));
        EXPECT_TRUE(factory.made.isEmpty());
        EXPECT_FALSE(commands().playCommand()->hasTargets());
        expectIdleAndRestored(*controller);
        AudioSession::shared().setRefusalsForTesting({});
    }
}

TEST_F(CarPlayVideoPlaybackControllerTest, StaleNotificationsOfAnEarlierPlaybackDoNothing)
{
    // Trace: paused at 15 of 20, resume just plays on without seeking. At 20 of 20, resume leaves
    // a rewind seek pending instead of playing.
    FakePlayerState &first = startPlaying(15, 20);
    first.setTimeControlStatus(Control::paused);
    runPostedTasks();
    controller->resume(); // at 15 of 20: plays on without rewinding
    EXPECT_TRUE(first.seeks.isEmpty());
    first.time = 20;
    controller->resume(); // at the end: a rewind is pending
    ASSERT_EQ(first.pendingSeeks.size(), 1);

    // A failure and a status change queued for the first playback, then a new start.
    first.setItemStatus(Status::failed);
    first.setTimeControlStatus(Control::playing);
    controller->start(webURL(QStringLiteral("http://127.0.0.1:9/other.mp4")), QStringLiteral("Altro"));
    FakePlayerState &second = *factory.last();
    // The first player's rewind completes only after the second start. Neither it nor the queued
    // failure or playing status may reach the new playback, so there is no error, no playing
    // state, elapsed 0 and a single play on the second player.
    first.completeSeek(true);
    runPostedTasks();

    EXPECT_FALSE(controller->errorMessage().has_value());
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(controller->elapsed(), 0);
    EXPECT_EQ(second.playCalls, 1);
    EXPECT_TRUE(controller->hasPlayer());
}

TEST_F(CarPlayVideoPlaybackControllerTest, ResumeAtTheEndRewindsThenPlaysUnlessPausedOrSeekedFirst)
{
    enum class Before { nothing, pause, seek, seekNotFinished };
    for (const Before before : {Before::nothing, Before::pause, Before::seek, Before::seekNotFinished}) {
        SCOPED_TRACE(int(before));
        FakePlayerState &player = startPlaying(20, 20);
        player.setTimeControlStatus(Control::paused);
        runPostedTasks();
        const int playsBefore = player.playCalls;

        // At the end, resume seeks to 0 and holds the play until that seek completes.
        controller->resume();
        ASSERT_EQ(player.seeks, QList<double>({0.0}));
        EXPECT_EQ(player.playCalls, playsBefore);

        if (before == Before::pause)
            controller->pause();
        if (before == Before::seek)
            controller->seek(3);
        player.completeSeek(before != Before::seekNotFinished);
        runPostedTasks();

        const bool plays = before == Before::nothing;
        EXPECT_EQ(player.playCalls, playsBefore + (plays ? 1 : 0));
        // The seek cancelled the rewind's watchdog; a played rewind waits for the player again.
        outliveWatchdog();
        // With nothing in between, the rewind plays, but the scripted player never reports
        // playing, so the watchdog fails. A seek that does not finish leaves the rewind's watchdog
        // armed. A pause or a seek disarms it.
        EXPECT_EQ(controller->errorMessage(),
                  plays || before == Before::seekNotFinished ? text(kTimeoutText) : std::optional<QString>());
        // Shuts down between rows so each row starts from a fresh player.
        controller->shutdown();
    }
}

// Traces for length 20: -5 and -inf become 0, 99 and +inf become 20, and NaN becomes 0.
// 200.0/600.0 is the same double as 1.0/3.0, so an in-range request reaches the player unchanged.
// A length of 0 or infinity gives no seek at all. Each seek is issued directly, with nothing
// pending and no play or pause.
TEST_F(CarPlayVideoPlaybackControllerTest, SeekClampsToTheItemAndNeedsADuration)
{
    const struct
    {
        double length, request;
        std::optional<double> seeksTo;
    } cases[] = {
        {20, 7.5, 7.5},
        {20, -5, 0.0},
        {20, 99, 20.0},
        {20, std::nan(""), 0.0},
        {20, std::numeric_limits<double>::infinity(), 20.0},
        {20, -std::numeric_limits<double>::infinity(), 0.0},
        {20, 1.0 / 3.0, 200.0 / 600.0},
        {0, 5, std::nullopt},
        {std::numeric_limits<double>::infinity(), 5, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        FakePlayerState &player = startPlaying(1, c.length);
        const int plays = player.playCalls;
        const int pauses = player.pauseCalls;
        controller->seek(c.request);
        EXPECT_EQ(player.seeks, c.seeksTo ? QList<double>({*c.seeksTo}) : QList<double>());
        EXPECT_TRUE(player.pendingSeeks.isEmpty());
        EXPECT_EQ(player.playCalls, plays);
        EXPECT_EQ(player.pauseCalls, pauses);
    }
}

TEST_F(CarPlayVideoPlaybackControllerTest, RemoteCommandsDriveTheOwnerOnly)
{
    FakePlayerState &player = startPlaying(5, 20);
    using Status = platform::RemoteCommandHandlerStatus;
    // Sends a plain command event, which carries no position.
    const auto perform = [](platform::RemoteCommand *command) {
        return command->perform(platform::RemoteCommandEvent(command));
    };

    // perform answers Success at once, but the pause runs in a posted task, so the controller
    // still plays until runPostedTasks.
    EXPECT_EQ(perform(commands().togglePlayPauseCommand()), Status::Success);
    EXPECT_TRUE(controller->isPlaying()); // the work runs in a later task
    runPostedTasks();
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(player.pauseCalls, 1);

    const int plays = player.playCalls;
    EXPECT_EQ(perform(commands().togglePlayPauseCommand()), Status::Success);
    runPostedTasks();
    EXPECT_EQ(player.playCalls, plays + 1);

    EXPECT_EQ(perform(commands().pauseCommand()), Status::Success);
    runPostedTasks();
    EXPECT_EQ(player.pauseCalls, 2);
    EXPECT_EQ(perform(commands().playCommand()), Status::Success);
    runPostedTasks();
    EXPECT_EQ(player.playCalls, plays + 2);

    auto *position = commands().changePlaybackPositionCommand();
    // 42 on a 20-second film is clamped, so the player seeks to 20.
    EXPECT_EQ(position->perform(platform::ChangePlaybackPositionCommandEvent(position, 42)), Status::Success);
    runPostedTasks();
    EXPECT_EQ(player.seeks, QList<double>({20.0}));
    // The plain event carries no position, so the position command reports failure.
    EXPECT_EQ(perform(position), Status::CommandFailed);

    // After the slot changes hands the car player's targets are gone.
    OtherPlayer phone;
    PlaybackOwnership::acquire(&phone);
    for (auto *command :
         {commands().playCommand(), commands().pauseCommand(), commands().togglePlayPauseCommand(), position})
        EXPECT_FALSE(command->hasTargets());
}

TEST_F(CarPlayVideoPlaybackControllerTest, InterruptionsAndLostOutputsPause)
{
    using Reason = AudioSession::RouteChangeReason;
    using Port = AudioSession::PortType;
    const struct
    {
        const char *why;
        std::function<void()> post;
        bool pauses;
    } cases[] = {
        {"interruption began",
         [] { AudioSession::shared().postInterruptionForTesting(AudioSession::InterruptionType::Began); }, true},
        {"interruption ended",
         [] { AudioSession::shared().postInterruptionForTesting(AudioSession::InterruptionType::Ended); }, false},
        {"interruption without a type", [] { AudioSession::shared().postInterruptionForTesting(QVariantMap()); },
         false},
        {"headphones gone, speaker left",
         [] { AudioSession::shared().postRouteChangeForTesting(Reason::OldDeviceUnavailable, {Port::BuiltInSpeaker}); },
         true},
        {"device gone, car audio left",
         [] { AudioSession::shared().postRouteChangeForTesting(Reason::OldDeviceUnavailable, {Port::CarAudio}); },
         false},
        {"device gone, AirPlay left",
         [] {
             AudioSession::shared().postRouteChangeForTesting(Reason::OldDeviceUnavailable,
                                                              {Port::Headphones, Port::AirPlay});
         },
         false},
        {"new device",
         [] { AudioSession::shared().postRouteChangeForTesting(Reason::NewDeviceAvailable, {Port::Headphones}); },
         false},
        {"category change",
         [] { AudioSession::shared().postRouteChangeForTesting(Reason::CategoryChange, {Port::BuiltInSpeaker}); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FakePlayerState &player = startPlaying();
        c.post();
        runPostedTasks();
        EXPECT_EQ(player.pauseCalls, c.pauses ? 1 : 0);
        EXPECT_EQ(controller->isPlaying(), !c.pauses);
        // Each row must leave exactly the one play from startPlaying, so an ended interruption
        // never resumes playback.
        EXPECT_EQ(player.playCalls, 1); // an ended interruption never resumes
        controller->shutdown();
    }
}

TEST_F(CarPlayVideoPlaybackControllerTest, AfterLosingTheSlotNothingTouchesSharedState)
{
    FakePlayerState &player = startPlaying(20, 20);
    // The failure is queued while the car player still owns the slot and handled only at
    // runPostedTasks below, after the handoff.
    player.setItemStatus(Status::failed); // queued before the slot changes hands
    OtherPlayer phone;
    PlaybackOwnership::acquire(&phone);
    // The phone is the new holder, so it receives no handoff; the car player is the one stopped.
    EXPECT_EQ(phone.handoffs, 0);
    expectIdleAndRestored(*controller);

    // The new owner's configuration and information stay as it set them.
    auto &session = AudioSession::shared();
    ASSERT_TRUE(session.setCategory(AudioSession::Category::Playback, AudioSession::Mode::Default, {}));
    ASSERT_TRUE(session.setActive(true));
    platform::NowPlayingInfo phoneInfo;
    phoneInfo.title = QStringLiteral("Telefono");
    platform::NowPlayingInfoCenter::shared().setNowPlayingInfo(phoneInfo);

    // The queued failure and every controller call after the loss must leave the phone's session,
    // its info and the old player untouched.
    runPostedTasks();
    controller->pause();
    controller->resume();
    controller->seek(3);
    controller->shutdown();
    outliveWatchdog();

    EXPECT_FALSE(controller->errorMessage().has_value());
    EXPECT_TRUE(PlaybackOwnership::owns(&phone));
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(platform::NowPlayingInfoCenter::shared().nowPlayingInfo(), phoneInfo);
    EXPECT_TRUE(player.seeks.isEmpty());
    EXPECT_EQ(player.playCalls, 1);
    // Gives the slot back before the local phone object goes out of scope.
    PlaybackOwnership::release(&phone);
}
