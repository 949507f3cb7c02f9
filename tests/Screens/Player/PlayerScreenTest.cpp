// The player screen's life and its controls' visibility, on the scripted engine: it starts when
// its cover appears and stops for good when the cover goes, suspends when the window is minimised,
// hides its controls 5 seconds after playback settles (never for assistive technology), toggles them
// with a click, and takes the keyboard as a desktop player does.
#include "Screens/Player/PlayerScreenFixture.h"

#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"
#include "Screens/Player/PlayerHeader.h"
#include "Screens/Player/PlayerLabel.h"
#include "Screens/Player/PlayerStatusView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>

using Kind = VLCPlaybackController::Phase::Kind;

namespace {

const Channel kFilm = makeChannel(QStringLiteral("Film"), "http://127.0.0.1:9/film.mp4");
const Channel kOther = makeChannel(QStringLiteral("Altro film"), "http://127.0.0.1:9/other.mp4");

class PlayerScreenTest : public PlayerScreenFixture
{
};

TEST_F(PlayerScreenTest, StartsWhenShownAndNeverRestartsTheStreamItAlreadyRuns)
{
    PlayerScreen &s = present(kFilm);
    ASSERT_EQ(engine->players.size(), 1u);
    EXPECT_EQ(playback().phase(), Phase::loading());
    EXPECT_EQ(playback().streamURLForTesting(), kFilm.url);
    EXPECT_TRUE(player().calls.contains(QStringLiteral("render surface"))) << "video goes to the screen's surface";
    play();

    s.coverDidAppear();
    EXPECT_EQ(engine->players.size(), 1u);
    EXPECT_EQ(playback().phase(), Phase::playing());

    // A failed stream waits for the user too.
    player().raiseState(EngineState::Error);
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
        const std::shared_ptr<FakePlayerState> session = engine->last();
        QPointer<PlayerScreen> watched = screen;
        VLCPlaybackController *controller = &playback();
        QSignalSpy phases(controller, &VLCPlaybackController::phaseChanged);
        // Looked at once the cover is gone and before the screen is deleted with it.
        std::optional<std::tuple<int, Phase, bool, bool, bool>> atDismissal;
        QObject::connect(cover.data(), &platform::FullScreenCover::dismissed, controller, [&] {
            atDismissal =
                std::make_tuple(int(phases.count()), controller->phase(), controller->streamURLForTesting().has_value(),
                                controller->playerForTesting() != nullptr, PlaybackOwnership::owns(controller));
        });

        click(find("player.close"), std::nullopt, false);
        ASSERT_TRUE(atDismissal);
        // The close button's shutdown, then the dismissal's: both leave the controller idle.
        EXPECT_EQ(*atDismissal, std::make_tuple(2, Phase::idle(), false, false, false));
        EXPECT_TRUE(session->destroyed);
        ASSERT_TRUE(testsupport::waitUntil([&] { return watched.isNull(); }, 2000));
    }
}

