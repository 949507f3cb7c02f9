// The player screen's life and its controls' visibility, on the scripted engine: it starts when
// its cover appears and stops for good when the cover goes, suspends when the window is minimised,
// hides its controls 5 seconds after playback settles (never for assistive technology), toggles them
// with a click, and takes the keyboard as a desktop player does.
#include "Screens/Player/PlayerScreenFixture.h"

#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"
#include "Platform/Storage/UserDefaults.h"
#include "Screens/Player/PlayerHeader.h"
#include "Screens/Player/PlayerLabel.h"
#include "Screens/Player/PlayerStatusView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>
#include <QSlider>

using Kind = VLCPlaybackController::Phase::Kind;

namespace {

// Both channels come from makeChannel's defaults, so each is a movie in the "Cinema" group with a
// length the engine can report. Only their names and addresses differ, and the switching test
// relies on telling them apart by URL and title.
const Channel kFilm = makeChannel(QStringLiteral("Film"), "http://127.0.0.1:9/film.mp4");
const Channel kOther = makeChannel(QStringLiteral("Altro film"), "http://127.0.0.1:9/other.mp4");

// An empty subclass that names the fixture for these tests. The case tables' lambdas take a
// PlayerScreenTest reference so they can reach the fixture's engine, regions and helpers.
class PlayerScreenTest : public PlayerScreenFixture
{
};

TEST_F(PlayerScreenTest, StartsWhenShownAndNeverRestartsTheStreamItAlreadyRuns)
{
    // Presenting alone must create exactly one engine player and leave the controller loading. The
    // stream only turns to playing once play() raises the engine's states.
    PlayerScreen &s = present(kFilm);
    ASSERT_EQ(engine->players.size(), 1u);
    EXPECT_EQ(playback().phase(), Phase::loading());
    EXPECT_EQ(playback().streamURLForTesting(), kFilm.url);
    EXPECT_TRUE(player().calls.contains(QStringLiteral("render surface"))) << "video goes to the screen's surface";
    play();

    // Calling coverDidAppear again stands for the cover reappearing. The engine's player count
    // staying at one is the proof that no second stream was opened.
    s.coverDidAppear();
    EXPECT_EQ(engine->players.size(), 1u);
    EXPECT_EQ(playback().phase(), Phase::playing());

    // A failed stream waits for the user too.
    player().raiseState(EngineState::Error);
    // Settling first lets the posted error reach the controller, so the second coverDidAppear
    // meets a Failed phase rather than a playing one.
    settle();
    s.coverDidAppear();
    EXPECT_EQ(engine->players.size(), 1u);
    EXPECT_EQ(playback().phase().kind(), Kind::Failed);
}

TEST_F(PlayerScreenTest, ClosingStopsPlaybackInEveryPhaseAndTheSecondShutdownIsHarmless)
{
    const struct
    {
        const char *name;
        std::function<void(PlayerScreenTest &)> reach;
    } cases[] = {
        {"playing", [](PlayerScreenTest &t) { t.play(); }},
        {"failed",
         [](PlayerScreenTest &t) {
             t.player().raiseState(EngineState::Error);
             t.settle();
         }},
        {"finished",
         [](PlayerScreenTest &t) {
             // A 20-second film stopped by the engine at 19,500 ms, half a second short of its
             // length, is the case this table calls finished.
             t.play(20'000);
             t.player().timeMs = 19'500;
             t.player().raiseState(EngineState::Stopped);
             t.settle();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        c.reach(*this);
        // The session is held by shared_ptr so its destroyed flag can still be read after the
        // screen and its controller are gone. QPointer watched turns null once the screen is
        // deleted.
        const std::shared_ptr<FakePlayerState> session = engine->last();
        QPointer<PlayerScreen> watched = screen;
        VLCPlaybackController *controller = &playback();
        // The spy starts counting only after the case's phase has been reached, so it sees nothing
        // but the closing.
        QSignalSpy phases(controller, &VLCPlaybackController::phaseChanged);
        // Looked at once the cover is gone and before the screen is deleted with it.
        std::optional<std::tuple<int, Phase, bool, bool, bool>> atDismissal;
        // The controller is the connection's context, so the lambda runs only while the controller
        // exists. It records the controller's state at the moment the cover reports dismissal.
        QObject::connect(cover.data(), &platform::FullScreenCover::dismissed, controller, [&] {
            atDismissal =
                std::make_tuple(int(phases.count()), controller->phase(), controller->streamURLForTesting().has_value(),
                                controller->playerForTesting() != nullptr, PlaybackOwnership::owns(controller));
        });

        // No settle afterwards, so the screen's deferred deletion has not yet run when the
        // recorded state is checked.
        click(find("player.close"), std::nullopt, false);
        ASSERT_TRUE(atDismissal);
        // The close button's shutdown, then the dismissal's: both leave the controller idle.
        EXPECT_EQ(*atDismissal, std::make_tuple(2, Phase::idle(), false, false, false));
        EXPECT_TRUE(session->destroyed);
        // Deletion of the screen is deferred, so the test waits up to 2000 ms for the QPointer to
        // clear before the next case presents again.
        ASSERT_TRUE(testsupport::waitUntil([&] { return watched.isNull(); }, 2000));
    }
}

TEST_F(PlayerScreenTest, MinimisingSuspendsAndKeepsTheStreamUnlessAudioOnly)
{
    // ScenePhase must watch this window, or minimising it would never produce the Background phase
    // the test waits for.
    platform::ScenePhase::shared().setMainWindow(&window);
    for (const bool audioOnly : {false, true}) {
        SCOPED_TRACE(audioOnly ? "audio only" : "video");
        window.showNormal();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return platform::ScenePhase::shared().phase() != platform::ScenePhase::Phase::Background; }, 2000));
        present(kFilm);
        play();
        if (audioOnly)
            screen->toggleAudioOnly();
        // Hiding the controls first makes it observable that entering the background brings them
        // back.
        clickVideo();
        ASSERT_FALSE(screen->controlsVisible());

        window.showMinimized();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return platform::ScenePhase::shared().phase() == platform::ScenePhase::Phase::Background; }, 2000));
        settle();
        EXPECT_TRUE(screen->controlsVisible());
        EXPECT_FALSE(cover->isDismissed()) << "the background is not a dismissal";
        EXPECT_EQ(playback().streamURLForTesting(), kFilm.url);
        // Audio-only playback keeps running and keeps its player. Video is suspended: the player
        // is released while the stream URL is kept, so it can be resumed.
        if (audioOnly) {
            EXPECT_EQ(playback().phase(), Phase::playing());
            EXPECT_TRUE(playback().playerForTesting());
        } else {
            EXPECT_EQ(playback().phase(), Phase::suspended());
            EXPECT_FALSE(playback().playerForTesting());
        }

        // Coming back resumes nothing by itself; the card offers it.
        window.showNormal();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return platform::ScenePhase::shared().phase() != platform::ScenePhase::Phase::Background; }, 2000));
        settle();
        // Restoring the window changes nothing by itself. The status card is shown only for the
        // suspended video case, where it offers to resume.
        EXPECT_EQ(playback().phase(), audioOnly ? Phase::playing() : Phase::suspended());
        EXPECT_EQ(shown("player.status"), !audioOnly);
        cover->dismiss();
        settle();
    }
}

