/*
 * Drives the playback controller against the fake engine from ControllerFixture. Each test sets
 * the fake player's state through engine->configure before start, raises engine states, and calls
 * settle() before checking what the controller published and which engine calls it recorded in
 * player().calls. The polling test shortens the progress interval with setTimingForTesting so
 * values refresh within a short wait. The audio-only tests attach a VideoSurface and toggle
 * between rendering to it and handing control to the platform's now-playing info and remote
 * commands. They also cover work that was queued before the mode or playback ownership changed.
 */
#include "support/ControllerFixture.h"

#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Platform/Media/RemoteCommandCenter.h"
#include "Playback/VideoSurface.h"

#include <QSignalSpy>

using platform::IdleTimer;
using platform::NowPlayingInfoCenter;
using platform::RemoteCommandCenter;
using Track = VLCPlaybackController::Track;

namespace {

using ControllerTracks = ControllerFixture;

TEST_F(ControllerTracks, ListsTracksWithNumberedFallbacksAndPublishesOnlyChanges)
{
    // The hook is set before start() so the player the controller opens carries these tracks. The
    // tracks with empty names are the ones that exercise the numbered fallbacks.
    engine->configure = [](FakePlayerState &s) {
        s.lengthMs = 20'000;
        s.audio = {{"1", "", true}, {"2", "", false}};
        s.text = {{"3", "", false}, {"4", "Italiano", false}};
    };
    controller->start(address(), QStringLiteral("Film"));
    player().raiseState(EngineState::Playing);
    settle();
    // An empty audio name becomes a label numbered from 1 by its place in the audio list, so the
    // two nameless tracks read Audio 1 and Audio 2. The selection flag passes through unchanged.
    EXPECT_EQ(controller->audioTracks(),
              (QList<Track>{{"1", L10n::tr("Audio %ld", 1), true}, {"2", L10n::tr("Audio %ld", 2), false}}));
    // Numbering is per kind: id 3 is the first subtitle track, so it is numbered 1. A track that
    // has its own name keeps it.
    EXPECT_EQ(controller->subtitleTracks(),
              (QList<Track>{{"3", L10n::tr("Sottotitoli %ld", 1), false}, {"4", "Italiano", false}}));

    // The spies are attached only after the first publish, so they count just what a second,
    // identical refresh emits.
    QSignalSpy audioChanges(controller.get(), &VLCPlaybackController::audioTracksChanged);
    QSignalSpy subtitleChanges(controller.get(), &VLCPlaybackController::subtitleTracksChanged);
    QSignalSpy elapsedChanges(controller.get(), &VLCPlaybackController::elapsedChanged);
    player().raiseState(EngineState::Playing);
    settle();
    // The same track lists raised again must not re-emit the track signals. Elapsed is the control
    // case showing that a refresh did run.
    EXPECT_EQ(audioChanges.count(), 0);
    EXPECT_EQ(subtitleChanges.count(), 0);
    EXPECT_EQ(elapsedChanges.count(), 1) << "progress itself publishes on every refresh";

    // Clearing the recorded calls isolates what each select call sends to the engine.
    player().calls.clear();
    // An id that is not among the audio tracks is ignored entirely: no engine call is made, and no
    // refresh happens, as the unchanged elapsed count shows.
    controller->selectAudio("9");
    EXPECT_TRUE(player().calls.isEmpty());
    EXPECT_EQ(elapsedChanges.count(), 1) << "an unknown track refreshes nothing";
    // A known id is forwarded to the engine, and the controller updates its own list at once. It
    // emits one change without waiting for an engine refresh.
    controller->selectAudio("2");
    EXPECT_EQ(player().calls, QStringList{"select audio 2"});
    EXPECT_TRUE(controller->audioTracks().at(1).isSelected);
    EXPECT_EQ(audioChanges.count(), 1);

    // Subtitle selection takes an optional id. A known id selects that track, while an unknown id
    // or no id both turn text off, instead of being ignored as an unknown audio id is.
    const struct
    {
        std::optional<QString> id;
        QString call;
    } subtitleCases[] = {{"4", "select text 4"}, {"9", "deselect text"}, {std::nullopt, "deselect text"}};
    for (const auto &c : subtitleCases) {
        player().calls.clear();
        controller->selectSubtitle(c.id);
        EXPECT_EQ(player().calls, QStringList{c.call});
    }
    // The last case deselected text, so the named track no longer shows as selected.
    EXPECT_FALSE(controller->subtitleTracks().at(1).isSelected);
}

TEST_F(ControllerTracks, PollingPublishesProgressOnlyWhileTheEngineRuns)
{
    // A 10 ms interval lets the poll run several times within each wait below.
    VLCPlaybackController::Timing timing;
    timing.progressInterval = std::chrono::milliseconds(10);
    controller->setTimingForTesting(timing);
    startPlaying(20'000);
    // The engine reports 4000 of 20000 ms; converted to seconds, elapsed becomes 4.0 and duration
    // 20.0.
    player().timeMs = 4'000;
    player().position = 0.2;
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->elapsed() == 4.0; }, 2000));
    EXPECT_EQ(controller->position(), 0.2);
    EXPECT_EQ(controller->duration(), 20.0);
    EXPECT_TRUE(controller->canSeek());

    // In Error, Stopped and Stopping the poll publishes nothing. The 60 ms wait spans several 10
    // ms intervals, yet elapsed stays at 4.0 even though the engine now reports 9000 ms.
    for (EngineState state : {EngineState::Error, EngineState::Stopped, EngineState::Stopping}) {
        player().state = state;
        player().timeMs = 9'000;
        QTest::qWait(60);
        EXPECT_EQ(controller->elapsed(), 4.0);
    }
    // Out-of-range engine values are clamped. A negative time gives 0 elapsed, a negative length
    // gives 0 duration and no seeking, and position 1.5 is capped at 1.0.
    player().state = EngineState::Playing;
    player().timeMs = -500;
    player().lengthMs = -1;
    player().position = 1.5;
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->elapsed() == 0.0; }, 2000));
    EXPECT_EQ(controller->duration(), 0.0);
    EXPECT_EQ(controller->position(), 1.0);
    EXPECT_FALSE(controller->canSeek());
}

