// The rows of the channel list as a user meets them: controls named after their channels, the kind
// badge of a list without a kind, the now-playing row, the player they open, keyboard movement, a
// right-to-left layout, and a pool of controls that does not grow with the rows.
#include "Screens/ChannelResults/ChannelResultsFixture.h"
#include "support/TestSupport.h"

#include "Platform/Interface/FullScreenCover.h"
#include "Screens/Player/PlayerScreen.h"

#include <QBuffer>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>

using namespace channelresultstest;
using namespace std::chrono_literals;

namespace {

using ChannelResultsRowsTest = ChannelResultsFixture;

// Three entries, one of each kind, in the order movie, live, series. Later tests pick rows by
// position and expect "Rai 1" at index 1 and "Film uno" at index 0.
QList<Entry> mixedEntries()
{
    return {{QStringLiteral("Film uno"), QStringLiteral("Azione"), MediaKind::movie},
            {QStringLiteral("Rai 1"), QStringLiteral("Italia"), MediaKind::live},
            {QStringLiteral("Serie due"), QStringLiteral("Drammi"), MediaKind::series}};
}

// How much of a mark in mint a row's image holds within `area`.
int mintPixels(const QImage &image, const QRect &area)
{
    // Each colour channel must lie within 24 of mint's. For example, a pixel 23 off in red and
    // exact in green and blue counts, while one 24 off in any channel does not.
    const QColor mint = Theme::mint();
    int count = 0;
    // QRect's bottom() and right() are inclusive, so the loops use <= to cover every pixel of
    // `area`.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - mint.red()) < 24 && std::abs(pixel.green() - mint.green()) < 24 &&
                std::abs(pixel.blue() - mint.blue()) < 24)
                ++count;
        }
    }
    return count;
}

} // namespace

// The badge appears only when the list has no kind, so a list filtered to one kind expects an
// empty badge for its rows.
TEST_F(ChannelResultsRowsTest, KindBadgeOnlyWithoutAKindUpperCasedInTheInterfaceLanguage)
{
    importEntries(mixedEntries());
    // Each case chooses the interface language before its view is built, so the view starts out in
    // that language.
    const struct
    {
        const char *language;
        std::optional<MediaKind> listKind;
        const char *channel;
        const char *badge;
    } cases[] = {
        {"it", std::nullopt, "Rai 1", "TV"},
        {"it", std::nullopt, "Film uno", "FILM"},
        {"it", MediaKind::live, "Rai 1", ""},
        {"it", MediaKind::movie, "Film uno", ""},
        // Turkish upper-cases its dotted i as İ, which only the language's own rules give.
        {"tr", std::nullopt, "Film uno", "FİLMLER"},
        {"tr", std::nullopt, "Serie due", "DİZİLER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        SCOPED_TRACE(c.language);
        AppLanguage::shared().setSelection(QString::fromLatin1(c.language));
        // A fresh view per case, because the list kind is fixed when the view is made.
        ChannelResultsView &view = makeView(c.listKind);
        ASSERT_TRUE(showAndLoad(view));
        ChannelResultsRowButton *row = rowButton(view, channelIDNamed(view, QString::fromUtf8(c.channel)));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->badge(), QString::fromUtf8(c.badge));
        EXPECT_EQ(row->accessibleName(), QString::fromUtf8(c.channel));
        // For the cases with an empty badge, contains("") is always true, so this check only bites
        // when a badge is expected.
        EXPECT_EQ(row->accessibleDescription().contains(QString::fromUtf8(c.badge)), true);
        // Hiding the view keeps the previous case's window from taking focus or events from the
        // next.
        view.hide();
    }
}

