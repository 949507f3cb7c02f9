/*
 * Tests VLCPlaybackController outside seeking, on ControllerFixture's fake engine and player. The
 * covered areas are: opening a stream, including its options, the playback slot, the audio session
 * and the idle timer, and restoring all of them on shutdown; start failures; and how engine
 * states, buffering and the loading watchdog drive the phase. They also cover the end-of-film
 * window, stale events from replaced sessions, every branch of play/pause, audio interruptions and
 * route changes, and handoff to another owner or to the background. Several tests repeat a case
 * table, with each start replacing the previous session.
 */
#include "support/ControllerFixture.h"

#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Platform/Media/RemoteCommandCenter.h"
#include "Playback/VideoSurface.h"

#include <QSignalSpy>

using platform::AudioSession;
using platform::IdleTimer;
using Kind = VLCPlaybackController::Phase::Kind;

namespace {

// Another player that can hold the slot, standing in for the car's.
struct OtherPlayer : PlaybackOwning
{
    // Counts how often the controller asked this owner to stop. Both stopping and shutdown give
    // the slot back.
    int handoffs = 0;
    void stopForPlaybackHandoff() override
    {
        ++handoffs;
        PlaybackOwnership::release(this);
    }
    void shutdown() override { PlaybackOwnership::release(this); }
};

using ControllerStart = ControllerFixture;

// The car holds the slot and a non-default audio setup is in place before the start, so the test
// can check that both are handed back. Starting stops the car once, takes the slot, disables the
// idle timer and switches to Playback/MoviePlayback with no options. Shutdown restores the earlier
// category, route sharing policy and options.
TEST_F(ControllerStart, OpensTheStreamWithItsOptionsAndTakesSlotAudioAndIdleTimer)
{
    OtherPlayer car;
    PlaybackOwnership::acquire(&car);
    ASSERT_TRUE(AudioSession::shared().setCategory(AudioSession::Category::Ambient, AudioSession::Mode::Default,
                                                   AudioSession::RouteSharingPolicy::LongFormAudio,
                                                   AudioSession::CategoryOption::MixWithOthers));
    VideoSurface view;
    VideoSurface *surface = &view;
    controller->attach(surface);

    controller->start(address(), QStringLiteral("Film"));
    EXPECT_EQ(car.handoffs, 1);
    EXPECT_TRUE(PlaybackOwnership::owns(controller.get()));
    EXPECT_EQ(controller->phase(), Phase::loading());
    EXPECT_TRUE(controller->isBuffering());
    EXPECT_TRUE(IdleTimer::shared().isDisabled());
    const AudioSession &session = AudioSession::shared();
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    EXPECT_EQ(session.mode(), AudioSession::Mode::MoviePlayback);
    EXPECT_EQ(session.categoryOptions(), AudioSession::CategoryOptions());
    EXPECT_EQ(player().mediaOptions, (QStringList{":network-caching=1500", ":live-caching=1500", ":http-reconnect"}));
    EXPECT_EQ(player().instanceOptions, (QStringList{"--quiet", "--no-video-title-show"}));
    // The view was attached before start, so the surface is set, then scale 0, then play.
    // Attaching the same view again adds no call.
    EXPECT_EQ(player().calls, (QStringList{"render surface", "scale 0", "play"}));
    EXPECT_EQ(player().renderTarget, surface);
    controller->attach(surface);
    EXPECT_EQ(player().calls.count("render surface"), 1) << "attaching the same view again calls nothing";

    controller->shutdown();
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_FALSE(controller->streamURLForTesting());
    EXPECT_FALSE(IdleTimer::shared().isDisabled());
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.category(), AudioSession::Category::Ambient);
    EXPECT_EQ(session.routeSharingPolicy(), AudioSession::RouteSharingPolicy::LongFormAudio);
    EXPECT_EQ(session.categoryOptions(), AudioSession::CategoryOptions(AudioSession::CategoryOption::MixWithOthers));
    EXPECT_FALSE(PlaybackOwnership::owns(controller.get()));
    EXPECT_TRUE(player().destroyed);
    // The last three calls on teardown are mute, stop and render none, in that order.
    EXPECT_EQ(player().calls.mid(player().calls.size() - 3), (QStringList{"mute", "stop", "render none"}));
}