// Each case starts from playing, where the hide is already armed, changes one condition, then asks
// for the hide again. Only plain playing may leave it pending.
TEST_F(PlayerScreenTest, TheAutoHideArmsOnlyOncePlaybackHasSettled)
{
    const struct
    {
        const char *name;
        std::function<void(PlayerScreenTest &)> setUp;
        bool armed;
    } cases[] = {
        {"playing", [](PlayerScreenTest &) {}, true},
        {"buffering",
         [](PlayerScreenTest &t) {
             t.player().raiseBuffering(0.4f);
             t.settle();
         },
         false},
        {"dragging the slider", [](PlayerScreenTest &t) { t.screen->beginSeeking(); }, false},
        {"assistive technology", [](PlayerScreenTest &) { platform::AssistiveTechnology::setRunningForTesting(true); },
         false},
        {"the shelf beside the video", [](PlayerScreenTest &t) { t.regions.setRegions({division()}); }, false},
        {"paused",
         [](PlayerScreenTest &t) {
             t.playback().togglePlayback();
             t.settle();
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        play();
        ASSERT_TRUE(screen->isControlsHidePending()) << "playing arms the hide";
        c.setUp(*this);
        screen->scheduleControlsHide();
        EXPECT_EQ(screen->isControlsHidePending(), c.armed);
        // TearDown runs once per test, not per case, so assistive technology and the regions are
        // reset here before the next case presents.
        platform::AssistiveTechnology::setRunningForTesting(false);
        regions.setRegions({});
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerScreenTest, TheControlsHideAFullDelayAfterTheLastArming)
{
    constexpr int kDelayMs = 1000;
    // Timing here is a 1000 ms hide delay and a 200 ms second value, which matches the 0.2 s fade
    // checked below.
    present(kFilm, std::nullopt, {std::chrono::milliseconds(kDelayMs), std::chrono::milliseconds(200)});
    play();
    ASSERT_TRUE(screen->isControlsHidePending());
    // 300 ms into the first 1000 ms wait, the controls must still be up.
    QTest::qWait(300);
    ASSERT_TRUE(screen->controlsVisible());

    // The play/pause button re-arms; the wait starts again from the click.
    screen->scheduleControlsHide();
    QElapsedTimer sinceRearm;
    sinceRearm.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->controlsVisible(); }, 5000));
    EXPECT_GE(sinceRearm.elapsed(), kDelayMs - 20);
    // The column fades out over 0.2 s, then goes.
    EXPECT_TRUE(chromeShown());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chromeShown(); }, 2000));
}