TEST_F(ChannelResultsRowsTest, ARowIsAButtonNamedAfterItsChannelThatOnSelectTakesInsteadOfThePlayer)
{
    importEntries(mixedEntries());
    QList<Channel> selected;
    // The callback collects every channel the view reports as selected, in place of presenting the
    // player.
    ChannelResultsView &view =
        makeView(std::nullopt, std::nullopt, QString(), false, [&](const Channel &channel) { selected << channel; });
    ASSERT_TRUE(showAndLoad(view));
    // Index 1 is "Rai 1", as the accessible name check below confirms.
    const Channel rai = view.channels().at(1);
    ChannelResultsRowButton *row = rowButton(view, rai.id);
    ASSERT_TRUE(row);

    // A click, Enter on the focused row, and the press of assistive technology.
    QTest::mouseClick(row, Qt::LeftButton);
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Rai 1"));
    // The third activation, through the accessibility action interface as a screen reader would
    // press it.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // Exactly three selections, one for each way of activating the row, all of the same channel.
    // No cover or player may appear, because the callback took their place.
    ASSERT_EQ(selected.size(), 3);
    for (const Channel &channel : selected)
        EXPECT_EQ(channel, rai);
    EXPECT_EQ(view.presentedPlayer(), nullptr);
    EXPECT_EQ(view.findChild<platform::FullScreenCover *>(), nullptr);
}

TEST_F(ChannelResultsRowsTest, ThePlayingRowCarriesTheMarkAndReportsItToAssistiveTechnology)
{
    importEntries(mixedEntries());
    const QString raiID = storedChannel(QStringLiteral("Rai 1"))->id;
    // The last argument names the channel the view treats as now playing.
    ChannelResultsView &view = makeView(std::nullopt, std::nullopt, QString(), false, {}, raiID);
    ASSERT_TRUE(showAndLoad(view));

    for (const Channel &channel : view.channels()) {
        SCOPED_TRACE(qPrintable(channel.name));
        ChannelResultsRowButton *row = rowButton(view, channel.id);
        ASSERT_TRUE(row);
        const bool playing = channel.id == raiID;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
        // Only the playing row has a Value text; every other row must report an empty string.
        EXPECT_EQ(accessible->text(QAccessible::Value), playing ? QStringLiteral("In riproduzione") : QString());
        EXPECT_EQ(accessible->state().selected, playing);
        EXPECT_EQ(row->isPlaying(), playing);
        // The mark is drawn in mint at the trailing end, where no other row has any.
        const QImage image = row->grab().toImage();
        // The strip is kMarkSize wide and as tall as the row, at the right edge, which is the
        // trailing end in the left-to-right Italian layout.
        const QRect trailing(image.width() - ChannelResultsRowButton::kMarkSize, 0, ChannelResultsRowButton::kMarkSize,
                             image.height());
        // More than 20 mint pixels counts as a mark. Every row that is not playing must stay at or
        // below that.
        EXPECT_EQ(mintPixels(image, trailing) > 20, playing);
    }

    // Another row starts playing, in Arabic.
    AppLanguage::shared().setSelection(QStringLiteral("ar"));
    // Delivers the language change to the rows before the Value text is read.
    QCoreApplication::processEvents();
    const QString filmID = view.channels().at(0).id;
    // Moving the playing channel must also take the selected state away from the row that had it.
    view.setPlayingChannelID(filmID);
    QAccessibleInterface *film = QAccessible::queryAccessibleInterface(rowButton(view, filmID));
    EXPECT_EQ(film->text(QAccessible::Value), QStringLiteral("قيد التشغيل"));
    EXPECT_TRUE(film->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(rowButton(view, raiID))->state().selected);
}