// Each failure stops the start before any player is made. The idle timer, audio session and slot
// are released, and the category comes back as SoloAmbient after resetForTesting. The address is
// kept, so startIfNeeded with the same address leaves the failure card, and retry reopens. After
// shutdown, the same address starts normally.
TEST_F(ControllerStart, StartFailuresKeepTheAddressRestoreAndReleaseEverything)
{
    const struct
    {
        const char *name;
        AudioSession::Refusals refusals;
        bool refuseAddress;
        const char *message;
    } cases[] = {
        {"category refused", AudioSession::Refusal::SetCategory, false, kNoAudio},
        {"activation refused", AudioSession::Refusal::Activate, false, kNoAudio},
        {"address refused", {}, true, "Questo indirizzo video non può essere aperto."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AudioSession::shared().resetForTesting();
        AudioSession::shared().setRefusalsForTesting(c.refusals);
        engine->refusedAddresses = c.refuseAddress ? QStringList{address().absoluteString()} : QStringList{};
        const std::size_t playersBefore = engine->players.size();

        controller->start(address(), QStringLiteral("Film"));
        EXPECT_EQ(controller->phase(), failedWith(c.message));
        EXPECT_EQ(controller->failureMessage(), L10n::tr(QString::fromUtf8(c.message)));
        EXPECT_EQ(engine->players.size(), playersBefore) << "no player is made";
        EXPECT_FALSE(IdleTimer::shared().isDisabled());
        EXPECT_FALSE(AudioSession::shared().isActive());
        EXPECT_EQ(AudioSession::shared().category(), AudioSession::Category::SoloAmbient);
        EXPECT_FALSE(PlaybackOwnership::owns(controller.get()));
        EXPECT_EQ(controller->streamURLForTesting(), address());

        // The failure card stays when the screen re-appears; retry reopens.
        controller->startIfNeeded(address(), QStringLiteral("Film"));
        EXPECT_EQ(controller->phase().kind(), Kind::Failed);
    }
    AudioSession::shared().setRefusalsForTesting({});
    engine->refusedAddresses.clear();
    controller->retry();
    EXPECT_EQ(controller->phase(), Phase::loading());
    controller->shutdown();
    controller->startIfNeeded(address(), QStringLiteral("Film"));
    EXPECT_EQ(controller->phase(), Phase::loading()) << "after shutdown the same address starts again";
}

using ControllerEvents = ControllerFixture;

// Each case opens a new session and reports two engine states. Other and Stopping leave the phase
// as it was. Error drops the player. The idle timer is disabled only while playing or loading.
TEST_F(ControllerEvents, EngineStatesDriveThePhase)
{
    const struct
    {
        const char *name;
        EngineState first;
        EngineState then;
        Kind phase;
        bool isPlaying;
        bool isBuffering;
        bool hasPlayer;
    } cases[] = {
        {"playing", EngineState::Opening, EngineState::Playing, Kind::Playing, true, false, true},
        {"paused by the engine", EngineState::Playing, EngineState::Paused, Kind::Paused, false, false, true},
        {"opening again", EngineState::Playing, EngineState::Opening, Kind::Loading, true, true, true},
        {"resumed", EngineState::Paused, EngineState::Playing, Kind::Playing, true, false, true},
        {"error", EngineState::Playing, EngineState::Error, Kind::Failed, false, false, false},
        {"ignored code", EngineState::Playing, EngineState::Other, Kind::Playing, true, false, true},
        {"ignored stopping code", EngineState::Playing, EngineState::Stopping, Kind::Playing, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->start(address(), QStringLiteral("Film"));
        player().raiseState(c.first);
        player().raiseState(c.then);
        settle();
        EXPECT_EQ(controller->phase().kind(), c.phase);
        EXPECT_EQ(controller->isPlaying(), c.isPlaying);
        EXPECT_EQ(controller->isBuffering(), c.isBuffering);
        EXPECT_EQ(controller->playerForTesting() != nullptr, c.hasPlayer);
        EXPECT_EQ(IdleTimer::shared().isDisabled(), c.phase == Kind::Playing || c.phase == Kind::Loading);
    }
    controller->start(address(), QStringLiteral("Film"));
    player().raiseState(EngineState::Error);
    settle();
    EXPECT_EQ(controller->phase(), failedWith(kUnavailable));
}

// A stop counts as the end only when the later of the polled time and the engine's answer is
// within 2,000 ms of a known length. 4,998,000 of 5,000,000 leaves 2,000 and finishes; 4,997,900
// leaves 2,100 and fails with kInterrupted. A 1,500 ms clip finishes even from 0. A zero length
// fails, and so does a source reporting itself live. Every case drops the player and the slot.
TEST_F(ControllerEvents, StoppedIsAnEndOnlyWithinTwoSecondsOfTheLengthOfAFilm)
{
    const struct
    {
        const char *name;
        qint32 lengthMs;
        bool seekable;
        bool sourceLive; // the source says it is live, with its window as the length
        qint32 polledMs; // what the last progress refresh saw
        qint32 engineMs; // what the engine answers when it stops
        Kind expected;
    } cases[] = {
        {"at 4,998 s of 5,000", 5'000'000, true, false, 4'998'000, 0, Kind::Finished},
        {"at 4,997.9 s of 5,000", 5'000'000, true, false, 4'997'900, 0, Kind::Failed},
        {"engine clock past the polled one", 5'000'000, true, false, 1'000'000, 4'999'000, Kind::Finished},
        {"live stream", 0, false, false, 4'998'000, 4'998'000, Kind::Failed},
        {"a film whose server cannot seek", 5'000'000, false, false, 5'000'000, 5'000'000, Kind::Finished},
        {"a live window at its length", 12'000, true, true, 12'000, 12'000, Kind::Failed},
        {"a 1.5 s clip from its start", 1'500, true, false, 0, 0, Kind::Finished},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startPlaying(c.lengthMs, c.seekable);
        player().live = c.sourceLive;
        player().timeMs = c.polledMs;
        player().raiseState(EngineState::Playing); // refreshes progress
        settle();
        player().timeMs = c.engineMs;
        player().raiseState(EngineState::Stopped);
        settle();
        EXPECT_EQ(controller->phase().kind(), c.expected);
        if (c.expected == Kind::Failed) {
            EXPECT_EQ(controller->phase(), failedWith(kInterrupted));
        }
        EXPECT_FALSE(controller->playerForTesting());
        EXPECT_FALSE(PlaybackOwnership::owns(controller.get()));
    }
}

// Buffering below 1.0 arms the loading watchdog and 1.0 cancels it. After the cancel, waiting past
// the timeout leaves playback alone. A later partial buffer that never fills fails with kNoAnswer.
// Buffering reported while paused is ignored.
TEST_F(ControllerEvents, BufferingStartsAndStopsTheWatchdogButNotWhilePaused)
{
    startPlaying();
    player().raiseBuffering(0.5f);
    settle();
    EXPECT_TRUE(controller->isBuffering());
    EXPECT_TRUE(controller->showsLoading());
    player().raiseBuffering(1.0f);
    settle();
    EXPECT_FALSE(controller->isBuffering());
    QTest::qWait(250); // past the shortened watchdog: it was cancelled
    EXPECT_EQ(controller->phase(), Phase::playing());

    player().raiseBuffering(0.3f);
    settle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->phase().kind() == Kind::Failed; }, 2000));
    EXPECT_EQ(controller->phase(), failedWith(kNoAnswer));

    startPlaying();
    player().raiseState(EngineState::Paused);
    player().raiseBuffering(0.2f);
    settle();
    EXPECT_FALSE(controller->isBuffering());
    EXPECT_EQ(controller->phase(), Phase::paused());
}

// A stream that never reports playing fails with kNoAnswer and keeps its address. Once it plays,
// the watchdog no longer fires.
TEST_F(ControllerEvents, WatchdogFailsALoadingStreamUnlessItPlaysFirst)
{
    controller->start(address(), QStringLiteral("Film"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->phase().kind() == Kind::Failed; }, 2000));
    EXPECT_EQ(controller->phase(), failedWith(kNoAnswer));
    EXPECT_EQ(controller->streamURLForTesting(), address());

    startPlaying();
    QTest::qWait(250);
    EXPECT_EQ(controller->phase(), Phase::playing());
}

