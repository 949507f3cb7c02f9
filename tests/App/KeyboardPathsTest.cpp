// The keyboard on the real window, key by key as a user presses them: the search tab takes typing at
// once while the arrows keep to the tab bar, Ctrl+F finds the field of the screen in front and Down
// goes on into the rows found, the focus follows into an opened category and on to its last entry
// past the rows loaded, lands on what a user acts on after an import or a removal and on the chosen
// kind, Return presses the focused button, and Ctrl+Q closes the program, from a dialog in front of
// the window too.
#include "AppWindowFixture.h"

#include "Look/NavigationStack.h"
#include "Screens/Catalog/CatalogView.h"
#include "Screens/CategoryAndSearch/CategoryView.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "Screens/Information/AppInformationSheet.h"
#include "Screens/Information/LicensesView.h"
#include "Screens/Welcome/PlaylistImportRequest.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Adds key presses sent as a user's would arrive, checks for windows of a given kind, and a way to
// close the windows a press opened.
class KeyboardPathsTest : public AppWindowTestBase
{
public:
    // The window opens after the import, so it opens on the catalog tabs rather than on the
    // welcome screen.
    void openCatalog()
    {
        ASSERT_NO_FATAL_FAILURE(importCatalog());
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NE(tabs(), nullptr);
    }

    void press(QKeySequence keys) const
    {
        // Sending to the focused widget lets the focus, and the shortcuts that apply to it, decide
        // what a key does; with nothing focused, the window takes the key.
        QWidget *receiver = focused() ? focused() : window.get();
        QTest::keySequence(receiver, keys);
    }

    // Whether a window of that kind is on screen.
    template<typename Window> static bool showsWindowOf()
    {
        // Dialogs and sheets are separate top-level widgets, so they appear in this list alongside
        // the main window.
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(),
                           [](const QWidget *top) { return qobject_cast<const Window *>(top) && top->isVisible(); });
    }

    // Closes the sheets and dialogs a press opened and gives the window the keyboard back.
    void closeSheets() const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // Only these two kinds are closed; any other top-level widget stays open.
            if (qobject_cast<AppInformationSheet *>(top) || qobject_cast<QFileDialog *>(top))
                top->close();
        }
        // Closed windows that are awaiting deletion are deleted now, so they are gone before the
        // next check runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

} // namespace

