/*
 * Tests how VLCPlaybackController seeks, using the fake engine and player from ControllerFixture.
 * ControllerSeek starts a 5,000 s film at a chosen time. Each test then calls seek or jump and
 * drives the fake player's deferred jump completions, landing errors and refusals, and reads back
 * the recorded calls, the phase and the elapsed time. Together the tests pin down several rules:
 * how targets are clamped, queued and added up; how a landing is verified; that waits end at
 * deadlines; and that the engine's own events, audio-only changes and session endings are held off
 * or end the seek while it runs.
 */
#include "support/ControllerFixture.h"

#include "Platform/Media/RemoteCommandCenter.h"
#include "Playback/VideoSurface.h"

#include <cmath>

using Kind = VLCPlaybackController::Phase::Kind;

namespace {

// Fixture for the seek tests: a helper that puts a long film in the playing state with its
// progress published, and a filter over the newest player's call log.
class ControllerSeek : public ControllerFixture
{
public:
    // A 5,000 s film playing at `atMs`, its progress published.
    void playFilmAt(qint32 atMs)
    {
        startPlaying(5'000'000);
        player().timeMs = atMs;
        player().raiseState(EngineState::Playing);
        settle();
        // Clearing the log lets later checks such as calls.first() == "pause" and jumps() see only
        // what the seek itself called.
        player().calls.clear();
    }