// The player has two video tracks with the second, id 5, selected, so leaving audio-only must
// restore that track rather than the first one.
class ControllerAudioOnly : public ControllerFixture
{
public:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        controller->attach(&view);
        engine->configure = [](FakePlayerState &s) {
            s.lengthMs = 20'000;
            s.video = {{"0", "Track 1", false}, {"5", "Track 2", true}};
        };
    }
    VideoSurface view;
};

TEST_F(ControllerAudioOnly, TurnsVideoOffAndHandsControlToTheLockScreenAndBack)
{
    controller->start(address(), QStringLiteral("Film"));
    player().timeMs = 3'000;
    player().raiseState(EngineState::Playing);
    settle();
    // While video plays the idle timer is disabled; this is the baseline that the toggle changes.
    ASSERT_TRUE(IdleTimer::shared().isDisabled());
    player().calls.clear();

    // Entering audio-only deselects video and then stops rendering. It re-enables the idle timer
    // and gives play, pause and toggle a target, but not position changes.
    controller->toggleAudioOnly();
    EXPECT_TRUE(controller->isAudioOnly());
    EXPECT_EQ(player().calls, (QStringList{"deselect video", "render none"}));
    EXPECT_FALSE(IdleTimer::shared().isDisabled()) << "the screen may lock";
    EXPECT_TRUE(RemoteCommandCenter::shared().playCommand()->hasTargets());
    EXPECT_TRUE(RemoteCommandCenter::shared().pauseCommand()->hasTargets());
    EXPECT_TRUE(RemoteCommandCenter::shared().togglePlayPauseCommand()->hasTargets());
    EXPECT_FALSE(RemoteCommandCenter::shared().changePlaybackPositionCommand()->hasTargets());
    ASSERT_TRUE(NowPlayingInfoCenter::shared().nowPlayingInfo());
    // The entry reports audio at rate 1, with the 20000 ms length and 3000 ms time converted to
    // 20.0 and 3.0 seconds.
    platform::NowPlayingInfo expected;
    expected.title = QStringLiteral("Film");
    expected.artist = L10n::tr(QStringLiteral("Tolvarind IPTV · Solo audio"));
    expected.mediaType = platform::NowPlayingMediaType::Audio;
    expected.playbackRate = 1.0;
    expected.defaultPlaybackRate = 1.0;
    expected.playbackDuration = 20.0;
    expected.elapsedPlaybackTime = 3.0;
    EXPECT_EQ(*NowPlayingInfoCenter::shared().nowPlayingInfo(), expected);

    // The engine turns a video track back on by itself: the next refresh turns it off, keeping the first choice.
    player().video[0].isSelected = true;
    player().calls.clear();
    player().raiseState(EngineState::Playing);
    settle();
    // Only the deselect is repeated; rendering is already off, so no second render call is
    // recorded.
    EXPECT_EQ(player().calls, QStringList{"deselect video"});

    player().calls.clear();
    // Leaving audio-only first renders to the surface again and then reselects the track chosen
    // before, id 5. The commands and the now-playing entry are withdrawn.
    controller->toggleAudioOnly();
    EXPECT_EQ(player().calls, (QStringList{"render surface", "select video 5"}));
    EXPECT_EQ(player().renderTarget, &view);
    EXPECT_TRUE(IdleTimer::shared().isDisabled());
    EXPECT_FALSE(RemoteCommandCenter::shared().playCommand()->hasTargets());
    EXPECT_FALSE(NowPlayingInfoCenter::shared().nowPlayingInfo());
}