TEST_F(KeyboardPathsTest, ShowingTheSearchTabPutsTheKeyboardInItsField)
{
    openCatalog();
    const struct
    {
        const char *name;
        std::function<void(KeyboardPathsTest &)> show;
    } ways[] = {
        {"Ctrl+2", [](KeyboardPathsTest &t) { t.press(QKeySequence(Qt::CTRL | Qt::Key_2)); }},
        {"a click on the tab", [](KeyboardPathsTest &t) { QTest::mouseClick(t.find("tab.search"), Qt::LeftButton); }},
        {"Return on the focused tab",
         [](KeyboardPathsTest &t) {
             t.find("tab.search")->setFocus(Qt::TabFocusReason);
             QTest::keyClick(t.find("tab.search"), Qt::Key_Return);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts from the catalog tab, so the switch to Search is always made by that way
        // alone.
        press(QKeySequence(Qt::CTRL | Qt::Key_1));
        ASSERT_EQ(tabs()->currentTab(), CatalogTabs::Tab::Catalog);
        way.show(*this);
        EXPECT_EQ(tabs()->currentTab(), CatalogTabs::Tab::Search);
        EXPECT_EQ(focusedName(), QStringLiteral("catalogSearch"));

        // What the user types goes into the field; a space is a space, not a press of a tab.
        auto *field = find<QLineEdit>("catalogSearch");
        // Earlier rounds left their typed text in the field.
        field->clear();
        // Typing goes to whatever holds the focus, not to the field, so the text arrives only if
        // the focus really is in the field.
        QTest::keyClicks(focused(), QStringLiteral("rai news"));
        EXPECT_EQ(field->text(), QStringLiteral("rai news"));
        EXPECT_EQ(tabs()->currentTab(), CatalogTabs::Tab::Search);
    }
    // Leaving the tab takes the keyboard along to the tab chosen, not to a hidden field.
    press(QKeySequence(Qt::CTRL | Qt::Key_4));
    // The field is hidden together with its tab, so the focus moves to the button of the chosen
    // tab.
    EXPECT_EQ(focusedName(), QStringLiteral("tab.settings"));
    // From one tab to another too; and Tab enters the bar on the chosen tab only.
    press(QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(focusedName(), QStringLiteral("tab.catalog"));
    // Only the current tab's button takes Tab focus; the arrows move between the others.
    EXPECT_TRUE(find("tab.catalog")->focusPolicy() & Qt::TabFocus);
    for (const char *other : {"tab.search", "tab.favorites", "tab.settings"})
        EXPECT_FALSE(find(other)->focusPolicy() & Qt::TabFocus) << other;
}

TEST_F(KeyboardPathsTest, CtrlFGoesToTheSearchOrFilterFieldOfTheScreenInFront)
{
    openCatalog();
    const struct
    {
        const char *name;
        std::function<void(KeyboardPathsTest &)> reach;
        const char *field;
    } screens[] = {
        {"the catalog", [](KeyboardPathsTest &t) { t.press(QKeySequence(Qt::CTRL | Qt::Key_1)); }, "categoryFilter"},
        {"a category",
         [](KeyboardPathsTest &t) {
             // The category page is opened through the catalog's own signal, with the first
             // category of the library's snapshot.
             auto *catalog = qobject_cast<CatalogView *>(t.tabs()->stack(CatalogTabs::Tab::Catalog)->root());
             Q_EMIT catalog->categorySelected(t.library->snapshot().categories.first());
         },
         "categorySearch"},
        {"the search tab", [](KeyboardPathsTest &t) { t.press(QKeySequence(Qt::CTRL | Qt::Key_2)); }, "catalogSearch"},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        screen.reach(*this);
        // The focus starts on the tab bar each time, so Find has to move it into the field.
        find("tab.favorites")->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focusedName(), QStringLiteral("tab.favorites"));
        press(QKeySequence::Find);
        EXPECT_EQ(focusedName(), QString::fromLatin1(screen.field));
        EXPECT_TRUE(focused()->isVisible());
    }

    // A screen without a field leaves the keyboard where it was.
    press(QKeySequence(Qt::CTRL | Qt::Key_3));
    find("tab.favorites")->setFocus(Qt::TabFocusReason);
    press(QKeySequence::Find);
    EXPECT_EQ(focusedName(), QStringLiteral("tab.favorites"));
}

TEST_F(KeyboardPathsTest, ReturnOnACardTakesTheKeyboardIntoTheOpenedListAndBackTakesItToTheCard)
{
    openCatalog();
    auto *grid = find<QListView>("categoryGrid");
    ASSERT_NE(grid, nullptr);
    // The grid starts on its first card, so one Right makes row 1 current; with Notizie and Sport,
    // that is Sport, as checked below.
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_EQ(grid->currentIndex().row(), 1);

    QTest::keyClick(grid, Qt::Key_Return);
    NavigationStack *stack = tabs()->stack(CatalogTabs::Tab::Catalog);
    auto *page = qobject_cast<CategoryView *>(stack->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->category().title, QStringLiteral("Sport"));
    // The first row, once the list has it.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return focused() && focused()->objectName().startsWith(QStringLiteral("play_")); }, 5000))
        << focusedName().toStdString();
    EXPECT_TRUE(page->isAncestorOf(focused()));
    EXPECT_EQ(focused()->accessibleName(), QStringLiteral("Eurosport"));

    // Alt+Left goes back: the stack drops to its root, and the focus returns to the grid with the
    // same card still current.
    QTest::keyClick(focused(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(focused(), grid);
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // Back works from the tab bar too, whose arrows alone move between the tabs.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(stack->depth(), 2);
    // Back from the tab bar pops the page but leaves the focus on the tab.
    find("tab.catalog")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(focusedName(), QStringLiteral("tab.catalog")) << "the tab bar kept the keyboard";
}

TEST_F(KeyboardPathsTest, AfterAnImportTheKeyboardIsOnTheCardsAndAfterARemovalOnTheImport)
{
    // With no catalog there are no tabs; the welcome screen puts the focus on its file import
    // button.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_EQ(tabs(), nullptr);
    EXPECT_EQ(focusedName(), QStringLiteral("importPlaylistFile"));

    ASSERT_NO_FATAL_FAILURE(importCatalog());
    ASSERT_NE(tabs(), nullptr);
    // Once the import finishes, the window switches to the catalog, and the cards take the focus.
    EXPECT_EQ(focusedName(), QStringLiteral("categoryGrid"));
    // Where a typed key would act: the first card.
    EXPECT_EQ(find<QListView>("categoryGrid")->currentIndex().row(), 0);

    // The removal publishes the empty catalog while it still works: the import takes the keyboard
    // as soon as it can be pressed.
    testsupport::awaitTask(library->removePlaylist());
    ASSERT_EQ(tabs(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([] { return focusedName() == QStringLiteral("importPlaylistFile"); }, 2000))
        << focusedName().toStdString();
}

TEST_F(KeyboardPathsTest, ReturnPressesTheFocusedButtonAndTheAddressFieldKeepsItsOwnReturn)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // Each button comes with a check that is false until its press has taken effect: a file
    // dialog, the privacy sheet, or the address shown in plain text.
    const struct
    {
        const char *button;
        std::function<bool(KeyboardPathsTest &)> pressed;
    } buttons[] = {
        {"importPlaylistFile", [](KeyboardPathsTest &) { return showsWindowOf<QFileDialog>(); }},
        {"openPrivacy", [](KeyboardPathsTest &) { return showsWindowOf<AppInformationSheet>(); }},
        {"togglePlaylistURLVisibility",
         [](KeyboardPathsTest &t) { return t.find<QLineEdit>("playlistURL")->echoMode() == QLineEdit::Normal; }},
    };
    for (const auto &button : buttons) {
        SCOPED_TRACE(button.button);
        auto *control = find(button.button);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), control);
        // Checked before the press, so a true result afterwards can only come from Return.
        EXPECT_FALSE(button.pressed(*this));
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_TRUE(button.pressed(*this));
        // Any dialog or sheet that was opened is closed, and the window is active again for the
        // next button.
        closeSheets();
    }

    // Return in the address field only puts the field away: nothing is loaded from it.
    auto *field = find<QLineEdit>("playlistURL");
    field->setFocus(Qt::TabFocusReason);
    // Port 9 on the loopback address; the check is that Return loads nothing, so the library stays
    // idle and its revision does not change.
    QTest::keyClicks(field, QStringLiteral("http://127.0.0.1:9/list.m3u"));
    const qint64 revision = library->revision();
    QTest::keyClick(field, Qt::Key_Return);
    // Return takes the focus out of the field.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(library->isBusy());
    EXPECT_EQ(library->revision(), revision);

    // And on the settings screen of a catalog, Enter on the keypad too.
    ASSERT_NO_FATAL_FAILURE(importCatalog());
    // Ctrl+4 opens the settings tab; keypad Enter on the licenses button pushes the licenses
    // screen onto that tab's stack.
    press(QKeySequence(Qt::CTRL | Qt::Key_4));
    QWidget *settings = tabs()->stack(CatalogTabs::Tab::Settings)->root();
    auto *licenses = settings->findChild<QWidget *>(QStringLiteral("openLicenses"));
    ASSERT_NE(licenses, nullptr);
    licenses->setFocus(Qt::TabFocusReason);
    QTest::keyClick(licenses, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_NE(qobject_cast<LicensesView *>(tabs()->stack(CatalogTabs::Tab::Settings)->top()), nullptr);
}

TEST_F(KeyboardPathsTest, CtrlQClosesEveryWindowOfTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // A second top-level window, not owned by the main one; Ctrl+Q has to hide both.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window of the program"));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !window->isVisible() && !other.isVisible(); }, 2000));
}

TEST_F(KeyboardPathsTest, CtrlQInADialogInFrontOfTheWindowQuitsWithoutTakingTheDialogsChoice)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString other = folder.filePath(QStringLiteral("other.m3u"));
    ASSERT_TRUE(
        testsupport::writeFile(other, "#EXTM3U\n#EXTINF:-1 group-title=\"Cinema\",Altro\nhttp://example.com/9.ts\n"));
    // Holds the import request started for the replace question, so it can be awaited to its end
    // after the quit.
    std::optional<QCoro::Task<void>> replacing;
    // Returns false when the page has no button of that name, so the dialog's open step fails its
    // assertion.
    const auto clicked = [](QWidget *page, const char *name) {
        auto *button = page->findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (button)
            button->click();
        return button != nullptr;
    };
    // The first visible top-level QDialog, or nullptr once every dialog has gone.
    const auto shownDialog = []() -> QWidget * {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(top) && top->isVisible())
                return top;
        }
        return nullptr;
    };
    // Every kind of dialog the window shows: each blocks the window, and has the keyboard itself.
    const struct
    {
        const char *dialog;
        bool withCatalog;
        std::function<bool(KeyboardPathsTest &)> open;
    } dialogs[] = {
        {"the file dialog", false, [&](KeyboardPathsTest &t) { return clicked(t.window.get(), "importPlaylistFile"); }},
        {"the privacy sheet", false, [&](KeyboardPathsTest &t) { return clicked(t.window.get(), "openPrivacy"); }},
        {"the question before replacing the playlist", true,
         [&](KeyboardPathsTest &t) {
             // The request runs asynchronously and asks its question once the catalog is in place;
             // the wait below lasts until the question is shown.
             replacing.emplace(PlaylistImportRequest::openFile(t.library.get(), QUrl::fromLocalFile(other),
                                                               QPointer<QWidget>(t.window.get())));
             return testsupport::waitUntil([] { return PlaylistImportRequest::openQuestion() != nullptr; }, 5000);
         }},
        {"the confirmation of the removal", true,
         [&](KeyboardPathsTest &t) {
             t.press(QKeySequence(Qt::CTRL | Qt::Key_4));
             return clicked(t.tabs()->stack(CatalogTabs::Tab::Settings)->root(), "removePlaylist");
         }},
        {"an error alert", true,
         [](KeyboardPathsTest &t) {
             // Setting the message should bring up the alert; this step returns true at once, and
             // the wait below finds the dialog.
             t.library->setErrorMessage(QStringLiteral("Impossibile leggere la playlist."));
             return true;
         }},
    };
    for (const auto &dialog : dialogs) {
        SCOPED_TRACE(dialog.dialog);
        // The first two rounds run on the welcome screen; the catalog is imported in the third
        // round and is still there for the rounds after it.
        if (dialog.withCatalog && library->snapshot().channelCount == 0) {
            ASSERT_NO_FATAL_FAILURE(importCatalog());
        }
        ASSERT_NO_FATAL_FAILURE(openWindow());
        // Compared after the quit: none of the dialogs may change the library.
        const qint64 revision = library->revision();
        ASSERT_TRUE(dialog.open(*this));
        QWidget *shown = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] { return (shown = shownDialog()) != nullptr; }, 5000));
        // The key has to come from inside the dialog, so the test waits until the dialog is active
        // and holds the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
        ASSERT_TRUE(testsupport::waitUntil([&] { return focused() && focused()->window() == shown; }, 2000))
            << focusedName().toStdString();

        // Sent to the focused widget in the dialog, not to the window behind it.
        QTest::keyClick(focused(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !window->isVisible() && shownDialog() == nullptr; }, 2000));
        // Quitting during a question is "not now": nothing replaced, nothing removed.
        if (replacing) {
            // The quit answers the question; the request is run to its end before the library is
            // checked.
            testsupport::awaitTask(std::move(*replacing));
            replacing.reset();
        }
        EXPECT_FALSE(library->isBusy());
        EXPECT_EQ(library->revision(), revision);
        if (dialog.withCatalog) {
            EXPECT_EQ(library->snapshot().channelCount, 3);
        }
        // Clearing the message keeps the alert from coming back in the next round.
        library->setErrorMessage(std::nullopt);
        window.reset();
        // The window destroyed just above is fully gone before the next round opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(KeyboardPathsTest, InACategoryOf110EntriesTheKeyboardAloneReachesTheLastEntry)
{
    // 110 entries, all in one category, Tutti, named with three zero-padded digits: 7 gives Voce
    // 007, and 110 gives Voce 110.
    QByteArray text = "#EXTM3U\n";
    for (int n = 1; n <= 110; ++n)
        text += QStringLiteral("#EXTINF:-1 group-title=\"Tutti\",Voce %1\nhttp://example.com/%1.ts\n")
                    .arg(n, 3, 10, QLatin1Char('0'))
                    .toUtf8();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.m3u"));
    ASSERT_TRUE(testsupport::writeFile(path, text));
    // No catalog was imported before, so this list alone makes up the catalog.
    testsupport::awaitTask(library->importFile(QUrl::fromLocalFile(path)));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // Waits up to 5000 ms, since rows further down arrive only after their page has loaded.
    const auto focusedIs = [](const QString &name) {
        return testsupport::waitUntil([&] { return focused() && focused()->accessibleName() == name; }, 5000);
    };

    const struct
    {
        const char *way;
        std::function<void()> walk;
    } ways[] = {
        {"End", [] { QTest::keyClick(focused(), Qt::Key_End); }},
        {"Down, row after row",
         [&] {
             // At most 109 presses, from row 1 to row 110; the loop ends early if the focus is
             // lost, or if the focused name stays the same for 5000 ms.
             for (int row = 1; row < 110 && focused(); ++row) {
                 const QString before = focused()->accessibleName();
                 QTest::keyClick(focused(), Qt::Key_Down);
                 // A key that asked for the next page moves on once it has come.
                 if (!testsupport::waitUntil([&] { return focused() && focused()->accessibleName() != before; }, 5000))
                     break;
             }
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // From the catalog's cards into the category, by Return; the first row takes the keyboard.
        QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
        auto *grid = find<QListView>("categoryGrid");
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(focusedIs(QStringLiteral("Voce 001"))) << focusedName().toStdString();

        way.walk();
        EXPECT_TRUE(focusedIs(QStringLiteral("Voce 110"))) << focused()->accessibleName().toStdString();
        EXPECT_TRUE(focused()->isVisible());
        // Back to the cards, so the next way starts again from the category's first row.
        QTest::keyClick(focused(), Qt::Key_Left, Qt::AltModifier);
    }
}

TEST_F(KeyboardPathsTest, TheArrowsWalkTheTabBarAndKeepTheKeyboardOnIt)
{
    openCatalog();
    // Each press starts from where the one before it left the focus and the tab, so the order of
    // the rows matters.
    const struct
    {
        const char *language;
        Qt::Key key;
        CatalogTabs::Tab tab;
        const char *focus;
    } presses[] = {
        {"it", Qt::Key_Right, CatalogTabs::Tab::Search, "tab.search"},
        {"it", Qt::Key_Right, CatalogTabs::Tab::Favorites, "tab.favorites"},
        {"it", Qt::Key_Left, CatalogTabs::Tab::Search, "tab.search"},
        {"it", Qt::Key_Left, CatalogTabs::Tab::Catalog, "tab.catalog"},
        {"it", Qt::Key_Left, CatalogTabs::Tab::Catalog, "tab.catalog"}, // the first tab is the end
        // Mirrored, the tab to the left is the next one.
        {"ar", Qt::Key_Left, CatalogTabs::Tab::Search, "tab.search"},
        {"ar", Qt::Key_Right, CatalogTabs::Tab::Catalog, "tab.catalog"},
    };
    // The walk starts on the first tab.
    find("tab.catalog")->setFocus(Qt::TabFocusReason);
    for (const auto &press : presses) {
        SCOPED_TRACE(std::string(press.language) + " " + press.focus);
        // The language changes only when a row asks for a different one; processing events lets
        // the mirrored layout take effect before the key is pressed.
        if (AppLanguage::shared().selection() != QLatin1String(press.language)) {
            AppLanguage::shared().setSelection(QString::fromLatin1(press.language));
            QCoreApplication::processEvents();
        }
        QTest::keyClick(focused(), press.key);
        EXPECT_EQ(tabs()->currentTab(), press.tab);
        EXPECT_EQ(focusedName(), QString::fromLatin1(press.focus));
    }
    // Chosen from the bar, the search tab waits for Tab or typing there; Ctrl+2 still goes to its field.
    press(QKeySequence(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(focusedName(), QStringLiteral("catalogSearch"));
}

TEST_F(KeyboardPathsTest, DownFromASearchFieldEntersTheRowsFound)
{
    openCatalog();
    const struct
    {
        const char *screen;
        std::function<void(KeyboardPathsTest &)> reach;
        const char *field;
        const char *typed;
        const char *first;
    } screens[] = {
        {"the search tab", [](KeyboardPathsTest &t) { t.press(QKeySequence(Qt::CTRL | Qt::Key_2)); }, "catalogSearch",
         "news", "Rai News"},
        {"a category",
         [](KeyboardPathsTest &t) {
             t.press(QKeySequence(Qt::CTRL | Qt::Key_1));
             auto *grid = t.find<QListView>("categoryGrid");
             grid->setFocus(Qt::TabFocusReason);
             QTest::keyClick(grid, Qt::Key_Return);
             // Find on the category page moves the focus into the page's search field.
             t.press(QKeySequence::Find);
         },
         "categorySearch", "tg", "Tg24"},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.screen);
        screen.reach(*this);
        ASSERT_EQ(focusedName(), QString::fromLatin1(screen.field));
        // Nothing found yet: Down leaves the keyboard in the field.
        QTest::keyClicks(focused(), QStringLiteral("zzz"));
        // Waiting for the debounce interval plus 50 ms lets the search for zzz run and find
        // nothing.
        QTest::qWait(int(ChannelResultsView::kSearchDebounce.count()) + 50);
        QTest::keyClick(focused(), Qt::Key_Down);
        EXPECT_EQ(focusedName(), QString::fromLatin1(screen.field));

        // The failed text is removed before typing the text that finds the channel.
        find<QLineEdit>(screen.field)->clear();
        QTest::keyClicks(focused(), QString::fromLatin1(screen.typed));
        QTest::keyClick(focused(), Qt::Key_Down);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return focused() && focused()->accessibleName() == QString::fromLatin1(screen.first); }, 5000))
            << focusedName().toStdString();
        // The focus lands on the first row's play widget.
        EXPECT_TRUE(focused()->objectName().startsWith(QStringLiteral("play_")));
    }
}