TEST_F(ChannelResultsRowsTest, ARowOpensThePlayerWhichANewRevisionClosesBeforePageOneComesAgain)
{
    importEntries(mixedEntries());
    // Filtered to live channels of the group "Italia", so only "Rai 1" is listed.
    ChannelResultsView &view = makeView(MediaKind::live, QStringLiteral("Italia"), QString(), false);
    // The spy is attached before the first load, so the first page request is counted and the one
    // after the new catalog is at index 1.
    QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
    ASSERT_TRUE(showAndLoad(view));
    ASSERT_EQ(names(view.channels()), QStringList{QStringLiteral("Rai 1")});

    QTest::mouseClick(rowButton(view, view.channels().first().id), Qt::LeftButton);
    platform::FullScreenCover *cover = view.presentedPlayer();
    ASSERT_TRUE(cover);
    auto *player = qobject_cast<PlayerScreen *>(cover->content());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->channel(), view.channels().first());
    // The player receives the same scope as the view's filters, so it can move between the same
    // channels.
    EXPECT_EQ(player->selectionScope(),
              (PlayerChannelScope{MediaKind::live, QStringLiteral("Italia"), QString(), false}));
    // A QPointer turns null once the cover is deleted, which happens some time after the
    // dismissal.
    QPointer<platform::FullScreenCover> watched(cover);

    // The player's own close dismisses the cover and clears the selection.
    player->close();
    // The view drops the cover at once, even though the object itself goes away later, hence the
    // wait below.
    EXPECT_EQ(view.presentedPlayer(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!watched); }, 5000));

    // Opened again, then a new catalog arrives.
    QTest::mouseClick(rowButton(view, view.channels().first().id), Qt::LeftButton);
    watched = view.presentedPlayer();
    ASSERT_TRUE(watched);
    QList<Entry> next = mixedEntries();
    next.append({QStringLiteral("Rai 2"), QStringLiteral("Italia"), MediaKind::live});
    // Importing under another file name produces a new catalog revision while the player is open.
    importEntries(next, QStringLiteral("next.m3u"));
    // The cover may already be gone or only marked as dismissed, so both outcomes are accepted.
    EXPECT_TRUE(watched.isNull() || watched->isDismissed());
    EXPECT_EQ(view.presentedPlayer(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(view.isCurrent() && !view.isLoading()); }, 5000));
    ASSERT_EQ(pages.size(), 2);
    // The second request's first argument is the key the view builds from its scope. Its second
    // argument is 0, which marks page one being asked for again.
    EXPECT_EQ(pages.at(1).at(0).toString(), QStringLiteral("live|Italia||false|2"));
    EXPECT_EQ(pages.at(1).at(1).toLongLong(), 0);
    // The reloaded first page includes the channel that the new catalog added.
    EXPECT_EQ(names(view.channels()), (QStringList{"Rai 1", "Rai 2"}));
}

TEST_F(ChannelResultsRowsTest, TheKeyboardWalksRowsAndHeartsAndEveryControlHasAName)
{
    importEntries(numberedEntries(30));
    ChannelResultsView &view = makeView();
    ASSERT_TRUE(showAndLoad(view));
    // Key clicks only move focus inside the active window, so the test waits until the view is
    // active.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QList<Channel> channels = view.channels();
    ChannelResultsRowButton *first = rowButton(view, channels[0].id);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), first);

    // Tab: row, its heart, the next row...
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        EXPECT_TRUE(widget);
        return widget ? widget : qApp->activeWindow();
    };
    // Tab order per row is its play control, then its heart, then the next row's play control.
    // Backtab reverses it.
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("favorite_") + channels[0].id);
    EXPECT_EQ(focused()->accessibleName(), QStringLiteral("Aggiungi ai preferiti"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("play_") + channels[1].id);
    EXPECT_EQ(focused()->accessibleName(), channels[1].name);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("favorite_") + channels[0].id);

    // Arrows move along the column; End and Home reach rows far off screen.
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("favorite_") + channels[1].id);
    QTest::keyClick(focused(), Qt::Key_Left);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("play_") + channels[1].id);
    // End reaches row 29, which starts off screen, and must scroll it into view.
    QTest::keyClick(focused(), Qt::Key_End);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("play_") + channels[29].id);
    EXPECT_TRUE(focused()->isVisible());
    QTest::keyClick(focused(), Qt::Key_Home);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("play_") + channels[0].id);

    // Walking the whole list by Tab meets a named control at every step.
    for (int step = 0; step < 2 * 30; ++step) {
        QWidget *control = focused();
        ASSERT_TRUE(control);
        EXPECT_FALSE(control->accessibleName().isEmpty()) << step;
        EXPECT_TRUE(control->isVisible()) << step;
        QTest::keyClick(control, Qt::Key_Tab);
    }

    // Space on a heart toggles the favourite.
    QAbstractButton *heart = heartButton(view, channels[2].id);
    heart->setFocus(Qt::TabFocusReason);
    QTest::keyClick(heart, Qt::Key_Space);
    // The toggle is saved asynchronously, so the test waits until the library reports a favourite
    // change for this channel.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return bool(library->favoriteChange() && library->favoriteChange()->id == channels[2].id); }, 5000));
    // Once the change arrives, the heart's label switches to the removal wording.
    EXPECT_EQ(heartButton(view, channels[2].id)->accessibleName(), QStringLiteral("Rimuovi dai preferiti"));
}