TEST_F(PlayerScreenTest, AnyPhaseButPlayingBringsTheControlsBackAndCancelsTheHide)
{
    const struct
    {
        const char *name;
        std::function<void(PlayerScreenTest &)> change;
        Kind phase;
    } cases[] = {
        {"paused", [](PlayerScreenTest &t) { t.player().raiseState(EngineState::Paused); }, Kind::Paused},
        {"reopening", [](PlayerScreenTest &t) { t.player().raiseState(EngineState::Opening); }, Kind::Loading},
        {"failed", [](PlayerScreenTest &t) { t.player().raiseState(EngineState::Error); }, Kind::Failed},
        {"interrupted", [](PlayerScreenTest &t) { t.player().raiseState(EngineState::Stopped); }, Kind::Failed},
        {"suspended", [](PlayerScreenTest &t) { t.playback().enteredBackground(); }, Kind::Suspended},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A 300 ms delay, so the 400 ms wait below outlasts it. A hide left armed would have fired
        // by then.
        present(kFilm, std::nullopt, {std::chrono::milliseconds(300), std::chrono::milliseconds(0)});
        play();
        clickVideo();
        ASSERT_FALSE(screen->controlsVisible());
        // Hiding by click still leaves a hide pending. Each phase change below must cancel it, not
        // just show the controls.
        ASSERT_TRUE(screen->isControlsHidePending()) << "a click re-arms a hide that has nothing to hide";

        c.change(*this);
        settle();
        ASSERT_EQ(playback().phase().kind(), c.phase);
        EXPECT_TRUE(screen->controlsVisible());
        EXPECT_TRUE(chromeShown());
        EXPECT_FALSE(screen->isControlsHidePending());
        QTest::qWait(400);
        EXPECT_TRUE(screen->controlsVisible()) << "a cancelled hide never hides";
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerScreenTest, AClickTogglesTheControlsExceptBesideTheShelf)
{
    present(kFilm);
    play();
    clickVideo();
    EXPECT_FALSE(screen->controlsVisible());
    EXPECT_FALSE(chromeShown());
    EXPECT_TRUE(screen->isControlsHidePending());
    // With the chrome gone, a click anywhere brings it back.
    click(screen->chromeForTesting(), QPoint(5, 5));
    EXPECT_TRUE(screen->controlsVisible());
    EXPECT_TRUE(chromeShown());

    // A click on the header's own space or on a card is the control's, not the video's.
    click(find("player.header"), QPoint(find("player.header")->width() / 2, 4));
    EXPECT_TRUE(screen->controlsVisible());

    // A division region activates the shelf. From then on a click on the video neither hides the
    // controls nor arms a hide.
    regions.setRegions({division()});
    settle();
    ASSERT_TRUE(screen->hasActiveDivision());
    clickVideo();
    EXPECT_TRUE(screen->controlsVisible());
    EXPECT_FALSE(screen->isControlsHidePending());
}

TEST_F(PlayerScreenTest, WithAssistiveTechnologyTheControlsStayButClicksStillToggle)
{
    platform::AssistiveTechnology::setRunningForTesting(true);
    // A 100 ms delay that the 250 ms waits outlast. With assistive technology nothing is armed,
    // before or after the clicks, so the controls never hide on their own.
    present(kFilm, std::nullopt, {std::chrono::milliseconds(100), std::chrono::milliseconds(0)});
    play();
    EXPECT_FALSE(screen->isControlsHidePending());
    QTest::qWait(250);
    EXPECT_TRUE(screen->controlsVisible());
    clickVideo();
    EXPECT_FALSE(screen->controlsVisible());
    clickVideo();
    EXPECT_TRUE(screen->controlsVisible());
    QTest::qWait(250);
    EXPECT_TRUE(screen->controlsVisible());
}

TEST_F(PlayerScreenTest, ChoosingAChannelSwitchesInPlaceUnlessItIsTheOnePlaying)
{
    // The same scope must still be the selection scope after a switch to another channel.
    const PlayerChannelScope scope{MediaKind::movie, QStringLiteral("Cinema"), QStringLiteral("film"), true};
    PlayerScreen &s = present(kFilm, scope);
    play();
    // Seeking at 0.4 with the controls hidden gives the later checks three pieces of state that a
    // real switch must reset: seeking, position and visibility.
    s.beginSeeking();
    s.setSeekPosition(0.4);
    clickVideo();

    // Choosing the channel that is already playing keeps the one player and leaves the seek in
    // progress.
    s.selectChannel(kFilm);
    settle();
    EXPECT_EQ(engine->players.size(), 1u) << "the playing channel is neither restarted nor reloaded";
    EXPECT_TRUE(s.isSeeking());

    // Choosing another channel replaces the player: the first is destroyed and a second loads the
    // new URL. Seeking ends at position 0, the controls show and the title follows, all without
    // dismissing the cover.
    s.selectChannel(kOther);
    settle();
    EXPECT_EQ(engine->players.size(), 2u);
    EXPECT_TRUE(engine->players.front()->destroyed);
    EXPECT_EQ(playback().streamURLForTesting(), kOther.url);
    EXPECT_EQ(playback().phase(), Phase::loading());
    EXPECT_FALSE(s.isSeeking());
    EXPECT_EQ(s.seekPosition(), 0);
    EXPECT_TRUE(s.controlsVisible());
    EXPECT_EQ(s.channel(), kOther);
    EXPECT_EQ(find<QLabel>("player.title")->text(), kOther.name);
    EXPECT_EQ(s.selectionScope(), scope) << "the shelf keeps listing the same filter";
    EXPECT_FALSE(cover->isDismissed());
}

TEST_F(PlayerScreenTest, KeysDoWhatTheirButtonsDo)
{
    const struct
    {
        Qt::Key key;
        const char *button;
        // The expected elapsed time after one press from 60 s: Space keeps 60, Left jumps back to
        // 45, Right jumps forward to 75.
        double elapsed; // seconds, from 60
    } cases[] = {
        {Qt::Key_Space, "player.playPause", 60},
        {Qt::Key_Left, "player.back15", 45},
        {Qt::Key_Right, "player.forward15", 75},
    };
    // What the user sees and what reached the engine after one press.
    const auto outcome = [this] {
        // Phase, visibility, pending hide, the engine calls joined by commas, and elapsed time.
        // The key pass must match the button pass on all five.
        return std::make_tuple(playback().phase().kind(), screen->controlsVisible(), screen->isControlsHidePending(),
                               player().calls.join(u','), playback().elapsed());
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        decltype(outcome()) viaButton;
        // The button pass runs first and records its outcome. The key pass, on a freshly presented
        // screen, is then compared with it.
        for (const bool byKey : {false, true}) {
            present(kFilm);
            play();
            // Setting 60,000 ms and raising Playing again makes the controller read the new time,
            // so elapsed starts at 60 s.
            player().timeMs = 60'000;
            player().raiseState(EngineState::Playing); // refreshes progress
            settle();
            playback().setTimingForTesting({});
            // Both passes start with a hide armed, so any effect of the press on the hide shows up
            // in the comparison.
            screen->scheduleControlsHide();
            if (byKey)
                QTest::keyClick(screen.data(), c.key);
            else
                click(find(c.button));
            // Jumps run asynchronously, so the outcome is read only after the controller reports
            // no seek running.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !playback().isSeekRunningForTesting(); }));
            settle();
            EXPECT_EQ(playback().elapsed(), c.elapsed);
            EXPECT_NE(playback().phase().kind(), Kind::Failed);
            if (byKey)
                EXPECT_EQ(outcome(), viaButton);
            else
                viaButton = outcome();
            cover->dismiss();
            settle();
        }
    }
}

TEST_F(PlayerScreenTest, KeysAreOfferedOnlyWhereTheirButtonsAre)
{
    // A live stream has no jumps, even when the engine calls its window seekable; a failed one has
    // no transport at all.
    const struct
    {
        const char *name;
        MediaKind kind;
        qint32 lengthMs;
        bool sourceLive;
    } streams[] = {
        {"a broadcast without a length", MediaKind::live, 0, false},
        {"a live channel with a window", MediaKind::live, 12'000, false},
        {"a playlist without an end", MediaKind::movie, 12'000, true},
    };
    for (const auto &c : streams) {
        SCOPED_TRACE(c.name);
        // The lambda captures the current case by reference. It is cleared after the loop, so the
        // failed-stream player below is built without it.
        engine->configure = [&c](FakePlayerState &s) { s.live = c.sourceLive; };
        present(makeChannel(QStringLiteral("Diretta"), "http://127.0.0.1:9/live.m3u8", c.kind));
        // Seekable only when there is a length. The second case has a seekable 12-second window,
        // yet neither the seek slider nor the jump button may appear.
        play(c.lengthMs, c.lengthMs > 0);
        EXPECT_TRUE(shown("player.streamBadge"));
        EXPECT_FALSE(shown("player.seek"));
        EXPECT_FALSE(shown("player.back15"));
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(screen.data(), key);
        settle();
        // Neither arrow key may reach the engine as a jump or a time call, and playback must be
        // left playing.
        EXPECT_FALSE(player().calls.join(u',').contains(QStringLiteral("jump")));
        EXPECT_FALSE(player().calls.join(u',').contains(QStringLiteral("time")));
        EXPECT_EQ(playback().phase(), Phase::playing());
        cover->dismiss();
        settle();
    }
    engine->configure = {};
    present(makeChannel(QStringLiteral("Diretta"), "http://127.0.0.1:9/live.ts", MediaKind::live));
    play(0, false);
    player().raiseState(EngineState::Error);
    settle();
    const size_t players = engine->players.size();
    // On a failed live stream, Space must not create a new player. The retry stays the card's
    // alone.
    QTest::keyClick(screen.data(), Qt::Key_Space);
    settle();
    EXPECT_EQ(engine->players.size(), players) << "no retry from the keyboard";
    EXPECT_EQ(playback().phase().kind(), Kind::Failed);
}

TEST_F(PlayerScreenTest, EscapeLeavesFullScreenBeforeItCloses)
{
    present(kFilm);
    play();
    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isFullScreen(); }, 2000));
    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isFullScreen(); }, 2000));

    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isFullScreen(); }, 2000));
    // In full screen, the first Escape only leaves full screen. The cover stays and playback goes
    // on.
    QTest::keyClick(screen.data(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isFullScreen(); }, 2000));
    EXPECT_FALSE(cover->isDismissed());
    EXPECT_EQ(playback().phase(), Phase::playing());

    // Checked without settling: the second Escape dismisses the cover and idles playback at once.
    QTest::keyClick(screen.data(), Qt::Key_Escape);
    EXPECT_TRUE(cover->isDismissed());
    EXPECT_EQ(playback().phase(), Phase::idle());
}