TEST_F(KeyboardPathsTest, ShiftTabIntoTheKindPickerLandsOnTheChosenKind)
{
    // A second import replaces the first catalog with one holding live, movie and series entries,
    // judged by the URL paths, so the picker has every segment.
    ASSERT_NO_FATAL_FAILURE(importCatalog());
    // Every kind in the catalog, so the picker offers all three.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kinds.m3u"));
    ASSERT_TRUE(testsupport::writeFile(path,
                                       "#EXTM3U\n"
                                       "#EXTINF:-1 group-title=\"Notizie\",Rai News\nhttp://example.com/1.ts\n"
                                       "#EXTINF:-1 group-title=\"Azione\",Film\nhttp://example.com/movie/2.mp4\n"
                                       "#EXTINF:-1 group-title=\"Drammi\",Serie\n"
                                       "http://example.com/series/3.mkv\n"));
    testsupport::awaitTask(library->importFile(QUrl::fromLocalFile(path)));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    for (const char *kind : {"mediaKindPicker_live", "mediaKindPicker_movie"}) {
        SCOPED_TRACE(kind);
        // Choosing a segment by click; Shift+Tab from the grid should land on that segment rather
        // than on the picker's first one.
        find<QAbstractButton>(kind)->click();
        auto *grid = find<QListView>("categoryGrid");
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Backtab);
        EXPECT_EQ(focusedName(), QString::fromLatin1(kind));
        // Tab from there leaves the picker, and comes back onto the same segment.
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), grid);
    }
}