TEST_F(ChannelResultsRowsTest, ThousandsOfRowsKeepTheSameFewControls)
{
    importEntries(numberedEntries(1000));
    ChannelResultsView &view = makeView();
    ASSERT_TRUE(showAndLoad(view));
    // The rows a viewport can show, and one more for a row cut at each edge.
    const int onScreen = view.list()->viewport()->height() / view.list()->rowHeight() + 2;
    EXPECT_LE(view.list()->pooledRowCount(), onScreen);
    // At most 20 rounds, ending early once nothing more is left to load. Each round scrolls to the
    // end, waits for the list to grow or run out, then waits for loading to finish before
    // scrolling again.
    for (int round = 0; round < 20 && view.hasMore(); ++round) {
        const qsizetype before = view.channels().size();
        scrollToEnd(view);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return bool(view.channels().size() > before || !view.hasMore()); }, 5000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!view.isLoading()); }, 5000));
    }
    EXPECT_EQ(view.channels().size(), 1000);
    EXPECT_LE(view.list()->pooledRowCount(), onScreen);
    // The bound covers every row button and tool button under the view, not only those the pool
    // counts.
    EXPECT_LE(view.findChildren<ChannelResultsRowButton *>().size(), onScreen);
    EXPECT_LE(view.findChildren<QToolButton *>().size(), onScreen);
    // The last row is a real control, found by its identifier.
    EXPECT_TRUE(rowButton(view, view.channels().last().id));
}

TEST_F(ChannelResultsRowsTest, ArabicMirrorsTheRowsAndTranslatesTheirTexts)
{
    importEntries(mixedEntries());
    ChannelResultsView &view = makeView();
    ASSERT_TRUE(showAndLoad(view));
    const QString id = view.channels().at(1).id;
    // The same row is checked in both languages after switching the language live, so the layout
    // and texts must follow the change without a new view.
    const struct
    {
        const char *language;
        bool heartOnTheLeft;
        const char *heartLabel;
        const char *badge;
    } cases[] = {
        {"ar", true, "إضافة إلى المفضلة", "البث المباشر"},
        {"it", false, "Aggiungi ai preferiti", "TV"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        AppLanguage::shared().setSelection(QString::fromLatin1(c.language));
        QCoreApplication::processEvents();
        ChannelResultsRowButton *row = rowButton(view, id);
        QAbstractButton *heart = heartButton(view, id);
        ASSERT_TRUE(row && heart);
        // The heart sits on the left of the row's centre only in the mirrored Arabic layout.
        EXPECT_EQ(heart->geometry().center().x() < row->geometry().center().x(), c.heartOnTheLeft);
        EXPECT_EQ(heart->accessibleName(), QString::fromUtf8(c.heartLabel));
        EXPECT_EQ(row->badge(), QString::fromUtf8(c.badge));
    }
}

TEST_F(ChannelResultsRowsTest, LogosOfRowsPassedWhileScrollingAreNeverAskedForOnlyThoseWhereTheListRests)
{
    testsupport::TestHttpServer server;
    // Every logo route serves this same 16×16 red PNG.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    QList<Entry> entries = numberedEntries(60);
    for (int i = 0; i < entries.size(); ++i) {
        // Each entry gets its own path, so a request's path names the row it is for.
        const QByteArray path = "/logo/" + QByteArray::number(i) + ".png";
        server.route(path, testsupport::HttpResponse::text(png, "image/png"));
        entries[i].logo = server.url(QString::fromLatin1(path)).toString();
    }
    importEntries(entries);
    ChannelResultsView &view = makeView();
    ASSERT_TRUE(showAndLoad(view));
    const auto requestedRows = [&] {
        QSet<int> rows;
        for (const auto &request : server.requests())
            rows.insert(request.path.mid(6).chopped(4).toInt());
        return rows;
    };
    const auto visibleRows = [&] {
        QSet<int> rows;
        for (auto *row : view.list()->viewport()->findChildren<ChannelResultsRowButton *>()) {
            if (row->isVisible())
                rows.insert(names(view.channels()).indexOf(row->channel().name));
        }
        return rows;
    };
    // At rest after the first page: the rows on screen, and only those.
    const QSet<int> first = visibleRows();
    // At rest, the set of requested logos must become exactly the visible rows, with none for rows
    // off screen.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (requestedRows()) == (first); }, 5000));

    // Moving on without a pause of 100 ms: rows pass by without a request.
    QScrollBar *bar = view.list()->verticalScrollBar();
    // Steps of half a row every 20 ms, well under the 100 ms pause, over 50 steps that cover 25
    // rows in all.
    const int step = view.list()->rowHeight() / 2;
    for (int i = 0; i < 50; ++i) {
        bar->setValue(bar->value() + step);
        QTest::qWait(20);
    }
    EXPECT_EQ(requestedRows(), first);

    // Resting: the rows now on screen are asked for and drawn.
    const QSet<int> last = visibleRows();
    // The rows at the end must not overlap the first ones, otherwise the union check below could
    // not tell them apart.
    ASSERT_TRUE((first & last).isEmpty());
    // The new requests are only for the rows where the list came to rest. Nothing was asked for
    // the rows passed on the way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (requestedRows()) == (first | last); }, 5000));
    for (auto *row : view.list()->viewport()->findChildren<ChannelResultsRowButton *>()) {
        if (row->isVisible()) {
            // Each visible row must also finish drawing its downloaded logo.
            ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!row->logo().isNull()); }, 5000));
        }
    }
}