// Delegates are captured so that events can be delivered after their session no longer counts. An
// event from a replaced session, one posted before the car took the slot, and one for a destroyed
// controller must all change nothing.
TEST_F(ControllerEvents, StaleEventsChangeNothing)
{
    startPlaying();
    std::shared_ptr<EngineDelegate> oldSession = player().delegate;
    controller->start(address(), QStringLiteral("Film"));
    oldSession->stateChanged(int(EngineState::Error));
    settle();
    EXPECT_EQ(controller->phase(), Phase::loading()) << "an event of the replaced session";

    // Posted before the car took the slot, delivered after.
    std::shared_ptr<EngineDelegate> current = player().delegate;
    current->stateChanged(int(EngineState::Playing));
    OtherPlayer car;
    PlaybackOwnership::acquire(&car);
    settle();
    EXPECT_EQ(controller->phase(), Phase::suspended());

    // Posted for a controller that is gone.
    controller->start(address(), QStringLiteral("Film"));
    current = player().delegate;
    current->stateChanged(int(EngineState::Error));
    controller.reset();
    settle();
    // The fixture expects a live controller at teardown, so a new one is made on the same engine.
    controller = std::make_unique<VLCPlaybackController>(false, engine);
}

using ControllerToggle = ControllerFixture;

// Covers every branch of play/pause. With no player, play opens a new player. While still loading,
// and for a stream that cannot pause, play/pause stops, releases the slot and re-enables the idle
// timer. A pausable stream pauses, and resuming shows loading with buffering until the engine
// reports Playing.
TEST_F(ControllerToggle, EveryBranchOfPlayPause)
{
    // No player: reopen.
    startPlaying();
    controller->suspend();
    ASSERT_EQ(controller->phase(), Phase::suspended());
    const std::size_t before = engine->players.size();
    controller->togglePlayback();
    EXPECT_EQ(engine->players.size(), before + 1);
    EXPECT_EQ(controller->phase(), Phase::loading());

    // Loading and not yet playing: stop instead of pausing, releasing the slot.
    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_FALSE(controller->playerForTesting());
    EXPECT_FALSE(PlaybackOwnership::owns(controller.get()));
    EXPECT_FALSE(IdleTimer::shared().isDisabled());

    // Playing a stream that cannot pause: stop; the next press reopens from the start.
    startPlaying(0, false, false);
    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_FALSE(controller->playerForTesting());
    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::loading());
    EXPECT_TRUE(controller->playerForTesting());

    // Playing and pausable: pause; paused with a player: resume.
    startPlaying();
    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_TRUE(player().calls.endsWith("pause"));
    EXPECT_FALSE(IdleTimer::shared().isDisabled());
    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::loading());
    EXPECT_TRUE(controller->isBuffering());
    EXPECT_TRUE(player().calls.endsWith("play"));
    EXPECT_TRUE(IdleTimer::shared().isDisabled());
    player().raiseState(EngineState::Playing);
    settle();
    EXPECT_EQ(controller->phase(), Phase::playing());
}