TEST_F(KeyboardPathsTest, ACategoryPageWhoseCategoryIsGoneGoesBackToTheCatalogCards)
{
    openCatalog();
    const struct
    {
        const char *playlist;
        bool stays;
    } imports[] = {
        {"#EXTM3U\n#EXTINF:-1 group-title=\"Sport\",Eurosport 2\nhttp://example.com/4.ts\n", true},
        {"#EXTM3U\n#EXTINF:-1 group-title=\"Cinema\",Altro\nhttp://example.com/5.ts\n", false},
    };
    QTemporaryDir folder;
    NavigationStack *stack = tabs()->stack(CatalogTabs::Tab::Catalog);
    for (const auto &import : imports) {
        SCOPED_TRACE(import.stays ? "kept" : "gone");
        auto *catalog = qobject_cast<CatalogView *>(stack->root());
        // Sport is looked up by title in the current snapshot, since each import builds a new list
        // of categories.
        const QList<ChannelCategory> categories = library->snapshot().categories;
        const auto sport = std::find_if(categories.cbegin(), categories.cend(),
                                        [](const ChannelCategory &c) { return c.title == QStringLiteral("Sport"); });
        ASSERT_NE(sport, categories.cend());
        Q_EMIT catalog->categorySelected(*sport);
        ASSERT_EQ(stack->depth(), 2);

        const QString path = folder.filePath(QStringLiteral("next.m3u"));
        ASSERT_TRUE(testsupport::writeFile(path, import.playlist));
        testsupport::awaitTask(library->importFile(QUrl::fromLocalFile(path)));
        // Lets the catalog stack react to the new snapshot before its depth is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(stack->depth(), import.stays ? 2 : 1);
        if (import.stays) {
            auto *page = qobject_cast<CategoryView *>(stack->top());
            ASSERT_TRUE(page);
            // The page lists the category as the new catalog has it.
            auto *list = page->findChild<ChannelResultsView *>();
            ASSERT_TRUE(list);
            // The page that stays shows the new catalog's single Sport channel instead of the old
            // one.
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return list->channels().size() == 1 && list->channels().first().name == "Eurosport 2"; }));
            // The next round opens Sport again from the cards.
            stack->popToRoot();
        }
    }
}