    // Only relative jump requests are kept, such as "jump 500000", which is an offset in
    // milliseconds from where the player stood.
    QStringList jumps() const { return engine->last()->calls.filter(QStringLiteral("jump ")); }
};

TEST_F(ControllerSeek, RequestsThatCannotSeekAreIgnoredAndFractionsClamped)
{
    // Each case opens a fresh session at 1 s and seeks by a fraction of the length. Finite
    // fractions are clamped to 0..1: 1.7 becomes 1, giving 5,000,000 ms, which is 5,000 s. A
    // fraction that is not finite, a zero length or an unseekable source leaves no seek running
    // and keeps elapsed at 1.0.
    const struct
    {
        const char *name;
        qint32 lengthMs;
        bool seekable;
        double fraction;
        std::optional<double> target; // seconds; none when ignored
    } cases[] = {
        {"above the end", 5'000'000, true, 1.7, 5000.0},
        {"below the start", 5'000'000, true, -0.2, 0.0},
        {"not a number", 5'000'000, true, std::nan(""), std::nullopt},
        {"infinite", 5'000'000, true, INFINITY, std::nullopt},
        {"no length", 0, true, 0.5, std::nullopt},
        {"not seekable", 5'000'000, false, 0.5, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startPlaying(c.lengthMs, c.seekable);
        player().timeMs = 1'000;
        player().raiseState(EngineState::Playing);
        settle();
        controller->seek(c.fraction);
        if (!c.target) {
            EXPECT_FALSE(controller->isSeekRunningForTesting());
            EXPECT_EQ(controller->elapsed(), 1.0);
            continue;
        }
        // The target is published before the engine lands, so elapsed already reads it here.
        EXPECT_EQ(controller->elapsed(), *c.target) << "the target shows at once";
        ASSERT_TRUE(waitForSeekToEnd());
        // The fake player ends where it was sent, so its clock in milliseconds equals the target
        // in seconds times 1000.
        EXPECT_EQ(player().timeMs, qint32(*c.target * 1000));
        EXPECT_EQ(controller->phase(), Phase::playing());
    }
}

// The third startPlaying argument makes the stream unable to pause. The seek then skips the pause,
// jump and resume sequence and sets the time directly, at 0.5 × 5,000,000 = 2,500,000 ms.
TEST_F(ControllerSeek, AStreamThatCannotPauseGetsADirectTimeChange)
{
    startPlaying(5'000'000, true, false);
    controller->seek(0.5);
    EXPECT_FALSE(controller->isSeekRunningForTesting());
    EXPECT_EQ(player().calls.filter("time ").value(0), "time 2500000");
    EXPECT_EQ(controller->phase(), Phase::playing());
}

// Only the newest queued target survives. The first seek, to 0.1, jumps 500,000 ms from 0. The
// seek to 0.2 is replaced by 0.3 before it runs. The 0.3 target (1,500,000 ms) is then reached by
// jumping 1,000,000 ms from 500,000. The engine is paused first and played last.
TEST_F(ControllerSeek, ThreeQuickReleasesRunTheFirstAndTheThird)
{
    playFilmAt(0);
    player().completeJumps = false;
    controller->seek(0.1);
    EXPECT_EQ(controller->phase(), Phase::loading()) << "a seek that will resume looks like loading";
    EXPECT_TRUE(controller->isPlaying());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
    controller->seek(0.2);
    controller->seek(0.3);
    player().completePendingJumps();
    ASSERT_TRUE(testsupport::waitUntil([&] { return player().pendingCompletions.size() == 1; }, 2000));
    player().completePendingJumps();
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(jumps(), (QStringList{"jump 500000", "jump 1000000"}));
    EXPECT_EQ(player().timeMs, 1'500'000);
    EXPECT_EQ(player().calls.first(), "pause");
    EXPECT_EQ(player().calls.last(), "play");
    EXPECT_EQ(controller->phase(), Phase::playing());
    EXPECT_FALSE(controller->isBuffering());
}

// Relative jumps count from the newest target, not from the clock. From 100 s: +15 runs to 115.
// The next +15 queues 130, and the third replaces the queue with 145. The second jump therefore
// goes 30,000 ms from 115 s. A jump of -200 from 145 s gives -55, which is clamped to 0.
TEST_F(ControllerSeek, JumpsAddUpOnTheNewestPendingTarget)
{
    playFilmAt(100'000);
    player().completeJumps = false;
    controller->jump(15);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
    controller->jump(15); // from the running target, 115 s
    controller->jump(15); // from the queued one, 130 s
    EXPECT_EQ(controller->elapsed(), 145.0);
    player().completePendingJumps();
    ASSERT_TRUE(testsupport::waitUntil([&] { return player().pendingCompletions.size() == 1; }, 2000));
    player().completePendingJumps();
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(jumps(), (QStringList{"jump 15000", "jump 30000"}));
    controller->jump(-200);
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(player().timeMs, 0) << "clamped to the start";
}

// A progress refresh during the jump can publish the stale 100 s. The next jump still counts from
// the running target of 115 s, giving 130 s and not 115 s.
TEST_F(ControllerSeek, AJumpWhileTheClockStillShowsTheOldPlaceAddsUpOnTheRunningTarget)
{
    playFilmAt(100'000);
    player().completeJumps = false;
    controller->jump(15);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
    // Until the landing is found the engine's clock reads where the film was, and a progress
    // refresh publishes it.
    player().timeMs = 100'000;
    // Selecting a subtitle is used here only to force a progress refresh.
    controller->selectSubtitle(std::nullopt);
    ASSERT_EQ(controller->elapsed(), 100.0);
    controller->jump(15);
    EXPECT_EQ(controller->elapsed(), 130.0);
    player().completePendingJumps();
    ASSERT_TRUE(testsupport::waitUntil([&] { return player().pendingCompletions.size() == 1; }, 2000));
    player().completePendingJumps();
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(player().timeMs, 130'000);
    EXPECT_EQ(controller->phase(), Phase::playing());
}

// An hour-long progress interval keeps periodic refreshes out of the way. A 1 ms poll makes the
// seek finish quickly, and a 300 ms notice lets the test see the notice clear.
TEST_F(ControllerSeek, AJumpBackTheSourceRefusesPlaysOnWhereItWasWithANotice)
{
    VLCPlaybackController::Timing timing;
    timing.progressInterval = std::chrono::hours(1);
    timing.seekPollInterval = std::chrono::milliseconds(1);
    timing.noticeDuration = std::chrono::milliseconds(300);
    controller->setTimingForTesting(timing);
    playFilmAt(100'000);
    // The fake refuses backward jumps. The controller makes one attempt, stays at 100 s in the
    // playing phase and shows the notice. Forward jumps still work afterwards.
    player().refusesJumpsBack = true;
    controller->jump(-15);
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(controller->phase(), Phase::playing());
    EXPECT_EQ(jumps(), QStringList{"jump -15000"}) << "a refusal is not tried again";
    EXPECT_EQ(controller->elapsed(), 100.0);
    EXPECT_EQ(controller->notice(), L10n::tr(QStringLiteral("Questo server non permette di tornare indietro.")));

    controller->jump(15);
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(player().timeMs, 115'000) << "forward it still goes";
    EXPECT_FALSE(controller->notice().isEmpty()) << "up for a moment";
    EXPECT_TRUE(testsupport::waitUntil([&] { return controller->notice().isEmpty(); }, 3000)) << "then gone";
}

// Each case seeks to 0.2 × 5,000,000 = 1,000,000 ms from 0. Landing errors are added to where the
// player lands. 250 ms counts as landed. After a 1,000 ms miss, a correction of -1,000 ms is tried
// once. If that misses by -400 too, or if the engine refuses the jump, the session fails with
// kSeekFailed and the player is dropped.
TEST_F(ControllerSeek, LandingIsCheckedWithOneMoreAttempt)
{
    const struct
    {
        const char *name;
        std::vector<qint32> landingErrors;
        bool acceptJumps;
        QStringList expectedJumps;
        Kind end;
    } cases[] = {
        {"exact", {}, true, {"jump 1000000"}, Kind::Playing},
        {"within a quarter second", {250}, true, {"jump 1000000"}, Kind::Playing},
        {"second attempt lands", {1000, 0}, true, {"jump 1000000", "jump -1000"}, Kind::Playing},
        {"both attempts miss", {1000, -400}, true, {"jump 1000000", "jump -1000"}, Kind::Failed},
        {"engine refuses", {}, false, {"jump 1000000"}, Kind::Failed},
    };
    // Landing at once, and the way libVLC 3 does it: the clock repeats the request, the real landing
    // shows only once the jump completes, later.
    for (bool libVlcClock : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(libVlcClock ? "echoed time, late landing" : "landing at once");
            playFilmAt(0);
            player().landingErrors = c.landingErrors;
            player().acceptJumps = c.acceptJumps;
            player().echoesRequestedTime = libVlcClock;
            // In the libVLC-style mode, completions are held back so the test can release them one
            // attempt at a time.
            player().completeJumps = !libVlcClock;
            controller->seek(0.2);
            // At most two completions are released, one per attempt. The loop stops early when no
            // further jump is posted.
            for (int attempt = 0; libVlcClock && attempt < 2; ++attempt) {
                if (!testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 500))
                    break;
                EXPECT_EQ(controller->playerForTesting()->time(), 1'000'000) << "the clock repeats the request";
                QTest::qWait(20);
                EXPECT_TRUE(controller->isSeekRunningForTesting()) << "nothing is committed before the landing";
                player().completePendingJumps();
            }
            ASSERT_TRUE(waitForSeekToEnd());
            EXPECT_EQ(jumps(), c.expectedJumps);
            EXPECT_EQ(controller->phase().kind(), c.end);
            if (c.end == Kind::Failed) {
                EXPECT_EQ(controller->phase(), failedWith(kSeekFailed));
                EXPECT_FALSE(controller->playerForTesting());
            } else {
                EXPECT_NEAR(controller->elapsed(), 1000.0, 0.25) << "published from where the player landed";
            }
        }
    }
}

// The first jump lands 1,000 ms long, at 501,000 ms, while a newer target of 1,000,000 ms is
// queued. Instead of correcting the old target, the controller goes to the new one, measured from
// where it actually landed: 1,000,000 − 501,000 = 499,000.
TEST_F(ControllerSeek, AMissedLandingWithANewerTargetQueuedMovesOn)
{
    playFilmAt(0);
    player().completeJumps = false;
    player().landingErrors = {1000};
    controller->seek(0.1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
    controller->seek(0.2);
    player().completeJumps = true;
    player().completePendingJumps();
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(jumps(), (QStringList{"jump 500000", "jump 499000"}));
    EXPECT_EQ(controller->phase(), Phase::playing());
}

// Each case stalls one stage of the pause, jump and play sequence. The seek must then fail with
// kSeekFailed within 3 s. The stream address is kept so the session can be retried.
TEST_F(ControllerSeek, EveryWaitEndsAtItsDeadline)
{
    const struct
    {
        const char *name;
        std::function<void(FakePlayerState &)> stall;
    } cases[] = {
        {"engine never pauses", [](FakePlayerState &s) { s.pauseTakesEffect = false; }},
        {"jump never completes", [](FakePlayerState &s) { s.completeJumps = false; }},
        {"engine never plays again", [](FakePlayerState &s) { s.playTakesEffect = false; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        playFilmAt(0);
        c.stall(player());
        controller->seek(0.5);
        ASSERT_TRUE(waitForSeekToEnd(3000));
        EXPECT_EQ(controller->phase(), failedWith(kSeekFailed));
        EXPECT_EQ(controller->streamURLForTesting(), address());
    }
}

// Seeking while paused stays paused: no "play" is sent and the idle timer stays enabled. In the
// second half, pressing play during a seek shows loading at once. An engine Paused report during
// the seek is ignored, and the seek ends by playing.
TEST_F(ControllerSeek, PausedSeeksStayPausedAndPlayDuringASeekResumesAtTheEnd)
{
    playFilmAt(0);
    controller->togglePlayback();
    ASSERT_EQ(controller->phase(), Phase::paused());
    player().calls.clear();
    controller->seek(0.5);
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_FALSE(controller->isPlaying());
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_FALSE(player().calls.contains("play"));
    EXPECT_EQ(controller->phase(), Phase::paused());
    EXPECT_EQ(player().timeMs, 2'500'000);
    EXPECT_FALSE(platform::IdleTimer::shared().isDisabled());

    player().completeJumps = false;
    controller->seek(0.6);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
    controller->togglePlayback();
    EXPECT_EQ(controller->phase(), Phase::loading()) << "the look follows the intent at once";
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_TRUE(platform::IdleTimer::shared().isDisabled());
    player().raiseState(EngineState::Paused); // the engine's own states are ignored meanwhile
    settle();
    EXPECT_EQ(controller->phase(), Phase::loading());
    player().completePendingJumps();
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(controller->phase(), Phase::playing());
    EXPECT_TRUE(player().calls.endsWith("play"));
}

// Each case ends the session while a jump is pending. The controller must reach the expected phase
// at once with no seek running. A completion delivered afterwards must change nothing.
TEST_F(ControllerSeek, WhateverEndsTheSessionEndsTheSeekQuietly)
{
    const struct
    {
        const char *name;
        std::function<void(ControllerSeek &)> interrupt;
        Kind end;
    } cases[] = {
        {"screen closed", [](ControllerSeek &t) { t.controller->shutdown(); }, Kind::Idle},
        {"car takes the slot",
         [](ControllerSeek &) {
             // The car is static so it outlives the lambda while PlaybackOwnership may still point
             // at it.
             struct Car : PlaybackOwning
             {
                 void stopForPlaybackHandoff() override { PlaybackOwnership::release(this); }
                 void shutdown() override { PlaybackOwnership::release(this); }
             } static car;
             PlaybackOwnership::acquire(&car);
             // Releasing at once shows that giving the slot back does not resume the controller,
             // which stays suspended.
             PlaybackOwnership::release(&car);
         },
         Kind::Suspended},
        {"engine stops near the end",
         [](ControllerSeek &t) {
             // 4,999,000 ms is within the end window of a 5,000,000 ms film, so the stop counts as
             // finished.
             t.player().timeMs = 4'999'000;
             t.player().raiseState(EngineState::Stopped);
             t.settle();
         },
         Kind::Finished},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        playFilmAt(0);
        player().completeJumps = false;
        controller->seek(0.5);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
        c.interrupt(*this);
        EXPECT_EQ(controller->phase().kind(), c.end);
        EXPECT_FALSE(controller->isSeekRunningForTesting());
        player().completePendingJumps();
        QTest::qWait(50);
        EXPECT_EQ(controller->phase().kind(), c.end);
    }
}

// The audio-only setting flips immediately, but the session's rendering changes only when the seek
// ends. One toggle applies "render none" and deselects the video track. Two toggles cancel out and
// apply nothing.
TEST_F(ControllerSeek, AudioOnlyToggledDuringASeekTakesEffectWhenItEnds)
{
    for (int toggles : {1, 2}) {
        SCOPED_TRACE(toggles);
        playFilmAt(0);
        player().video = {{QStringLiteral("0"), QStringLiteral("Track 1"), true}};
        player().completeJumps = false;
        controller->seek(0.5);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
        for (int n = 0; n < toggles; ++n)
            controller->toggleAudioOnly();
        EXPECT_EQ(controller->isAudioOnly(), toggles == 1) << "the setting changes at once";
        EXPECT_FALSE(player().calls.contains("render none")) << "the session keeps its mode during the seek";
        player().completePendingJumps();
        ASSERT_TRUE(waitForSeekToEnd());
        EXPECT_EQ(player().calls.contains("render none"), toggles == 1);
        EXPECT_EQ(player().video.first().isSelected, toggles != 1);
        // The audio-only setting outlives sessions, so it is switched back for the next iteration.
        if (controller->isAudioOnly())
            controller->toggleAudioOnly();
    }
}

} // namespace

namespace {

// Opening and buffering reports during a seek must leave the phase and the buffering flag as they
// were. The loading watchdog is cut to 150 ms and the test waits 250 ms. The seek deadline is 5 s,
// so neither the watchdog nor the seek wait ends the session during that wait.
TEST_F(ControllerSeek, TheEnginesOpeningAndBufferingAreIgnoredWhileASeekRuns)
{
    const struct
    {
        const char *name;
        bool paused; // the seek starts paused, else it will resume
        std::function<void(FakePlayerState &)> event;
    } cases[] = {
        {"opening", true, [](FakePlayerState &s) { s.raiseState(EngineState::Opening); }},
        {"buffer full", false, [](FakePlayerState &s) { s.raiseBuffering(1.0f); }},
        {"buffer low", false, [](FakePlayerState &s) { s.raiseBuffering(0.3f); }},
    };
    VLCPlaybackController::Timing timing;
    timing.loadingTimeout = std::chrono::milliseconds(150);
    timing.progressInterval = std::chrono::hours(1);
    timing.seekPollInterval = std::chrono::milliseconds(1);
    timing.seekWaitDeadline = std::chrono::seconds(5); // the seek outlasts the watchdog here
    controller->setTimingForTesting(timing);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        playFilmAt(0);
        if (c.paused)
            controller->togglePlayback();
        player().completeJumps = false;
        controller->seek(0.5);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
        const Phase intent = controller->phase();
        const bool buffering = controller->isBuffering();
        const EngineState engineState = player().state;
        c.event(player());
        // Restoring the fake's stored state leaves only the reported event as a possible cause of
        // change.
        player().state = engineState; // only the report matters here
        QTest::qWait(250); // past the shortened watchdog, which a seek never runs
        EXPECT_EQ(controller->phase(), intent);
        EXPECT_EQ(controller->isBuffering(), buffering);
        player().completePendingJumps();
        ASSERT_TRUE(waitForSeekToEnd());
    }
}

// Audio-only is switched on mid-seek, yet a view attached during the seek still gets video. The
// render target is cleared only when the seek ends.
TEST_F(ControllerSeek, AttachDuringASeekFollowsTheModeStillInEffect)
{
    VideoSurface view;
    playFilmAt(0);
    player().completeJumps = false;
    controller->seek(0.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
    controller->toggleAudioOnly();
    ASSERT_TRUE(controller->isAudioOnly());
    controller->attach(&view);
    EXPECT_EQ(player().renderTarget, &view) << "video goes on until the seek ends";
    player().completePendingJumps();
    ASSERT_TRUE(waitForSeekToEnd());
    EXPECT_EQ(player().renderTarget, nullptr);
    controller->toggleAudioOnly();
}

// Shutting down mid-seek drops the pending render change but keeps the setting. The next session
// starts audio-only, attaches no view and registers the remote play command.
TEST_F(ControllerSeek, ATeardownForgetsAnAudioOnlyChangeWaitingForTheSeek)
{
    VideoSurface view;
    playFilmAt(0);
    player().completeJumps = false;
    controller->seek(0.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().pendingCompletions.empty(); }, 2000));
    controller->toggleAudioOnly();
    controller->shutdown();

    // The setting stays; the next session simply starts in it.
    startPlaying();
    ASSERT_TRUE(controller->isAudioOnly());
    controller->attach(&view);
    EXPECT_EQ(player().renderTarget, nullptr);
    EXPECT_TRUE(platform::RemoteCommandCenter::shared().playCommand()->hasTargets());
    controller->toggleAudioOnly();
}

} // namespace