TEST_F(PlayerScreenTest, ClosingEndsTheFullScreenThePlayerSwitchedOn)
{
    present(kFilm);
    play();
    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isFullScreen(); }, 2000));
    click(find("player.close"), std::nullopt, false);
    // The QPointer may already be null if the screen was deleted, so either null or dismissed is
    // accepted.
    EXPECT_TRUE(!cover || cover->isDismissed());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isFullScreen(); }, 2000));
}

TEST_F(PlayerScreenTest, FullScreenPutsTheShelfAsideThenHidesTheControlsAndThePointer)
{
    present(kFilm, std::nullopt, {std::chrono::milliseconds(300), std::chrono::milliseconds(0)});
    regions.setRegions({division()});
    play();
    ASSERT_TRUE(screen->hasActiveDivision());
    ASSERT_TRUE(shown("player.channelList"));
    ASSERT_FALSE(screen->isControlsHidePending()) << "the controls stay beside the shelf";
    PlayerChrome *chrome = screen->chromeForTesting();
    // The pointer rests on the video, away from the controls, which would keep them up.
    QTest::mouseMove(window.windowHandle(), chrome->mapTo(&window, chrome->rect().center()));

    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isFullScreen(); }, 2000));
    settle();
    EXPECT_FALSE(screen->hasActiveDivision());
    EXPECT_FALSE(shown("player.channelList"));
    // In full screen the shelf gives way and the video pane takes the screen's whole rect. The
    // controls stay visible until the 300 ms hide removes them and blanks the cursor.
    EXPECT_EQ(find("player.videoPane")->geometry(), screen->rect()) << "the video takes the whole window";
    EXPECT_TRUE(screen->controlsVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chromeShown(); }, 2000)) << "then the controls go";
    EXPECT_EQ(chrome->cursor().shape(), Qt::BlankCursor) << "and the pointer with them";

    // A move of the mouse brings both back, and they go again after the delay.
    QTest::mouseMove(window.windowHandle(), chrome->mapTo(&window, QPoint(100, 100)));
    QTest::mouseMove(window.windowHandle(), chrome->mapTo(&window, QPoint(120, 110)));
    settle();
    EXPECT_TRUE(screen->controlsVisible());
    EXPECT_TRUE(chromeShown());
    EXPECT_EQ(chrome->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chromeShown(); }, 2000));
    // So does a key.
    QTest::keyClick(screen.data(), Qt::Key_Up);
    settle();
    EXPECT_TRUE(chromeShown());

    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isFullScreen(); }, 2000));
    settle();
    // Back in the 1280 by 720 window the division applies again. The shelf returns with the
    // controls up and no hide armed.
    EXPECT_TRUE(screen->hasActiveDivision()) << "a wide window keeps its shelf outside full screen";
    EXPECT_TRUE(shown("player.channelList"));
    EXPECT_TRUE(screen->controlsVisible());
    EXPECT_FALSE(screen->isControlsHidePending());
}

