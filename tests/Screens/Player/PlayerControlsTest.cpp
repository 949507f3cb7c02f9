// The player's chrome on the scripted engine: which controls each phase offers, the compact and
// narrow sizes, the time labels, the seek slider's single seek per edit, the options and track
// menus, and the audio output choice.
#include "Screens/Player/PlayerScreenFixture.h"

#include "Screens/Player/AudioRoutePicker.h"
#include "Screens/Player/PlayerButton.h"
#include "Screens/Player/PlayerHeader.h"
#include "Screens/Player/PlayerTransport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QActionGroup>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

using Kind = VLCPlaybackController::Phase::Kind;

namespace {

const Channel kFilm = makeChannel(QStringLiteral("Film"), "http://127.0.0.1:9/film.mp4");

// A menu as the user reads it: "[Section]" headings, then entries with "✓" when checked.
QStringList entries(const QMenu *menu)
{
    // Builds the menu as the user reads it, one text per entry.
    QStringList read;
    for (const QAction *action : menu->actions()) {
        // A section heading is a separator action that carries text, so it reads as "[text]".
        if (action->isSeparator())
            read << QStringLiteral("[%1]").arg(action->text());
        else
            read << action->text() + (action->isChecked() ? QStringLiteral(" ✓") : QString());
    }
    return read;
}

// Returns the first action whose text matches exactly, or nullptr when none does.
QAction *entry(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

int seeks(const FakePlayerState &player)
{
    // Counts recorded engine calls that contain "jump" anywhere in their text.
    return int(player.calls.filter(QStringLiteral("jump")).size());
}

class PlayerControlsTest : public PlayerScreenFixture
{
public:
    QStringList shownControls() const
    {
        // Mute and volume are not in this list, so width-dependent sound controls do not affect
        // the phase expectations.
        QStringList ids;
        for (const char *id :
             {"player.close", "player.title", "player.audioRoute", "player.seek", "player.elapsed", "player.duration",
              "player.back15", "player.playPause", "player.forward15", "player.streamBadge", "player.options",
              "player.tracks", "player.status", "player.loading", "player.audioOnlyStatus"}) {
            if (shown(id))
                ids << QString::fromLatin1(id);
        }
        return ids;
    }
};

TEST_F(PlayerControlsTest, EachPhaseOffersItsControls)
{
    // Shown in every phase.
    const QStringList header{"player.close", "player.title", "player.audioRoute"};
    // The full transport of a film that has a length and can seek.
    const QStringList film{"player.seek",      "player.elapsed",   "player.duration", "player.back15",
                           "player.playPause", "player.forward15", "player.options",  "player.tracks"};
    const struct
    {
        const char *name;
        std::function<void(PlayerControlsTest &)> reach;
        QStringList controls;
    } cases[] = {
        {"opening", [](PlayerControlsTest &) {},
         header + QStringList{"player.playPause", "player.options", "player.tracks", "player.loading"}},
        {"a film playing", [](PlayerControlsTest &t) { t.play(); }, header + film},
        {"a film paused",
         [](PlayerControlsTest &t) {
             t.play();
             t.player().raiseState(EngineState::Paused);
         },
         header + film},
        {"a live stream playing: play/pause alone, and the badge", [](PlayerControlsTest &t) { t.play(0, false); },
         header + QStringList{"player.playPause", "player.streamBadge", "player.options", "player.tracks"}},
        {"a live stream paused: no badge",
         [](PlayerControlsTest &t) {
             t.play(0, false);
             t.player().raiseState(EngineState::Paused);
         },
         header + QStringList{"player.playPause", "player.options", "player.tracks"}},
        {"a seekable stream without a length is live too", [](PlayerControlsTest &t) { t.play(0, true); },
         header + QStringList{"player.playPause", "player.streamBadge", "player.options", "player.tracks"}},
        {"audio only",
         [](PlayerControlsTest &t) {
             t.play();
             t.screen->toggleAudioOnly();
         },
         header + film + QStringList{"player.audioOnlyStatus"}},
        {"failed", [](PlayerControlsTest &t) { t.player().raiseState(EngineState::Error); },
         header + QStringList{"player.status"}},
        {"suspended", [](PlayerControlsTest &t) { t.playback().enteredBackground(); },
         header + QStringList{"player.status"}},
        {"finished",
         [](PlayerControlsTest &t) {
             // A 20-second film with its clock at the very end when the engine stops reads as
             // finished.
             t.play(20'000);
             t.player().timeMs = 20'000;
             t.player().raiseState(EngineState::Stopped);
         },
         header + QStringList{"player.status"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens the film afresh.
        present(kFilm);
        c.reach(*this);
        settle();
        QStringList expected = c.controls;
        QStringList actual = shownControls();
        // Both lists are sorted, so only which controls show matters, not their order.
        expected.sort();
        actual.sort();
        EXPECT_EQ(actual, expected);
        // The player is dismissed, so the next case starts from a closed screen.
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, PlayPauseReadsPauseWhilePlayingOrOpening)
{
    const struct
    {
        const char *name;
        std::function<void(PlayerControlsTest &)> reach;
        const char *symbol;
        const char *label;
    } cases[] = {
        {"opening", [](PlayerControlsTest &) {}, "pause.fill", "Pausa"},
        {"playing", [](PlayerControlsTest &t) { t.play(); }, "pause.fill", "Pausa"},
        {"paused",
         [](PlayerControlsTest &t) {
             t.play();
             t.player().raiseState(EngineState::Paused);
         },
         "play.fill", "Riprendi riproduzione"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        c.reach(*this);
        settle();
        const auto *button = find<PlayerButton>("player.playPause");
        EXPECT_EQ(button->symbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(c.label));
        // Play/pause is larger than the 44-point buttons.
        EXPECT_EQ(button->size(), QSize(58, 58));
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, ShortAndNarrowRegionsUseTheCompactAndNarrowLayouts)
{
    // `inset`: beyond 900 points the column stands centred, its paddings measured from its own edges.
    const struct
    {
        QSize window;
        int headerBottom;
        int spacing, top, bottom, side;
        bool stacked;
        int inset;
    } cases[] = {
        {{800, 700}, 45, 13, 45, 20, 24, false, 0}, {{800, 359}, 8, 6, 8, 10, 24, false, 0},
        {{359, 700}, 45, 13, 45, 20, 12, true, 0},  {{359, 359}, 8, 6, 8, 10, 12, true, 0},
        {{360, 360}, 45, 13, 45, 20, 24, false, 0}, {{1100, 700}, 45, 13, 45, 20, 24, false, 100},
        {{480, 600}, 45, 13, 45, 20, 24, false, 0},
    };
    // Heights under 360 cut the header's bottom margin from 45 to 8 and tighten the transport.
    // Widths under 360 cut the side padding from 24 to 12 and stack the row. 360 × 360 already
    // gets the full layout. At 1100 wide, the 900-point column leaves (1100 − 900) / 2 = 100 on
    // each side.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height());
        window.resize(c.window);
        present(kFilm);
        play();
        // Measuring waits until the chrome has taken the new window size.
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->chromeForTesting()->size() == c.window; }));
        settle();
        const QMargins header = find("player.header")->layout()->contentsMargins();
        // The header's top margin is 10 in every case, and its sides are 16 plus the inset.
        EXPECT_EQ(header.top(), 10);
        EXPECT_EQ(header.bottom(), c.headerBottom);
        EXPECT_EQ(header.left(), c.inset + 16);
        EXPECT_EQ(header.right(), c.inset + 16);
        const auto *transport = find("player.transport")->layout();
        EXPECT_EQ(transport->spacing(), c.spacing);
        EXPECT_EQ(transport->contentsMargins(), QMargins(c.inset + c.side, c.top, c.inset + c.side, c.bottom));

        // Stacked: play/pause stands above the options; side by side they share a row.
        const QWidget *playPause = find("player.playPause");
        const QWidget *options = find("player.options");
        // Centres are mapped to screen coordinates, so buttons in different rows can be compared.
        const int playPauseCentre = playPause->mapTo(screen, playPause->rect().center()).y();
        const int optionsCentre = options->mapTo(screen, options->rect().center()).y();
        if (c.stacked) {
            EXPECT_LT(playPauseCentre, optionsCentre);
            // In narrow windows there is no inset, so play/pause sits within 2 points of the
            // window's middle.
            EXPECT_NEAR(playPause->mapTo(screen, playPause->rect().center()).x(), c.window.width() / 2, 2);
        } else {
            EXPECT_EQ(playPauseCentre, optionsCentre);
        }
        // The sound controls give way before the row runs out of the window.
        const QWidget *tracks = find("player.tracks");
        // The right edge of the tracks button stays inside the column's padding.
        EXPECT_LE(tracks->mapTo(screen, QPoint(tracks->width(), 0)).x(), c.window.width() - c.inset - c.side);
        // Mute shows when stacked, or from its own width threshold upwards; the volume slider
        // needs both side by side and a wider window.
        EXPECT_EQ(shown("player.mute"), c.stacked || c.window.width() >= PlayerTransport::kMuteButtonFrom);
        EXPECT_EQ(shown("player.volume"), !c.stacked && c.window.width() >= PlayerTransport::kVolumeSliderFrom);
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, ATooShortRegionScrollsTheChromeWithoutShowingScrollBars)
{
    // Both narrow and short, and the error phase adds a status text.
    window.resize(330, 200);
    present(kFilm);
    player().raiseState(EngineState::Error);
    settle();
    auto *column = screen->chromeForTesting()->findChild<QScrollArea *>(QStringLiteral("player.chromeColumn"));
    ASSERT_TRUE(column);
    // Waits until the content is taller than the area.
    ASSERT_TRUE(testsupport::waitUntil([&] { return column->verticalScrollBar()->maximum() > 0; }));
    // It scrolls, yet neither scroll bar is visible.
    EXPECT_FALSE(column->verticalScrollBar()->isVisible());
    EXPECT_FALSE(column->horizontalScrollBar()->isVisible());
}

TEST_F(PlayerControlsTest, TimeLabelsTruncateToWholeSeconds)
{
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {-3, "0:00"},      {0, "0:00"},       {5, "0:05"},       {59.99, "0:59"},      {60, "1:00"},
        {3599.9, "59:59"}, {3600, "1:00:00"}, {4500, "1:15:00"}, {36'000, "10:00:00"}, {-0.5, "0:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlayerScreen::timeLabel(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST_F(PlayerControlsTest, ADragShowsItsPositionAndSeeksOnceOnRelease)
{
    present(kFilm);
    play(100'000);
    playback().setTimingForTesting({});
    auto *slider = find<QSlider>("player.seek");
    auto *elapsed = find<QLabel>("player.elapsed");
    // Maps a fraction to a point 8 pixels in from each end of the groove; on a 216-pixel slider,
    // 0.5 gives 8 + 100 = 108.
    const auto at = [&](double fraction) {
        return QPoint(8 + int(fraction * (slider->width() - 16)), slider->height() / 2);
    };

    // Pressing starts the edit and keeps the controls from hiding.
    QTest::mousePress(slider, Qt::LeftButton, {}, at(0.25));
    settle();
    EXPECT_TRUE(screen->isSeeking());
    EXPECT_FALSE(screen->isControlsHidePending()) << "the controls stay up while dragging";
    QTest::mouseMove(slider, at(0.5));
    settle();
    // The controller keeps publishing progress; the slider and the label show the drag.
    player().timeMs = 3'000;
    player().position = 0.03;
    playback().selectSubtitle(std::nullopt);
    settle();
    EXPECT_NEAR(screen->seekPosition(), 0.5, 0.01);
    // Half of a 100-second film reads "0:50"; the length reads "1:40".
    EXPECT_EQ(elapsed->text(), QStringLiteral("0:50"));
    EXPECT_EQ(find<QLabel>("player.duration")->text(), QStringLiteral("1:40"));
    // The slider stays at half its range, within 1 %.
    EXPECT_NEAR(slider->value(), PlayerTransport::kSliderSteps / 2, PlayerTransport::kSliderSteps / 100);
    // Dragging alone never seeks.
    EXPECT_EQ(seeks(player()), 0);

    // Releasing seeks exactly once, to the dragged position.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !playback().isSeekRunningForTesting(); }));
    settle();
    EXPECT_EQ(seeks(player()), 1);
    EXPECT_FALSE(screen->isSeeking());
    // Within a second of the 50 s that was released on.
    EXPECT_NEAR(player().timeMs, 50'000, 1'000);
    EXPECT_EQ(playback().phase(), Phase::playing());
    EXPECT_TRUE(screen->isControlsHidePending()) << "releasing re-arms the hide";
}

TEST_F(PlayerControlsTest, AClickAwayFromTheThumbMovesItToTheClickAndSeeksThere)
{
    const struct
    {
        const char *name;
        double from;
        double click;
    } cases[] = {{"ahead of the thumb", 0.1, 0.8}, {"behind it", 0.8, 0.3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        play(100'000);
        playback().setTimingForTesting({});
        // For 0.1 this is 10 000 ms, matching the reported position.
        player().timeMs = qint32(c.from * 100'000);
        player().position = c.from;
        playback().selectSubtitle(std::nullopt);
        settle();
        auto *slider = find<QSlider>("player.seek");
        // The thumb starts where the engine says, e.g. 0.1 × kSliderSteps.
        ASSERT_EQ(slider->value(), int(c.from * PlayerTransport::kSliderSteps));
        // The same 8-pixel inset mapping as in the drag test.
        const QPoint point(8 + int(c.click * (slider->width() - 16)), slider->height() / 2);

        QTest::mousePress(slider, Qt::LeftButton, {}, point);
        settle();
        // The thumb jumps to the click at once rather than paging towards it.
        EXPECT_NEAR(slider->value(), c.click * PlayerTransport::kSliderSteps, PlayerTransport::kSliderSteps / 100)
            << "the thumb goes to the pointer at once";
        EXPECT_NEAR(screen->seekPosition(), c.click, 0.01);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, point);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !playback().isSeekRunningForTesting(); }));
        settle();
        EXPECT_EQ(seeks(player()), 1);
        // The seek lands on click × 100 s, e.g. 80 000 ms for 0.8.
        EXPECT_NEAR(player().timeMs, c.click * 100'000, 1'000);
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, AJumpBackTheServerRefusesShowsItsNoticeForAMoment)
{
    present(kFilm);
    play(100'000);
    VLCPlaybackController::Timing timing;
    // A short notice keeps the wait for it to hide brief.
    timing.noticeDuration = std::chrono::milliseconds(300);
    playback().setTimingForTesting(timing);
    player().timeMs = 50'000;
    player().refusesJumpsBack = true;
    // The left arrow on the screen asks for a jump back from 50 s, which the engine refuses.
    QTest::keyClick(screen.data(), Qt::Key_Left);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !playback().isSeekRunningForTesting(); }));
    settle();
    // A refused jump leaves playback playing.
    EXPECT_EQ(playback().phase(), Phase::playing());
    EXPECT_TRUE(screen->controlsVisible());
    ASSERT_TRUE(shown("player.notice"));
    EXPECT_EQ(find<QLabel>("player.notice")->text(),
              L10n::tr(QStringLiteral("Questo server non permette di tornare indietro.")));
    // Polls for up to 3000 ms, settling each time, until the notice is gone.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            settle();
            return !shown("player.notice");
        },
        3000));
}

TEST_F(PlayerControlsTest, ADragCutShortByTheSliderGoingEndsTheEdit)
{
    // The slider goes while the thumb is held, so its release never comes.
    const struct
    {
        const char *name;
        std::function<void(PlayerControlsTest &)> cut;
    } cases[] = {
        {"the stream fails", [](PlayerControlsTest &t) { t.player().raiseState(EngineState::Error); }},
        {"the stream loses its length",
         [](PlayerControlsTest &t) {
             // With a length of 0 the stream can no longer seek, so the slider leaves the screen.
             t.player().lengthMs = 0;
             t.playback().selectSubtitle(std::nullopt);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        play(100'000);
        auto *slider = find<QSlider>("player.seek");
        // The thumb is held a quarter of the way along.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
        settle();
        ASSERT_TRUE(screen->isSeeking());
        c.cut(*this);
        settle();
        ASSERT_FALSE(shown("player.seek"));
        EXPECT_FALSE(screen->isSeeking());
        // The edit is over even though the slider never saw a release.
        EXPECT_FALSE(slider->isSliderDown());
        EXPECT_EQ(seeks(player()), 0) << "nothing to seek in";

        // Opened again, the controls hide by themselves and the slider follows playback.
        playback().retry();
        settle();
        // Half-way before it plays, so the slider must show exactly half its range.
        player().position = 0.5;
        play(100'000);
        EXPECT_TRUE(screen->isControlsHidePending());
        EXPECT_EQ(slider->value(), PlayerTransport::kSliderSteps / 2);
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, AKeyboardStepOrAnAssistiveValueSeeksOnceEach)
{
    const struct
    {
        const char *name;
        std::function<void(QSlider &)> change;
        qint32 targetMs;
    } cases[] = {
        {"right arrow: 15 seconds on",
         [](QSlider &slider) {
             // The slider needs focus to take the key.
             slider.setFocus();
             // From 10 s, one step 15 s on gives 25 s.
             QTest::keyClick(&slider, Qt::Key_Right);
         },
         25'000},
        {"page down: a tenth back",
         [](QSlider &slider) {
             slider.setFocus();
             // From 10 s, a tenth of 100 s back gives 0.
             QTest::keyClick(&slider, Qt::Key_PageDown);
         },
         0},
        {"assistive technology sets a value",
         [](QSlider &slider) {
             QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&slider);
             // Three quarters of the range is 75 s of a 100-second film.
             accessible->valueInterface()->setCurrentValue(PlayerTransport::kSliderSteps * 3 / 4);
         },
         75'000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        play(100'000);
        playback().setTimingForTesting({});
        player().timeMs = 10'000;
        player().position = 0.1;
        playback().selectSubtitle(std::nullopt);
        settle();
        c.change(*find<QSlider>("player.seek"));
        // Waits for the seek to finish before counting.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !playback().isSeekRunningForTesting(); }));
        settle();
        // Each change, by key or by assistive value, seeks exactly once.
        EXPECT_EQ(seeks(player()), 1);
        EXPECT_NEAR(player().timeMs, c.targetMs, 500);
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, TheTrackMenuListsAudioAndSubtitlesWithTheirChecks)
{
    // The third field marks the track the engine is playing.
    const EngineTrack ita{QStringLiteral("1"), QStringLiteral("Italiano"), true};
    const EngineTrack eng{QStringLiteral("2"), QStringLiteral("English"), false};
    const EngineTrack sub{QStringLiteral("3"), QStringLiteral("Italiano [CC]"), false};
    const struct
    {
        const char *name;
        QList<EngineTrack> audio, text;
        bool enabled;
        QStringList menu;
    } cases[] = {
        {"nothing to choose", {}, {}, false, {"[Sottotitoli]", "Disattivati ✓"}},
        {"subtitles only", {}, {sub}, true, {"[Sottotitoli]", "Disattivati ✓", "Italiano [CC]"}},
        {"audio only", {ita, eng}, {}, true, {"[Audio]", "Italiano ✓", "English", "[Sottotitoli]", "Disattivati ✓"}},
        {"a subtitle on",
         {ita},
         {{sub.id, sub.name, true}},
         true,
         {"[Audio]", "Italiano ✓", "[Sottotitoli]", "Disattivati", "Italiano [CC] ✓"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        present(kFilm);
        player().audio = c.audio;
        player().text = c.text;
        play();
        const auto *tracks = find<PlayerButton>("player.tracks");
        EXPECT_EQ(tracks->isEnabled(), c.enabled);
        EXPECT_EQ(tracks->accessibleName(), QStringLiteral("Audio e sottotitoli"));
        EXPECT_EQ(entries(tracks->menu()), c.menu);
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, TracksAreNamedByTheirLanguageInTheInterfaceLanguage)
{
    // As libVLC describes them: its own English name of the language, whatever the interface's.
    const auto track = [](const char *id, const char *description, const char *language, const char *title = "") {
        return EngineTrack{QString::fromLatin1(id), QString::fromUtf8(description), false,
                           QString::fromLatin1(language), QString::fromUtf8(title)};
    };
    const QList<EngineTrack> audio{
        track("1", "Italiano - [Italian]", "ita", "Italiano"), // a title that only names the language
        track("2", "Track 2 - [English]", "en"),
        track("3", "Commento - [Italian]", "it", "Commento"), // a title that says more
        track("4", "Track 4", "und"), // no language: libVLC's own description
        track("5", "Track 5 - [German]", "ger"),
        track("6", "Track 6 - [German]", "deu"), // two of one language, neither titled
    };
    const struct
    {
        const char *language;
        QStringList menu;
    } cases[] = {
        {"it", {"[Audio]", "Italiano", "Inglese", "Italiano · Commento", "Track 4", "Tedesco (1)", "Tedesco (2)"}},
        {"en", {"[Audio track]", "Italian", "English", "Italian · Commento", "Track 4", "German (1)", "German (2)"}},
        {"ar",
         {"[مسار الصوت]", "الإيطالية", "الإنجليزية", "الإيطالية · Commento", "Track 4", "الألمانية (١)",
          "الألمانية (٢)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        AppLanguage::shared().setSelection(QString::fromLatin1(c.language));
        present(kFilm);
        player().audio = audio;
        play();
        const QStringList shown = entries(find<PlayerButton>("player.tracks")->menu());
        // Only the leading audio entries are compared; the subtitle section after them is ignored.
        EXPECT_EQ(shown.mid(0, c.menu.size()), c.menu);
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, TrackNamesFollowALanguageChangeWhileThePlayerIsOpen)
{
    present(kFilm);
    player().audio = {{QStringLiteral("1"), QStringLiteral("Track 1 - [Italian]"), true, QStringLiteral("ita"), {}}};
    play();
    // The same menu object is read before and after the change.
    QMenu *menu = find<PlayerButton>("player.tracks")->menu();
    EXPECT_TRUE(entries(menu).contains(QStringLiteral("Italiano ✓")));
    AppLanguage::shared().setSelection(QStringLiteral("en"));
    settle();
    // The open menu's names follow the new language without reopening the player.
    EXPECT_TRUE(entries(menu).contains(QStringLiteral("Italian ✓"))) << entries(menu).join(u'|').toStdString();
}

TEST_F(PlayerControlsTest, ChoosingATrackSelectsItWithoutTouchingTheAutoHide)
{
    present(kFilm);
    player().audio = {{QStringLiteral("1"), QStringLiteral("Italiano"), true},
                      {QStringLiteral("2"), QStringLiteral("English"), false}};
    player().text = {{QStringLiteral("3"), QStringLiteral("Italiano"), false}};
    play();
    QMenu *menu = find<PlayerButton>("player.tracks")->menu();
    // The hide is pending before any choice.
    ASSERT_TRUE(screen->isControlsHidePending());

    entry(menu, QStringLiteral("English"))->trigger();
    settle();
    // The choice reaches the engine, and the check moves to it.
    EXPECT_TRUE(player().calls.contains(QStringLiteral("select audio 2")));
    EXPECT_EQ(entries(menu),
              (QStringList{"[Audio]", "Italiano", "English ✓", "[Sottotitoli]", "Disattivati ✓", "Italiano"}));

    // The subtitle is also named "Italiano", so entry() would find the audio one first; the last
    // action is the subtitle.
    menu->actions().last()->trigger();
    settle();
    EXPECT_TRUE(player().calls.contains(QStringLiteral("select text 3")));
    entry(menu, QStringLiteral("Disattivati"))->trigger();
    settle();
    EXPECT_TRUE(player().calls.contains(QStringLiteral("deselect text")));
    // Choosing tracks leaves the hide as it was.
    EXPECT_TRUE(screen->isControlsHidePending());
}

TEST_F(PlayerControlsTest, ChoosingTheCheckedTrackAgainKeepsItsCheck)
{
    for (const char *chosen : {"Italiano", "Disattivati"}) {
        SCOPED_TRACE(chosen);
        present(kFilm);
        player().audio = {{QStringLiteral("1"), QStringLiteral("Italiano"), true},
                          {QStringLiteral("2"), QStringLiteral("English"), false}};
        play();
        QMenu *menu = find<PlayerButton>("player.tracks")->menu();
        const QStringList before{"[Audio]", "Italiano ✓", "English", "[Sottotitoli]", "Disattivati ✓"};
        ASSERT_EQ(entries(menu), before);
        // In an exclusive action group, triggering the checked action again does not uncheck it.
        entry(menu, QString::fromUtf8(chosen))->trigger();
        settle();
        EXPECT_EQ(entries(menu), before);
        // Choosing again adds no further groups.
        EXPECT_EQ(menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly).size(), 2) << "one per section";
        cover->dismiss();
        settle();
    }
}

TEST_F(PlayerControlsTest, EveryMenuOpensForAScreenReaderAndFromTheKeyboard)
{
    present(kFilm);
    player().audio = {{QStringLiteral("1"), QStringLiteral("Italiano"), true}};
    play();
    for (const char *id : {"player.options", "player.tracks", "player.audioRoute"}) {
        SCOPED_TRACE(id);
        auto *button = find<PlayerButton>(id);
        QMenu *menu = button->menu();
        // How often the menu showed after `press`; each time it is closed again at once.
        const auto opens = [&](const std::function<void()> &press) {
            int shown = 0;
            const QMetaObject::Connection watching = QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
                ++shown;
                // The close is queued so that the menu has fully opened first, and `press` can
                // return.
                QTimer::singleShot(0, menu, &QMenu::close);
            });
            press();
            // Waits up to 2000 ms; the count alone decides the test.
            testsupport::waitUntil([&] { return shown > 0 && !menu->isVisible(); }, 2000);
            QObject::disconnect(watching);
            return shown;
        };
        QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
        ASSERT_TRUE(actions);
        for (const QString &action :
             {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}) {
            // Each button offers both the press and the show-menu actions, and each opens the menu
            // exactly once.
            EXPECT_TRUE(actions->actionNames().contains(action)) << action.toStdString();
            EXPECT_EQ(opens([&] { actions->doAction(action); }), 1) << action.toStdString();
        }
        // Space on a button focused by Tab opens its menu once too.
        EXPECT_EQ(opens([&] {
                      button->setFocus(Qt::TabFocusReason);
                      QTest::keyClick(button, Qt::Key_Space);
                  }),
                  1);
    }
}

TEST_F(PlayerControlsTest, TheOptionsMenuSwitchesAudioOnlyAndReArmsTheHide)
{
    present(kFilm);
    play();
    auto *options = find<PlayerButton>("player.options");
    EXPECT_EQ(options->accessibleName(), QStringLiteral("Opzioni di riproduzione"));
    EXPECT_EQ(options->symbol(), QStringLiteral("ellipsis.circle"));
    EXPECT_EQ(entries(options->menu()), QStringList{"Solo audio in background"});

    // Clicking the video hides the controls first.
    clickVideo();
    ASSERT_FALSE(screen->controlsVisible());
    options->menu()->actions().first()->trigger();
    settle();
    EXPECT_TRUE(playback().isAudioOnly());
    // Audio only tells the engine to render no video.
    EXPECT_TRUE(player().calls.contains(QStringLiteral("render none")));
    // The hide is pending again after the switch.
    EXPECT_TRUE(screen->isControlsHidePending());
    EXPECT_EQ(options->symbol(), QStringLiteral("headphones.circle.fill"));
    EXPECT_EQ(options->symbolColor(), PlayerScreen::accent());
    // The entry now offers the way back.
    EXPECT_EQ(entries(options->menu()), QStringList{"Riattiva il video"});

    options->menu()->actions().first()->trigger();
    settle();
    EXPECT_FALSE(playback().isAudioOnly());
    // With video back, the symbol returns to white.
    EXPECT_EQ(options->symbolColor(), QColor(Qt::white));
}

TEST_F(PlayerControlsTest, TheAudioRouteMenuListsTheEnginesDevicesAndMovesTheSound)
{
    // The engine lists two devices and reports the first as current.
    engine->configure = [](FakePlayerState &s) {
        s.audioDevices = {{QStringLiteral("alsa/front"), QStringLiteral("Altoparlanti")},
                          {QStringLiteral("alsa/hdmi"), QStringLiteral("HDMI")}};
        s.audioDevice = QStringLiteral("alsa/front");
    };
    present(kFilm);
    play();
    auto *route = find<AudioRoutePicker>("player.audioRoute");
    EXPECT_EQ(route->size(), QSize(44, 44));
    EXPECT_EQ(route->accessibleName(), QStringLiteral("Scegli uscita audio"));
    // The menu is rebuilt before each reading.
    route->rebuildMenu();
    EXPECT_EQ(entries(route->menu()), (QStringList{"Altoparlanti ✓", "HDMI"}));
    EXPECT_EQ(route->symbolColor(), QColor(Qt::white));

    entry(route->menu(), QStringLiteral("HDMI"))->trigger();
    settle();
    EXPECT_TRUE(player().calls.contains(QStringLiteral("audio device alsa/hdmi")));
    // Accent colour marks a device other than the one the session started with.
    EXPECT_EQ(route->symbolColor(), PlayerScreen::accent()) << "another device than the default is in use";
    route->rebuildMenu();
    EXPECT_EQ(entries(route->menu()), (QStringList{"Altoparlanti", "HDMI ✓"}));

    // A new stream of the same screen keeps the choice, set before it plays.
    screen->selectChannel(makeChannel(QStringLiteral("Altro"), "http://127.0.0.1:9/other.mp4"));
    settle();
    const QStringList calls = player().calls;
    ASSERT_TRUE(calls.contains(QStringLiteral("audio device alsa/hdmi")));
    // The held device is set before the new stream plays.
    EXPECT_LT(calls.indexOf(QStringLiteral("audio device alsa/hdmi")), calls.indexOf(QStringLiteral("play")));

    // Back on the device the session started with: the default again.
    play();
    route->rebuildMenu();
    entry(route->menu(), QStringLiteral("Altoparlanti"))->trigger();
    settle();
    EXPECT_TRUE(player().calls.contains(QStringLiteral("audio device alsa/front")));
    EXPECT_EQ(route->symbolColor(), QColor(Qt::white));
    // Back on the starting device, no output device is held.
    EXPECT_FALSE(playback().audioOutputDevice());
}

TEST_F(PlayerControlsTest, ASoundServerThatNamesNoCurrentDeviceHasItsDefaultChecked)
{
    // A sound server lists its devices by their own names but says which one plays only once one
    // was chosen; until then the sound goes to its default.
    engine->configure = [](FakePlayerState &s) {
        s.audioDevices = {{QStringLiteral("alsa_output.pci.analog-stereo"), QStringLiteral("Audio interno")},
                          {QStringLiteral("alsa_output.usb.headset"), QStringLiteral("Cuffie USB")}};
    };
    present(kFilm);
    play();
    auto *route = find<AudioRoutePicker>("player.audioRoute");
    route->rebuildMenu();
    // With no current device reported, a default entry leads the menu and is checked.
    EXPECT_EQ(entries(route->menu()), (QStringList{"Uscita predefinita ✓", "Audio interno", "Cuffie USB"}));
    entry(route->menu(), QStringLiteral("Cuffie USB"))->trigger();
    settle();
    route->rebuildMenu();
    // Once a device was chosen, the default entry goes and the check follows the choice.
    EXPECT_EQ(entries(route->menu()), (QStringList{"Audio interno", "Cuffie USB ✓"}));
}

TEST_F(PlayerControlsTest, WithoutDevicesTheRouteMenuOffersTheDefaultOutputAlone)
{
    present(kFilm);
    play();
    auto *route = find<AudioRoutePicker>("player.audioRoute");
    route->rebuildMenu();
    EXPECT_EQ(entries(route->menu()), QStringList{"Uscita predefinita ✓"});
    // Choosing the default sends the engine no device call.
    route->menu()->actions().first()->trigger();
    settle();
    // Searches every call joined into one string for any device call.
    EXPECT_FALSE(player().calls.join(u',').contains(QStringLiteral("audio device")));
    EXPECT_EQ(route->symbolColor(), QColor(Qt::white));
}

TEST_F(PlayerControlsTest, EveryControlHasItsLabel)
{
    present(kFilm);
    play();
    const struct
    {
        const char *id;
        const char *label;
    } cases[] = {
        {"player.close", "Chiudi il player"},         {"player.audioRoute", "Scegli uscita audio"},
        {"player.seek", "Posizione nel video"},       {"player.back15", "Indietro di 15 secondi"},
        {"player.forward15", "Avanti di 15 secondi"}, {"player.options", "Opzioni di riproduzione"},
        {"player.tracks", "Audio e sottotitoli"},     {"player.playPause", "Pausa"},
        {"player.mute", "Disattiva l’audio"},         {"player.volume", "Volume"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(find(c.id)->accessibleName(), QString::fromUtf8(c.label)) << c.id;
    // A control that shows a symbol alone says what it does under the pointer too.
    for (const PlayerButton *button : screen->findChildren<PlayerButton *>())
        EXPECT_EQ(button->toolTip(), button->accessibleName()) << button->objectName().toStdString();
    // The volume slider carries its own tooltip.
    EXPECT_EQ(find("player.volume")->toolTip(), QStringLiteral("Volume"));
    // The title and the group come from the channel.
    EXPECT_EQ(find<QLabel>("player.title")->text(), QStringLiteral("Film"));
    EXPECT_EQ(find<QLabel>("player.group")->text(), QStringLiteral("Cinema"));
}

TEST_F(PlayerControlsTest, AChoiceHeldWithoutASessionIsNotMarkedAsTheDefault)
{
    engine->configure = [](FakePlayerState &s) {
        s.audioDevices = {{QStringLiteral("alsa/front"), QStringLiteral("Altoparlanti")},
                          {QStringLiteral("alsa/hdmi"), QStringLiteral("HDMI")}};
        s.audioDevice = QStringLiteral("alsa/front");
    };
    present(kFilm);
    play();
    auto *route = find<AudioRoutePicker>("player.audioRoute");
    route->rebuildMenu();
    entry(route->menu(), QStringLiteral("HDMI"))->trigger();
    settle();
    // The error ends the session while HDMI is still held.
    player().raiseState(EngineState::Error);
    settle();

    // The next stream goes to HDMI: the one entry left is not checked, and the button says so.
    for (int opened = 0; opened < 3; ++opened)
        route->rebuildMenu();
    // Only the default entry is left, and it is unchecked because HDMI is held for the next
    // stream.
    EXPECT_EQ(entries(route->menu()), QStringList{"Uscita predefinita"});
    EXPECT_EQ(route->menu()->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly).size(), 1)
        << "one group, however often the menu opens";
    EXPECT_EQ(route->symbolColor(), PlayerScreen::accent());

    // Choosing the default drops the held device: checked, white and nothing held.
    route->menu()->actions().first()->trigger();
    settle();
    route->rebuildMenu();
    EXPECT_EQ(entries(route->menu()), QStringList{"Uscita predefinita ✓"});
    EXPECT_EQ(route->symbolColor(), QColor(Qt::white));
    EXPECT_FALSE(playback().audioOutputDevice());
}

} // namespace

TEST_F(PlayerControlsTest, EveryButtonOfTheTransportShowsItsFocusRing)
{
    // The play button is a disc of the accent, the colour the ring is drawn in: the ring must stand
    // apart from it, with the video showing between the two.
    present(kFilm);
    play();
    settle();
    for (const char *name : {"player.playPause", "player.back15", "player.options"}) {
        SCOPED_TRACE(name);
        auto *button = find<PlayerButton>(name);
        // The button's area in screen coordinates, grabbed with and without focus.
        const QRect area(button->mapTo(screen, QPoint(0, 0)), button->size());
        // Focus moves to the screen, so the first picture has no ring.
        screen->setFocus(Qt::OtherFocusReason);
        settle();
        const QImage plain = screen->grab(area).toImage();
        button->setFocus(Qt::TabFocusReason);
        settle();
        const QImage focused = screen->grab(area).toImage();
        // Along the middle row from the leading edge: the ring, clearly unlike the unfocused picture.
        const int middle = focused.height() / 2;
        int ringPixels = 0;
        // Compares the first five pixels of the middle row. A pixel counts when its red and green
        // change by more than 120 together.
        for (int x = 0; x < 5; ++x) {
            const QColor before(plain.pixel(x, middle));
            const QColor after(focused.pixel(x, middle));
            if (std::abs(after.green() - before.green()) + std::abs(after.red() - before.red()) > 120)
                ++ringPixels;
        }
        EXPECT_GE(ringPixels, 1);
    }
}

// In a process of its own, on a 1920 × 1080 screen: full screen takes the screen's size.
using PlayerFullScreenTest = PlayerControlsTest;

TEST_F(PlayerFullScreenTest, InFullScreenTheControlsSpanTheScreenWithAMargin)
{
    window.resize(1400, 900);
    present(kFilm);
    play();
    // Waits until the chrome fills the 1400-point window.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->chromeForTesting()->width() == 1400; }));
    settle();
    const auto *seek = find("player.seek");
    // In a window, the column stands centred: 900 wide at most.
    EXPECT_LE(seek->width(), PlayerChrome::kMaximumColumnWidth);

    screen->toggleFullScreen();
    // Full screen gives the chrome the screen's 1920 points.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->chromeForTesting()->width() == 1920; }));
    settle();
    const QRect bar(seek->mapTo(screen, QPoint(0, 0)), seek->size());
    // The bar runs from 24 to 1895: right() is left + width − 1, so it is 1920 − 48 = 1872 wide.
    EXPECT_EQ(bar.left(), 24);
    EXPECT_EQ(bar.right(), 1920 - 24 - 1);
    const QWidget *back = find("player.back15");
    const QWidget *tracks = find("player.tracks");
    EXPECT_EQ(back->mapTo(screen, QPoint(0, 0)).x(), 24);
    // The right edge of the tracks button lies 24 from the screen's edge.
    EXPECT_EQ(tracks->mapTo(screen, QPoint(tracks->width(), 0)).x(), 1920 - 24);
    const QMargins header = find("player.header")->layout()->contentsMargins();
    // In full screen there is no centring inset: the header keeps its plain 16.
    EXPECT_EQ(header.left(), 16);
    EXPECT_EQ(header.right(), 16);

    screen->toggleFullScreen();
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->chromeForTesting()->width() == 1400; }));
    settle();
    // Leaving full screen brings back the centred column.
    EXPECT_LE(seek->width(), PlayerChrome::kMaximumColumnWidth);
}
