// The status area of the player: the cards of a failed, suspended or finished stream with their
// one button that opens it again, the loading panel as one accessible element, and the audio-only card.
#include "Screens/Player/PlayerScreenFixture.h"

#include "Screens/Player/PlayerLabel.h"
#include "Screens/Player/PlayerStatusView.h"
#include "support/AccessibleTree.h"

#include <QAccessible>
#include <QLabel>

using Kind = VLCPlaybackController::Phase::Kind;

namespace {

const Channel kFilm = makeChannel(QStringLiteral("Film"), "http://127.0.0.1:9/film.mp4");

// Another player taking the slot, as the car's does.
class OtherPlayer : public PlaybackOwning
{
public:
    // Both overrides do nothing. The class only has to be an owner that
    // `PlaybackOwnership::acquire` can give the slot to, taking it from the screen.
    void stopForPlaybackHandoff() override { }
    void shutdown() override { }
};

class PlayerStatusTest : public PlayerScreenFixture
{
public:
    PlayerStatusCard *card() const { return find<PlayerStatusCard>("player.status"); }
    // Text of a label found by object name, used for the card's title and message.
    QString cardText(const char *id) const { return find<QLabel>(id)->text(); }
};

TEST_F(PlayerStatusTest, EachCardSaysWhatHappenedAndItsButtonOpensTheStreamAgain)
{
    // Lives across all cases, because the "another player" case captures it by reference.
    OtherPlayer car;
    const struct
    {
        const char *name;
        // Each case drives the screen into a state, then expects a card with a symbol, title,
        // message and button label. Pressing the button must start a new player on the same
        // address, in the loading phase.
        std::function<void(PlayerStatusTest &)> reach;
        const char *symbol;
        const char *title;
        const char *message;
        const char *button;
    } cases[] = {
        {"failed", [](PlayerStatusTest &t) { t.player().raiseState(EngineState::Error); }, "wifi.exclamationmark",
         "Riproduzione non disponibile", kUnavailable, "Riprova"},
        {"the window went to the background",
         [](PlayerStatusTest &t) {
             t.play();
             // Going to the background and back to active suspends the stream, so the card reports
             // the move after the window is in front again.
             platform::ScenePhase::shared().setPhaseForTesting(platform::ScenePhase::Phase::Background);
             platform::ScenePhase::shared().setPhaseForTesting(platform::ScenePhase::Phase::Active);
         },
         "pause.circle", "Riproduzione interrotta", "L’app è passata in secondo piano.", "Riprendi"},
        {"another player took over while the window is in front",
         [&car](PlayerStatusTest &t) {
             t.play();
             // Hands the playback slot to the other player while the screen is still active.
             PlaybackOwnership::acquire(&car);
         },
         "pause.circle", "Riproduzione interrotta", "È iniziata un’altra riproduzione.", "Riprendi"},
        {"finished",
         [](PlayerStatusTest &t) {
             t.play(20'000);
             // The engine stops at 19 000 ms, near the 20 000 passed to `play`, and this case
             // expects the finished card rather than a failure.
             t.player().timeMs = 19'000;
             t.player().raiseState(EngineState::Stopped);
         },
         "checkmark.circle", "Riproduzione terminata", "", "Guarda di nuovo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        c.reach(*this);
        settle();
        ASSERT_TRUE(shown("player.status"));
        EXPECT_FALSE(shown("player.loading"));
        EXPECT_EQ(card()->symbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(cardText("player.status.title"), QString::fromUtf8(c.title));
        EXPECT_EQ(cardText("player.status.message"), QString::fromUtf8(c.message));
        // The message label is hidden when its text is empty, as in the finished case.
        EXPECT_EQ(shown("player.status.message"), *c.message != '\0') << "no message, no line";
        EXPECT_EQ(find<QPushButton>("player.retry")->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(QApplication::focusWidget(), find("player.retry")) << "Return or Space presses it at once";

        // The player count before the button is pressed, so the test can check that exactly one
        // new player is created.
        const size_t sessions = engine->players.size();
        click(find("player.retry"));
        EXPECT_EQ(engine->players.size(), sessions + 1);
        EXPECT_EQ(playback().phase(), Phase::loading());
        EXPECT_EQ(playback().streamURLForTesting(), kFilm.url);
        EXPECT_FALSE(shown("player.status"));
        EXPECT_TRUE(shown("player.loading"));
        // The controls stay visible while the new stream is still loading.
        EXPECT_TRUE(screen->controlsVisible()) << "up until the new stream plays";
        cover->dismiss();
        settle();
    }
}

// With the shelf beside the video, Return on the retry button reloads the stream and leaves the
// focus on the screen rather than on a row of the shelf.
TEST_F(PlayerStatusTest, ReturnOnTheCardOpensTheStreamAgainAndTheKeyboardStaysOnThePlayer)
{
    // The list beside the video holds focusable rows, where the focus used to land.
    const QList<Channel> channels =
        importPlaylist("#EXTM3U\n#EXTINF:-1 group-title=\"Cinema\",Film\n"
                       "http://127.0.0.1:9/movie/film.mp4\n#EXTINF:-1 group-title=\"Cinema\","
                       "Altro\nhttp://127.0.0.1:9/movie/other.mp4\n");
    regions.setRegions({division()});
    present(named(channels, QStringLiteral("Film")));
    player().raiseState(EngineState::Error);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), find("player.retry"));
    // Sent to the focused retry button, as a keyboard user would press it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(playback().phase(), Phase::loading());
    EXPECT_EQ(QApplication::focusWidget(), screen.data()) << "not a row of the list beside the video";
}

TEST_F(PlayerStatusTest, TheFailureMessageIsShownAsTheControllerPublishedIt)
{
    // An address the engine cannot open fails at once, with the controller's own message.
    engine->refusedAddresses << kFilm.url.absoluteString();
    present(kFilm);
    // The failure is already published when `present` returns, before any settle.
    ASSERT_EQ(playback().phase().kind(), Kind::Failed);
    // The card shows the phase's message unchanged.
    EXPECT_EQ(cardText("player.status.message"), playback().phase().message());
    EXPECT_EQ(cardText("player.status.message"), QStringLiteral("Questo indirizzo video non può essere aperto."));
}

TEST_F(PlayerStatusTest, ResumingWithoutAnAddressDoesNothingAndTheCardStays)
{
    // A screen never shown holds no address; a handoff still suspends it.
    auto *unshown = new PlayerScreen(*library, kFilm, std::nullopt, engine, &window);
    // Points the fixture's `screen` at the new screen, so `shown` and `find` search it.
    screen = unshown;
    unshown->playback().stopForPlaybackHandoff();
    settle();
    ASSERT_TRUE(shown("player.status"));
    // Pressing the retry button must not create a player, because there is no address to open.
    find<QPushButton>("player.retry")->click();
    settle();
    EXPECT_TRUE(engine->players.empty());
    // The phase stays suspended instead of moving to loading.
    EXPECT_EQ(unshown->playback().phase(), Phase::suspended());
    EXPECT_TRUE(shown("player.status"));
    delete unshown;
}

TEST_F(PlayerStatusTest, AFailureWhileOpeningSwapsTheLoadingPanelForTheCardInOneStep)
{
    present(kFilm);
    ASSERT_TRUE(shown("player.loading"));
    ASSERT_TRUE(shown("player.playPause"));
    // Every drawing of the screen from here on: loading panel, card, transport.
    QList<std::tuple<bool, bool, bool>> drawn;
    // Connected after the screen is shown, so only the drawings that follow the error are
    // recorded.
    const QMetaObject::Connection watching = QObject::connect(screen.data(), &PlayerScreen::rendered, [&] {
        drawn << std::make_tuple(shown("player.loading"), shown("player.status"), shown("player.playPause"));
    });
    player().raiseState(EngineState::Error);
    settle();
    // Disconnects before `drawn`, which the lambda captures by reference, goes out of scope.
    QObject::disconnect(watching);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(drawn.isEmpty());
    for (const auto &state : drawn)
        EXPECT_EQ(state, std::make_tuple(false, true, false));
}

TEST_F(PlayerStatusTest, TheLoadingPanelSaysWhetherTheStreamOpensOrBuffers)
{
    const struct
    {
        const char *name;
        std::function<void(PlayerStatusTest &)> reach;
        const char *text;
    } cases[] = {
        {"opening", [](PlayerStatusTest &) {}, "Apertura dello stream…"},
        {"buffering while playing",
         [](PlayerStatusTest &t) {
             t.play();
             t.player().raiseBuffering(0.3f);
         },
         "Caricamento…"},
        {"playing", [](PlayerStatusTest &t) { t.play(); }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        c.reach(*this);
        settle();
        // A null text in the table means the panel is hidden while the stream plays.
        ASSERT_EQ(shown("player.loading"), c.text != nullptr);
        if (c.text) {
            auto *panel = find<PlayerLoadingPanel>("player.loading");
            EXPECT_EQ(panel->text(), QString::fromUtf8(c.text));
            // One element for assistive technology, named by its text.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(panel);
            EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.text));
            // No children, so assistive technology meets the panel as one element and reads its
            // text once.
            EXPECT_EQ(accessible->childCount(), 0);
        }
        cover->dismiss();
        settle();
    }
}

// Buffering shows the chrome and the panel even after a click has hidden the controls. Their own
// flag stays false, and the chrome goes again when buffering reaches 1.0.
TEST_F(PlayerStatusTest, BufferingBringsTheChromeBackWithItsPanel)
{
    present(kFilm);
    play();
    clickVideo();
    ASSERT_FALSE(chromeShown());
    EXPECT_FALSE(shown("player.loading"));
    player().raiseBuffering(0.5f);
    settle();
    EXPECT_TRUE(chromeShown());
    EXPECT_TRUE(shown("player.loading"));
    EXPECT_FALSE(screen->controlsVisible()) << "the controls' own flag stays as the click left it";
    // Buffering at 1.0 is complete, so the chrome hides again as the click left it.
    player().raiseBuffering(1.0f);
    settle();
    EXPECT_FALSE(chromeShown());
}

TEST_F(PlayerStatusTest, TheAudioOnlyCardShowsOnlyWhileSoundPlaysOnItsOwn)
{
    const struct
    {
        const char *name;
        std::function<void(PlayerStatusTest &)> reach;
        // The card is expected only while sound plays on its own, playing or paused. Buffering,
        // failure, finish, suspension and a return to video hide it.
        bool card;
    } cases[] = {
        {"audio only, playing", [](PlayerStatusTest &) {}, true},
        {"audio only, buffering", [](PlayerStatusTest &t) { t.player().raiseBuffering(0.2f); }, false},
        {"audio only, failed", [](PlayerStatusTest &t) { t.player().raiseState(EngineState::Error); }, false},
        {"audio only, paused", [](PlayerStatusTest &t) { t.player().raiseState(EngineState::Paused); }, true},
        // The status card takes the middle of the screen; the placeholder's text would run under it.
        {"audio only, finished",
         [](PlayerStatusTest &t) {
             // Playing and then stopping at 5 400 000 ms brings up the finished status card, which
             // takes the middle of the screen.
             t.player().timeMs = 5'400'000;
             t.player().raiseState(EngineState::Playing);
             t.player().raiseState(EngineState::Stopped);
         },
         false},
        {"audio only, suspended", [](PlayerStatusTest &t) { t.playback().stopForPlaybackHandoff(); }, false},
        {"video again", [](PlayerStatusTest &t) { t.screen->toggleAudioOnly(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        play();
        // Toggled before each case's own step, so every case starts in audio-only mode.
        screen->toggleAudioOnly();
        c.reach(*this);
        settle();
        EXPECT_EQ(shown("player.audioOnlyStatus"), c.card);
        // The audio-only card and the status card are never both shown.
        EXPECT_FALSE(shown("player.audioOnlyStatus") && shown("player.status")) << "one text in the middle at a time";
        if (c.card) {
            QWidget *card = find("player.audioOnlyStatus");
            // Clicks must pass through the card to the video below it.
            EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the video";
            const QList<QLabel *> labels = card->findChildren<QLabel *>();
            QStringList texts;
            for (const QLabel *label : labels)
                texts << label->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("Solo audio")));
            EXPECT_TRUE(texts.contains(QStringLiteral("Continua anche con la sessione bloccata")));
        }
        cover->dismiss();
        settle();
    }
}

} // namespace

// The symbols on a status card, on the audio-only card and on the STREAM badge of a live channel
// must not be read out by a screen reader as unnamed pictures.
TEST_F(PlayerStatusTest, ThePlayersDecorativeSymbolsDoNotReachTheScreenReader)
{
    // Only a live channel shows the STREAM badge, so this case needs a channel of its own.
    const Channel live = makeChannel(QStringLiteral("Notizie"), "http://127.0.0.1:9/live.m3u8", MediaKind::live);
    const struct
    {
        const char *name;
        Channel channel;
        std::function<void(PlayerStatusTest &)> reach;
        const char *shownWidget;
    } cases[] = {
        {"a status card", kFilm, [](PlayerStatusTest &t) { t.player().raiseState(EngineState::Error); },
         "player.status"},
        {"the audio-only card", kFilm,
         [](PlayerStatusTest &t) {
             t.play();
             t.screen->toggleAudioOnly();
         },
         "player.audioOnlyStatus"},
        {"the STREAM badge of a live channel", live, [](PlayerStatusTest &t) { t.play(0, false); },
         "player.streamBadge"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(c.channel);
        c.reach(*this);
        settle();
        ASSERT_TRUE(shown(c.shownWidget));
        // Expects an empty list, meaning no picture in the screen would be read out without a
        // name.
        EXPECT_EQ(testsupport::unnamedPicturesReadOut(screen), QStringList());
        cover->dismiss();
        settle();
    }
}