TEST_F(PlayerScreenTest, TheVolumeKeysAndTheMuteKeyChangeTheSoundAndTheVolumeIsKept)
{
    const QString key = QString::fromLatin1(VLCPlaybackController::kVolumeSettingsKey);
    // Clearing the stored volume makes the player start at the default 100, the slider's first
    // value.
    platform::UserDefaults::setValue(key, QVariant());
    present(kFilm);
    play();
    auto *slider = find<QSlider>("player.volume");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->value(), 100);

    const struct
    {
        Qt::Key key;
        int volume;
        bool muted;
    } presses[] = {
        {Qt::Key_Down, 95, false},
        {Qt::Key_Down, 90, false},
        {Qt::Key_Up, 95, false},
        {Qt::Key_M, 95, true},
        // A change of the volume ends the muting, as in every desktop player.
        {Qt::Key_Down, 90, false},
        {Qt::Key_M, 90, true},
        {Qt::Key_M, 90, false},
        {Qt::Key_Up, 95, false},
        {Qt::Key_Up, 100, false},
        {Qt::Key_Up, 100, false},
    };
    for (const auto &press : presses) {
        QTest::keyClick(screen.data(), press.key);
        settle();
        SCOPED_TRACE(QStringLiteral("%1 then %2").arg(press.volume).arg(press.muted).toStdString());
        EXPECT_EQ(player().volume, press.volume);
        EXPECT_EQ(player().muted, press.muted);
        EXPECT_EQ(slider->value(), press.volume);
        EXPECT_EQ(find("player.mute")->accessibleName(),
                  press.muted ? QStringLiteral("Riattiva l’audio") : QStringLiteral("Disattiva l’audio"));
    }

    // The button mutes too, and the slider sets the volume.
    click(find("player.mute"));
    EXPECT_TRUE(player().muted);
    // The slider sets the volume to 40, ends the muting the button started, and stores 40 under
    // the settings key.
    slider->setValue(40);
    settle();
    EXPECT_EQ(player().volume, 40);
    EXPECT_FALSE(player().muted);
    EXPECT_EQ(platform::UserDefaults::value(key).toInt(), 40);

    // The next player starts at that volume.
    cover->dismiss();
    settle();
    present(kOther);
    // A new screen reads the stored 40 for both the engine and its slider. The key is cleared
    // afterwards, so other tests start from 100.
    EXPECT_EQ(player().volume, 40);
    EXPECT_EQ(find<QSlider>("player.volume")->value(), 40);
    platform::UserDefaults::setValue(key, QVariant());
}