TEST_F(ControllerAudioOnly, WithoutALengthTheLockScreenShowsNoTimes)
{
    // This replaces the fixture's hook, so the player has no length and cannot seek.
    engine->configure = [](FakePlayerState &s) {
        s.lengthMs = 0;
        s.seekable = false;
    };
    // Audio-only is chosen before playback starts, so the very first engine call is to stop
    // rendering.
    controller->toggleAudioOnly();
    startPlaying(0, false, false);
    ASSERT_TRUE(NowPlayingInfoCenter::shared().nowPlayingInfo());
    // With no length, duration and elapsed time are left unset rather than reported as zero.
    EXPECT_FALSE(NowPlayingInfoCenter::shared().nowPlayingInfo()->playbackDuration);
    EXPECT_FALSE(NowPlayingInfoCenter::shared().nowPlayingInfo()->elapsedPlaybackTime);
    EXPECT_EQ(player().calls.first(), "render none");
}

TEST_F(ControllerAudioOnly, LockScreenCommandsActOnlyForTheOwnerInAudioOnlyMode)
{
    controller->toggleAudioOnly();
    startPlaying(0, false, false);
    platform::RemoteCommand *pause = RemoteCommandCenter::shared().pauseCommand();
    platform::RemoteCommand *play = RemoteCommandCenter::shared().playCommand();

    // Play while already playing leaves the phase unchanged.
    play->perform(platform::RemoteCommandEvent(play));
    settle();
    EXPECT_EQ(controller->phase(), Phase::playing()) << "play while playing does nothing";

    // Pause on a live stream destroys the player, so none is left, but the phase becomes paused
    // rather than stopped.
    pause->perform(platform::RemoteCommandEvent(pause));
    settle();
    EXPECT_EQ(controller->phase(), Phase::paused()) << "a live stream stops, keeping the slot";
    EXPECT_FALSE(controller->playerForTesting());

    // Pressed on the lock screen just before the car took over: the queued work finds no slot.
    play->perform(platform::RemoteCommandEvent(play));
    // A minimal other owner that releases ownership whenever it is asked to hand off or shut down.
    struct Car : PlaybackOwning
    {
        void stopForPlaybackHandoff() override { PlaybackOwnership::release(this); }
        void shutdown() override { PlaybackOwnership::release(this); }
    } car;
    // This owner takes over between the press and settle(), so the queued play finds the
    // controller no longer owning playback. No player is created, the phase turns suspended, and
    // play loses its target.
    PlaybackOwnership::acquire(&car);
    const std::size_t players = engine->players.size();
    settle();
    EXPECT_EQ(engine->players.size(), players);
    EXPECT_EQ(controller->phase(), Phase::suspended());
    EXPECT_FALSE(play->hasTargets());
    // Released so that later tests start with no owner.
    PlaybackOwnership::release(&car);
}

TEST_F(ControllerAudioOnly, LockScreenCommandsQueuedBeforeVideoReturnedDoNothing)
{
    controller->toggleAudioOnly();
    startPlaying();
    platform::RemoteCommand *toggle = RemoteCommandCenter::shared().togglePlayPauseCommand();
    // The press is only queued here; returning to video before settle() makes that work do
    // nothing, so playback does not pause.
    toggle->perform(platform::RemoteCommandEvent(toggle));
    controller->toggleAudioOnly(); // back to video before the queued work runs
    settle();
    EXPECT_EQ(controller->phase(), Phase::playing());
    EXPECT_TRUE(controller->isPlaying());
}

} // namespace