// In audio-only mode nothing is rendered and the idle timer is left alone. Stopping while loading
// keeps the slot, unlike in video mode. The lock-screen play command stays registered, and the
// now-playing rate drops to 0.
TEST_F(ControllerToggle, AudioOnlyStopKeepsTheSlotAndTheLockScreenReopens)
{
    controller->toggleAudioOnly();
    controller->start(address(), QStringLiteral("Radio"));
    EXPECT_FALSE(IdleTimer::shared().isDisabled()) << "audio-only leaves the idle timer alone";
    EXPECT_EQ(player().calls.first(), "render none");
    EXPECT_TRUE(platform::RemoteCommandCenter::shared().togglePlayPauseCommand()->hasTargets());

    controller->togglePlayback(); // while loading: stop
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_FALSE(controller->playerForTesting());
    EXPECT_TRUE(PlaybackOwnership::owns(controller.get()));
    EXPECT_TRUE(platform::RemoteCommandCenter::shared().playCommand()->hasTargets());
    ASSERT_TRUE(platform::NowPlayingInfoCenter::shared().nowPlayingInfo());
    EXPECT_EQ(platform::NowPlayingInfoCenter::shared().nowPlayingInfo()->playbackRate, 0.0);

    platform::RemoteCommand *play = platform::RemoteCommandCenter::shared().playCommand();
    const std::size_t before = engine->players.size();
    // The remote handler reports Success right away, but the new player appears only after the
    // event loop runs.
    EXPECT_EQ(play->perform(platform::RemoteCommandEvent(play)), platform::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(engine->players.size(), before) << "the handler only schedules the work";
    settle();
    EXPECT_EQ(engine->players.size(), before + 1);
    EXPECT_EQ(controller->phase(), Phase::loading());

    controller->shutdown();
    // Shutdown unregisters the remote commands and clears the now-playing info.
    EXPECT_FALSE(play->hasTargets());
    EXPECT_FALSE(platform::NowPlayingInfoCenter::shared().nowPlayingInfo());
}

// Only the cases named interruption began and old device unavailable pause. An interruption value
// stored as a string is not treated as the unsigned one. Interruptions and route changes must
// arrive on a playing session.
TEST_F(ControllerToggle, InterruptionsAndUnpluggedHeadphonesPause)
{
    const QString interruption = AudioSession::kInterruptionTypeKey;
    const QString route = AudioSession::kRouteChangeReasonKey;
    const struct
    {
        const char *name;
        bool isRouteChange;
        QVariantMap userInfo;
        bool pauses;
    } cases[] = {
        {"interruption began", false, {{interruption, 1u}}, true},
        {"interruption ended", false, {{interruption, 0u}}, false},
        {"interruption of another type", false, {{interruption, QStringLiteral("1")}}, false},
        {"interruption without key", false, {}, false},
        {"old device unavailable", true, {{route, 2u}}, true},
        {"new device available", true, {{route, 1u}}, false},
        {"category change", true, {{route, 3u}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startPlaying();
        c.isRouteChange ? controller->handleAudioRouteChange(c.userInfo)
                        : controller->handleAudioInterruption(c.userInfo);
        EXPECT_EQ(controller->phase(), c.pauses ? Phase::paused() : Phase::playing());
    }
    // Already paused: an interruption does nothing.
    controller->togglePlayback();
    // A pause caused by an interruption keeps the player, unlike a stop.
    controller->handleAudioInterruption({{interruption, 1u}});
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_TRUE(controller->playerForTesting());
}

using ControllerOwnership = ControllerFixture;

// When another owner takes the slot, the controller suspends. It drops the player, re-enables the
// idle timer, deactivates audio and keeps the address. A later handoff request with no player
// changes nothing and does not take the slot back.
TEST_F(ControllerOwnership, HandoffSuspendsAndRestoresWhatThePlayerChanged)
{
    startPlaying();
    ASSERT_TRUE(IdleTimer::shared().isDisabled());
    ASSERT_TRUE(AudioSession::shared().isActive());
    OtherPlayer car;
    PlaybackOwnership::acquire(&car);
    EXPECT_EQ(controller->phase(), Phase::suspended());
    EXPECT_FALSE(controller->playerForTesting());
    EXPECT_FALSE(IdleTimer::shared().isDisabled());
    EXPECT_FALSE(AudioSession::shared().isActive());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::Category::SoloAmbient);
    EXPECT_TRUE(PlaybackOwnership::owns(&car));
    EXPECT_EQ(controller->streamURLForTesting(), address());

    // Without a player it still ends suspended.
    controller->stopForPlaybackHandoff();
    EXPECT_EQ(controller->phase(), Phase::suspended());
    EXPECT_TRUE(PlaybackOwnership::owns(&car));
    PlaybackOwnership::release(&car);
}

// Going to the background suspends video and releases the slot. Audio-only keeps playing with its
// player, and a failed session keeps its failure card.
TEST_F(ControllerOwnership, BackgroundSuspendsVideoButNotAudioOnlyNorAFailure)
{
    startPlaying();
    controller->enteredBackground();
    EXPECT_EQ(controller->phase(), Phase::suspended());
    EXPECT_FALSE(PlaybackOwnership::owns(controller.get()));

    controller->toggleAudioOnly();
    startPlaying();
    controller->enteredBackground();
    EXPECT_EQ(controller->phase(), Phase::playing());
    EXPECT_TRUE(controller->playerForTesting());
    controller->toggleAudioOnly();

    startPlaying();
    player().raiseState(EngineState::Error);
    settle();
    controller->enteredBackground();
    EXPECT_EQ(controller->phase(), failedWith(kUnavailable));
}

} // namespace