TEST_F(ChannelResultsRowsTest, TheKeyboardGoesOnPastTheLoadedRowsToTheListsTrueEnd)
{
    // Names are zero-padded to three digits. For example, 7 gives "Canale 007" and 109 gives
    // "Canale 109".
    const auto named = [](int n) { return QStringLiteral("Canale %1").arg(n, 3, 10, QLatin1Char('0')); };
    const struct
    {
        const char *way;
        int entries;
        int from;
        QList<Qt::Key> keys;
        int reached; // -1: the row a page further on
    } cases[] = {
        {"Down from the last loaded row", 110, 79, {Qt::Key_Down}, 80},
        {"Page Down from the last loaded row", 110, 79, {Qt::Key_PageDown}, -1},
        {"End", 110, 0, {Qt::Key_End}, 109},
        {"End over several pages", 250, 3, {Qt::Key_End}, 249},
        // Tab from the last heart reaches the footer, which brings the next page into the keyboard's way.
        {"Tab past the last loaded row", 110, 79, {Qt::Key_Tab, Qt::Key_Tab}, 80},
        {"Down at the true end", 110, 0, {Qt::Key_End, Qt::Key_Down, Qt::Key_PageDown}, 109},
    };
    // The catalog is imported again only when a case needs a different number of entries.
    int imported = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        if (imported != c.entries) {
            importEntries(numberedEntries(c.entries));
            imported = c.entries;
        }
        ChannelResultsView &view = makeView();
        QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
        ASSERT_TRUE(showAndLoad(view));
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        // Only one page is loaded at first. From "the last loaded row" being 79, that page is rows
        // 0 to 79.
        ASSERT_EQ(view.channels().size(), ChannelResultsView::kPageSize);
        ChannelResultsRowButton *start = rowButton(view, channelIDNamed(view, named(c.from)));
        ASSERT_TRUE(start);
        start->setFocus(Qt::TabFocusReason);
        // One page is the rows in view minus one, and at least 1. For example, a 600-pixel
        // viewport with 60-pixel rows gives 9, so Page Down from 79 expects "Canale 088".
        const int page = std::max(1, view.list()->viewport()->height() / view.list()->rowHeight() - 1);
        const QString expected = named(c.reached >= 0 ? c.reached : c.from + page);

        for (const Qt::Key key : c.keys) {
            ASSERT_TRUE(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), key);
            // Each key waits for the pages it asked for, as a user waits for the rows to show; a
            // footer that came into view asks once the layout has settled.
            QCoreApplication::processEvents();
            // The next key is sent only after any page its predecessor asked for has finished
            // loading.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 5000));
        }
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == expected; },
            5000));
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->accessibleName(), expected);
        EXPECT_TRUE(focused->objectName().startsWith(QStringLiteral("play_"))) << focused->objectName().toStdString();
        EXPECT_TRUE(focused->isVisible());
        // Every case, ending on or past the first row beyond page one, has loaded the whole list.
        EXPECT_EQ(view.channels().size(), c.entries);
        // Clears the fixture's views so each case begins with a single fresh view.
        views.clear();
    }
}