TEST_F(PlayerScreenTest, MinimisingSuspendsAndKeepsTheStreamUnlessAudioOnly)
{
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
        clickVideo();
        ASSERT_FALSE(screen->controlsVisible());

        window.showMinimized();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return platform::ScenePhase::shared().phase() == platform::ScenePhase::Phase::Background; }, 2000));
        settle();
        EXPECT_TRUE(screen->controlsVisible());
        EXPECT_FALSE(cover->isDismissed()) << "the background is not a dismissal";
        EXPECT_EQ(playback().streamURLForTesting(), kFilm.url);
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
        EXPECT_EQ(playback().phase(), audioOnly ? Phase::playing() : Phase::suspended());
        EXPECT_EQ(shown("player.status"), !audioOnly);
        cover->dismiss();
        settle();
    }
}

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
        platform::AssistiveTechnology::setRunningForTesting(false);
        regions.setRegions({});
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerScreenTest, TheControlsHideAFullDelayAfterTheLastArming)
{
    constexpr int kDelayMs = 1000;
    present(kFilm, std::nullopt, {std::chrono::milliseconds(kDelayMs), std::chrono::milliseconds(200)});
    play();
    ASSERT_TRUE(screen->isControlsHidePending());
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
        present(kFilm, std::nullopt, {std::chrono::milliseconds(300), std::chrono::milliseconds(0)});
        play();
        clickVideo();
        ASSERT_FALSE(screen->controlsVisible());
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
    const PlayerChannelScope scope{MediaKind::movie, QStringLiteral("Cinema"), QStringLiteral("film"), true};
    PlayerScreen &s = present(kFilm, scope);
    play();
    s.beginSeeking();
    s.setSeekPosition(0.4);
    clickVideo();

    s.selectChannel(kFilm);
    settle();
    EXPECT_EQ(engine->players.size(), 1u) << "the playing channel is neither restarted nor reloaded";
    EXPECT_TRUE(s.isSeeking());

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
    } cases[] = {
        {Qt::Key_Space, "player.playPause"},
        {Qt::Key_Left, "player.back15"},
        {Qt::Key_Right, "player.forward15"},
    };
    // What the user sees and what reached the engine after one press.
    const auto outcome = [this] {
        return std::make_tuple(playback().phase().kind(), screen->controlsVisible(), screen->isControlsHidePending(),
                               player().calls.join(u','), playback().elapsed());
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        decltype(outcome()) viaButton;
        for (const bool byKey : {false, true}) {
            present(kFilm);
            play();
            player().timeMs = 60'000;
            playback().setTimingForTesting({});
            screen->scheduleControlsHide();
            if (byKey)
                QTest::keyClick(screen.data(), c.key);
            else
                click(find(c.button));
            ASSERT_TRUE(testsupport::waitUntil([&] { return !playback().isSeekRunningForTesting(); }));
            settle();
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
    // A live stream has no jumps; a failed one has no transport at all.
    present(makeChannel(QStringLiteral("Diretta"), "http://127.0.0.1:9/live.ts", MediaKind::live));
    play(0, false);
    QTest::keyClick(screen.data(), Qt::Key_Right);
    EXPECT_FALSE(player().calls.join(u',').contains(QStringLiteral("jump")));
    player().raiseState(EngineState::Error);
    settle();
    QTest::keyClick(screen.data(), Qt::Key_Space);
    settle();
    EXPECT_EQ(engine->players.size(), 1u) << "no retry from the keyboard";
    EXPECT_EQ(playback().phase().kind(), Kind::Failed);
}

TEST_F(PlayerScreenTest, EscapeClosesAndF11SwitchesTheWindowsFullScreen)
{
    present(kFilm);
    play();
    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isFullScreen(); }, 2000));
    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isFullScreen(); }, 2000));

    QTest::keyClick(screen.data(), Qt::Key_F11);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isFullScreen(); }, 2000));
    QTest::keyClick(screen.data(), Qt::Key_Escape);
    EXPECT_TRUE(cover->isDismissed());
    EXPECT_EQ(playback().phase(), Phase::idle());
    // The full screen the player switched on ends with it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isFullScreen(); }, 2000));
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
    const QString published = playback().phase().message();
    ASSERT_EQ(find<QLabel>("player.status.title")->text(), QStringLiteral("Riproduzione non disponibile"));

    AppLanguage::shared().setSelection(QStringLiteral("en"));
    InterfaceLanguage::follow(AppLanguage::shared());
    settle();
    const auto english = [](const char *key) { return L10n::string(QString::fromUtf8(key), QStringLiteral("en")); };
    EXPECT_EQ(find<QLabel>("player.status.title")->text(), english("Riproduzione non disponibile"));
    EXPECT_EQ(find<QPushButton>("player.retry")->text(), english("Riprova"));
    EXPECT_EQ(find("player.close")->accessibleName(), english("Chiudi il player"));
    EXPECT_EQ(find<PlayerLabel>("player.status.message")->text(), published) << "shown as it was published";

    AppLanguage::shared().setSelection(QStringLiteral("it"));
    settle();
    EXPECT_EQ(find("player.close")->accessibleName(), QStringLiteral("Chiudi il player"));
}

} // namespace