TEST_F(PlayerScreenTest, AfterAFailedSeekTheFocusStaysOnThePlayer)
{
    // The list beside the video holds focusable rows, where the focus used to land.
    const QList<Channel> channels =
        importPlaylist("#EXTM3U\n#EXTINF:-1 group-title=\"Cinema\",Film\n"
                       "http://127.0.0.1:9/movie/film.mp4\n#EXTINF:-1 group-title=\"Cinema\","
                       "Altro\nhttp://127.0.0.1:9/movie/other.mp4\n");
    regions.setRegions({division()});
    present(named(channels, QStringLiteral("Film")));
    play();
    auto *slider = find<QSlider>("player.seek");
    ASSERT_TRUE(slider->isVisibleTo(screen)) << "a film";
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    // With jumps refused, Right on the focused seek slider drives the controller to Failed within
    // 3000 ms. Focus must then land on the card's retry button.
    player().acceptJumps = false;
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(testsupport::waitUntil([&] { return playback().phase().kind() == Kind::Failed; }, 3000));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), find("player.retry")) << "the card's button, not the list";
}

TEST_F(PlayerScreenTest, AudioInterruptionsAndALostOutputPause)
{
    const struct
    {
        const char *name;
        std::function<void()> post;
    } cases[] = {
        {"interruption",
         [] {
             // Both an interruption's start and a route change for a lost device must pause
             // playback and bring the controls up.
             platform::AudioSession::shared().postInterruptionForTesting(
                 platform::AudioSession::InterruptionType::Began);
         }},
        {"headphones unplugged",
         [] {
             platform::AudioSession::shared().postRouteChangeForTesting(
                 platform::AudioSession::RouteChangeReason::OldDeviceUnavailable,
                 {platform::AudioSession::PortType::BuiltInSpeaker});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        play();
        c.post();
        settle();
        EXPECT_EQ(playback().phase(), Phase::paused());
        EXPECT_TRUE(screen->controlsVisible());
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerScreenTest, ALanguageChangeRedrawsTheTextsButNotThePublishedFailure)
{
    present(kFilm);
    player().raiseState(EngineState::Error);
    settle();
    // The failure message as published is kept for comparison. Unlike the other texts, it must not
    // be retranslated.
    const QString published = playback().phase().message();
    ASSERT_EQ(find<QLabel>("player.status.title")->text(), QStringLiteral("Riproduzione non disponibile"));

    AppLanguage::shared().setSelection(QStringLiteral("en"));
    InterfaceLanguage::follow(AppLanguage::shared());
    settle();
    // Looks up the English text for an Italian key, since the Italian strings serve as the keys.
    const auto english = [](const char *key) { return L10n::string(QString::fromUtf8(key), QStringLiteral("en")); };
    EXPECT_EQ(find<QLabel>("player.status.title")->text(), english("Riproduzione non disponibile"));
    EXPECT_EQ(find<QPushButton>("player.retry")->text(), english("Riprova"));
    EXPECT_EQ(find("player.close")->accessibleName(), english("Chiudi il player"));
    EXPECT_EQ(find<PlayerLabel>("player.status.message")->text(), published) << "shown as it was published";

    // Only the selection changes back, with no second follow call. The interface keeps tracking
    // the app language, so the close button's name returns to Italian.
    AppLanguage::shared().setSelection(QStringLiteral("it"));
    settle();
    EXPECT_EQ(find("player.close")->accessibleName(), QStringLiteral("Chiudi il player"));
}

} // namespace
