// The import panel on a real catalog store and the loopback server: the load button's enabling,
// success detected by a changed revision (the draft cleared, the address concealed again) and
// failures keeping both, the file dialog and its results, the reveal toggle, the busy state and
// the panel in other languages.
#include "Screens/Welcome/PlaylistImportView.h"

#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/TextBinding.h"
#include "Look/Theme.h"
#include "Screens/Welcome/PlaylistImportRequest.h"
#include "Screens/Welcome/PlaylistURLInput.h"
#include "Screens/Welcome/PlaylistURLTextField.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

// Both messages are compared word for word, since the fixture runs the interface in Italian.
const QString kCannotOpen = QStringLiteral("Impossibile aprire il file selezionato.");
const QString kImportFailure = QStringLiteral("La playlist non è stata importata. Controlla che sia un file M3U "
                                              "valido e che ci sia spazio libero. Il catalogo precedente è stato "
                                              "conservato.");

// Icons are compared as 22-pixel images, because two QIcon objects cannot be compared for equality
// directly.
QImage symbolImage(const QIcon &icon)
{
    return icon.pixmap(22).toImage();
}

class PlaylistImportViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The theme is applied first, so the symbols and focus frames in these tests are drawn as
        // they are in the application.
        Theme::apply(*qApp);
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        // The language test later changes the selection and waits for the panel's texts to change,
        // so the interface must keep up with each new selection.
        InterfaceLanguage::follow(AppLanguage::shared());
        ASSERT_TRUE(root.isValid());
        // The routes give a 3-entry playlist, a 404, a text that is not a playlist, and a playlist
        // whose headers are held for 700 ms so the busy state can be seen.
        server.route("/list.m3u", HttpResponse::text(testsupport::numberedPlaylist("Alpha", 3), "audio/x-mpegurl"));
        server.route("/missing.m3u", HttpResponse::withStatus(404));
        server.route("/not-a-playlist.m3u", HttpResponse::text("hello, this is not a playlist\n"));
        HttpResponse slow = HttpResponse::text(testsupport::numberedPlaylist("Slow", 2), "audio/x-mpegurl");
        slow.headerDelay = 700ms;
        server.route("/slow.m3u", slow);

        library = std::make_unique<LibraryModel>(root.path());
        awaitTask(library->start());
        window.resize(440, 560);
        // The panel edits the shared draft binding, so setting the draft here fills the field, and
        // typing into the field updates the draft.
        panel = new PlaylistImportView(*library, draft, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        layout->addStretch(1);
        window.show();
        window.activateWindow();
        // Key clicks and focus moves only reach the panel once its window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        importButton = control<QPushButton>("importPlaylistFile");
        loadButton = control<QPushButton>("loadPlaylistURL");
        toggle = control<QToolButton>("togglePlaylistURLVisibility");
        field = control<PlaylistURLTextField>("playlistURL");
        pasteButton = control<QToolButton>("pastePlaylistURL");
        input = panel->findChild<PlaylistURLInput *>();
        ASSERT_NE(input, nullptr);
    }

    void TearDown() override
    {
        // A load still running would outlive the store it writes to.
        ASSERT_TRUE(waitUntil([this] { return !library->isBusy(); }, 10'000));
        // The next test starts in Italian even when a test changed the language and stopped early.
        AppLanguage::shared().setSelection(QStringLiteral("it"));
    }

    template<typename T> T *control(const char *name)
    {
        // Controls are found by object name. A missing one records a failure that names it, and
        // null is returned.
        T *found = panel->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString address(const char *path) const { return server.url(QString::fromLatin1(path)).toString(); }

    QString writeFile(const QString &name, const QByteArray &contents) const
    {
        const QString path = root.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, contents));
        return path;
    }

    // Waits until the catalog has answered the request the panel made: a new revision or a message.
    bool answered(qint64 revisionBefore)
    {
        // Idle is required as well, because a message left over from before would otherwise
        // satisfy the wait at once. For this reason each case clears the message before it acts.
        return waitUntil(
            [&] { return !library->isBusy() && (library->revision() != revisionBefore || library->errorMessage()); },
            10'000);
    }

    QTemporaryDir root;
    testsupport::TestHttpServer server;
    std::unique_ptr<LibraryModel> library;
    TextBinding draft;
    QWidget window;
    PlaylistImportView *panel = nullptr;
    QPushButton *importButton = nullptr;
    QPushButton *loadButton = nullptr;
    QToolButton *toggle = nullptr;
    PlaylistURLTextField *field = nullptr;
    QToolButton *pasteButton = nullptr;
    PlaylistURLInput *input = nullptr;
};

} // namespace

TEST_F(PlaylistImportViewTest, TheLoadButtonNeedsANonBlankDraftAndAnIdleCatalog)
{
    const struct
    {
        const char *name;
        QString draft;
        bool enabled;
    } cases[] = {
        {"empty", QString(), false},
        {"spaces", QStringLiteral("   "), false},
        {"tabs and line breaks", QStringLiteral("\t\n \r\n"), false},
        {"an address with white space around it", QStringLiteral("  http://example.com/list.m3u \n"), true},
        {"any other text", QStringLiteral("x"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        draft.setText(c.draft);
        EXPECT_EQ(loadButton->isEnabled(), c.enabled);
    }

    // Typed by the user, the draft enables the button as well.
    draft.setText(QString());
    field->setFocus(Qt::TabFocusReason);
    // Typing into the field updates the draft through the binding, just as setting the draft
    // updates the field.
    QTest::keyClicks(field, address("/slow.m3u"));
    EXPECT_EQ(draft.text(), address("/slow.m3u"));
    EXPECT_TRUE(loadButton->isEnabled());

    // While the catalog is busy everything that starts catalog work waits; the toggle does not.
    const qint64 revision = library->revision();
    // The slow route keeps the catalog busy for about 700 ms, long enough for the checks that
    // follow.
    QTest::mouseClick(loadButton, Qt::LeftButton);
    // Busy is checked at once after the click, so the load must start on the click itself.
    ASSERT_TRUE(library->isBusy());
    EXPECT_FALSE(loadButton->isEnabled());
    EXPECT_FALSE(importButton->isEnabled());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(pasteButton->isEnabled());
    EXPECT_TRUE(toggle->isEnabled());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The toggle still works while the catalog is busy.
    EXPECT_TRUE(panel->isURLRevealed());

    ASSERT_TRUE(answered(revision));
    EXPECT_EQ(library->revision(), revision + 1);
    EXPECT_TRUE(importButton->isEnabled());
    EXPECT_TRUE(field->isEnabled());
    // The load succeeded, which cleared the draft, and a blank draft leaves the button disabled.
    EXPECT_FALSE(loadButton->isEnabled()) << "the draft was cleared";
}

TEST_F(PlaylistImportViewTest, OnlyALoadThatChangesTheCatalogClearsTheDraftAndConcealsTheAddress)
{
    // Once a playlist is in, loading another address asks first; the answer here is to go ahead.
    const struct
    {
        const char *name;
        QString draft;
        bool succeeds;
        bool asks;
    } cases[] = {
        {"a playlist, white space around its address", "  " + address("/list.m3u") + "\n", true, false},
        {"an HTTP error", address("/missing.m3u"), false, true},
        {"a file that is not a playlist", address("/not-a-playlist.m3u"), false, true},
        {"not an address", QStringLiteral("la mia playlist"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        library->setErrorMessage(std::nullopt);
        draft.setText(c.draft);
        // The address is revealed before each load, so concealing it again after a success can be
        // observed.
        if (!panel->isURLRevealed())
            QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_FALSE(field->isConcealed());
        const qint64 revision = library->revision();

        QTest::mouseClick(loadButton, Qt::LeftButton);
        if (c.asks) {
            ASSERT_TRUE(waitUntil([] { return PlaylistImportRequest::openQuestion() != nullptr; }));
            PlaylistImportRequest::openQuestion()
                ->findChild<QPushButton *>(QString::fromLatin1(PlaylistImportRequest::kReplaceButtonName))
                ->click();
        }
        ASSERT_TRUE(answered(revision));

        EXPECT_EQ(library->revision() != revision, c.succeeds);
        EXPECT_EQ(!library->errorMessage(), c.succeeds);
        EXPECT_EQ(draft.text(), c.succeeds ? QString() : c.draft);
        EXPECT_EQ(field->text(), draft.text());
        // A success conceals the address again. A failure leaves it revealed, with the draft kept
        // for correcting.
        EXPECT_EQ(panel->isURLRevealed(), !c.succeeds);
        EXPECT_EQ(field->isConcealed(), c.succeeds);
    }
    // No failed case replaced the first playlist: its 3 channels and its address remain.
    EXPECT_EQ(library->snapshot().channelCount, 3);
    EXPECT_EQ(library->sourceURL(), testsupport::webURL(server.url(QStringLiteral("/list.m3u"))));
}

TEST_F(PlaylistImportViewTest, ReturnInTheFieldStartsNoLoad)
{
    draft.setText(address("/list.m3u"));
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    // A load would have made the catalog busy at once.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(library->isBusy());
    // No request reached the server, which confirms that Return did not start a load.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(draft.text(), address("/list.m3u"));
}

TEST_F(PlaylistImportViewTest, TheFileButtonOpensTheDesktopsFileDialogAndImportsThePickedFile)
{
    // Any type: the reader, not the dialog, decides what is a playlist.
    const QString picked = writeFile(QStringLiteral("saved list.txt"), testsupport::numberedPlaylist("Picked", 4));
    draft.setText(address("/list.m3u"));
    // The address is revealed, so the import's concealing it again can be checked.
    QTest::mouseClick(toggle, Qt::LeftButton);

    QTest::mouseClick(importButton, Qt::LeftButton);
    // The dialog is looked up by its object name among the window's children.
    auto *dialog = window.findChild<QFileDialog *>(QString::fromLatin1(PlaylistImportView::kFileDialogName));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(panel->fileDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible()) << "opened without blocking the test";
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->windowTitle(), "Importa file M3U / M3U8");
    // Playlists first, every file second, in Qt's own dialog as in the desktop's.
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"M3U / M3U8 (*.m3u *.m3u8 *.M3U *.M3U8)", "Tutti i file (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), dialog->nameFilters().first());
    // A second click while the dialog is open does not create another dialog.
    QTest::mouseClick(importButton, Qt::LeftButton);
    EXPECT_EQ(window.findChildren<QFileDialog *>().size(), 1);

    const qint64 revision = library->revision();
    dialog->setDirectory(root.path());
    dialog->selectFile(picked);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
    // The dialog must be exposed on screen before the click on its Open button can land.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    ASSERT_TRUE(answered(revision));

    EXPECT_EQ(library->revision(), revision + 1);
    EXPECT_EQ(library->snapshot().channelCount, 4);
    EXPECT_FALSE(library->sourceURL());
    EXPECT_EQ(draft.text(), QString());
    EXPECT_TRUE(field->isConcealed());
    // The panel's pointer to the dialog is polled for up to 2 s, as it clears some time after the
    // import rather than at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return panel->fileDialog() == nullptr; }, 2000));
}

TEST_F(PlaylistImportViewTest, APickIsReportedIgnoredOrImportedByItsFirstFile)
{
    const QString first = writeFile(QStringLiteral("first.m3u"), testsupport::numberedPlaylist("First", 2));
    const QString second = writeFile(QStringLiteral("second.m3u"), testsupport::numberedPlaylist("Second", 5));
    const QString notAPlaylist = writeFile(QStringLiteral("notes.txt"), "shopping list\n");
    const QString draftText = QStringLiteral("http://example.com/typed.m3u");
    using Result = PlaylistImportView::FileImportResult;
    const struct
    {
        const char *name;
        Result result;
        std::optional<QString> message;
        bool imported;
    } cases[] = {
        {"the dialog failed", Result::failure(), kCannotOpen, false},
        {"nothing picked", Result::success({}), std::nullopt, false},
        {"not a playlist", Result::success({QUrl::fromLocalFile(notAPlaylist)}), kImportFailure, false},
        {"two files", Result::success({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}), std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        library->setErrorMessage(std::nullopt);
        draft.setText(draftText);
        if (!panel->isURLRevealed())
            QTest::mouseClick(toggle, Qt::LeftButton);
        const qint64 revision = library->revision();

        // The result is handed to the panel directly, so each outcome is exercised without opening
        // a dialog.
        panel->handleFileImport(c.result);
        // The test waits for idle rather than for an answer, because the "nothing picked" case
        // gives neither a new revision nor a message.
        ASSERT_TRUE(waitUntil([&] { return !library->isBusy(); }, 10'000));

        EXPECT_EQ(library->errorMessage(), c.message);
        EXPECT_EQ(library->revision(), c.imported ? revision + 1 : revision);
        EXPECT_EQ(draft.text(), c.imported ? QString() : draftText);
        EXPECT_EQ(panel->isURLRevealed(), !c.imported);
    }
    // The 2 channels are those of first.m3u; the 5 of second.m3u were never loaded.
    EXPECT_EQ(library->snapshot().channelCount, 2) << "only the first file is imported";
}

TEST_F(PlaylistImportViewTest, TheDialogsPickIsAFailureUnlessItsFirstFileCanBeRead)
{
    const QString readable = writeFile(QStringLiteral("list.m3u"), testsupport::numberedPlaylist("Readable", 1));
    using Result = PlaylistImportView::FileImportResult;
    const struct
    {
        const char *name;
        QList<QUrl> picked;
        bool failed;
        qsizetype files;
    } cases[] = {
        {"a readable file", {QUrl::fromLocalFile(readable)}, false, 1},
        {"nothing", {}, false, 0},
        {"a remote address", {QUrl(QStringLiteral("sftp://example.com/list.m3u"))}, true, 0},
        {"a file gone since", {QUrl::fromLocalFile(root.filePath(QStringLiteral("gone.m3u")))}, true, 0},
        {"a folder", {QUrl::fromLocalFile(root.path())}, true, 0},
        {"a readable file first", {QUrl::fromLocalFile(readable), QUrl(QStringLiteral("sftp://x/y"))}, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = PlaylistImportView::fileImportResult(c.picked);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.urls.size(), c.files);
    }
}

TEST_F(PlaylistImportViewTest, TheToggleShowsAndHidesTheAddressWithItsSymbolAndLabel)
{
    draft.setText(address("/list.m3u"));
    const struct
    {
        bool revealed;
        const char *symbol;
        const char *label;
    } states[] = {
        {false, "eye", "Mostra indirizzo"},
        {true, "eye.slash", "Nascondi indirizzo"},
        {false, "eye", "Mostra indirizzo"},
    };
    // The first state is checked as the panel starts, concealed, without pressing the toggle.
    bool first = true;
    for (const auto &state : states) {
        SCOPED_TRACE(state.label);
        if (!first) {
            // Pressed by keyboard, as assistive technology and keyboard users do.
            toggle->setFocus(Qt::TabFocusReason);
            // Space activates the focused tool button.
            QTest::keyClick(toggle, Qt::Key_Space);
        }
        first = false;
        EXPECT_EQ(panel->isURLRevealed(), state.revealed);
        EXPECT_EQ(field->isConcealed(), !state.revealed);
        EXPECT_EQ(toggle->accessibleName(), QString::fromUtf8(state.label));
        EXPECT_EQ(symbolImage(toggle->icon()),
                  symbolImage(Symbols::icon(QString::fromLatin1(state.symbol), Theme::mint())));
        // Revealing or concealing changes only how the address is shown, never the text itself.
        EXPECT_EQ(field->text(), address("/list.m3u"));
    }
    // If the two symbols drew alike, the icon comparisons above would prove nothing.
    EXPECT_NE(symbolImage(Symbols::icon(QStringLiteral("eye"), Theme::mint())),
              symbolImage(Symbols::icon(QStringLiteral("eye.slash"), Theme::mint())));
}

TEST_F(PlaylistImportViewTest, ThePanelFollowsTheLanguageAndMirrorsInRightToLeftExceptTheField)
{
    AppLanguage::shared().setSelection(QStringLiteral("en"));
    // The new texts are polled for up to 2 s rather than checked at once after the selection
    // changes.
    ASSERT_TRUE(waitUntil([this] { return loadButton->text() == "Load from URL"; }, 2000));
    EXPECT_EQ(toggle->accessibleName(), "Show address");
    EXPECT_EQ(field->placeholderText(), "Playlist URL");
    EXPECT_EQ(field->accessibleName(), "Playlist URL");
    EXPECT_EQ(pasteButton->accessibleName(), "Paste URL");
    const auto titles = panel->findChildren<QLabel *>();
    EXPECT_TRUE(
        std::any_of(titles.begin(), titles.end(), [](QLabel *label) { return label->text() == "From a file"; }));

    // Gives the x position of a widget's left edge in its window's coordinates.
    const auto left = [](QWidget *widget) { return widget->mapTo(widget->window(), QPoint(0, 0)).x(); };
    AppLanguage::shared().setSelection(QStringLiteral("ar"));
    ASSERT_TRUE(waitUntil([this] { return panel->isRightToLeft(); }, 2000));
    // Pending events are processed so the mirrored layout has settled before any positions are
    // measured.
    QApplication::processEvents();
    // The Arabic text is expected to be whatever L10n gives for the Italian source text, rather
    // than a literal in the test.
    EXPECT_EQ(loadButton->text(), L10n::tr(QStringLiteral("Carica da URL")));
    EXPECT_NE(loadButton->text(), "Load from URL");
    EXPECT_LT(left(toggle), left(field)) << "the toggle leads the row in right-to-left";
    EXPECT_LT(left(pasteButton), left(field)) << "so does the paste button";
    // The field alone stays left-to-right and left-aligned, so an address reads as written even in
    // an Arabic layout.
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    AppLanguage::shared().setSelection(QStringLiteral("it"));
    ASSERT_TRUE(waitUntil([this] { return !panel->isRightToLeft(); }, 2000));
    QApplication::processEvents();
    // Back in Italian, the row is no longer mirrored, so the toggle and the paste button sit to
    // the right of the field.
    EXPECT_GT(left(toggle), left(field));
    EXPECT_GT(left(pasteButton), left(field));
}

TEST_F(PlaylistImportViewTest, TabReachesEveryControlInReadingOrderEachWithAName)
{
    draft.setText(address("/list.m3u"));
    importButton->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Five presses of Tab, one for each of the panel's five controls, starting from the import
    // button.
    for (int step = 0; step < 5; ++step) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(accessible, nullptr);
        // Each control reached must expose a non-empty accessible name.
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << focused->objectName().toStdString();
        visited << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(visited,
              (QStringList{"importPlaylistFile", "playlistURL", "pastePlaylistURL", "togglePlaylistURLVisibility",
                           "loadPlaylistURL"}));
}

TEST_F(PlaylistImportViewTest, AFocusedButtonDrawsItsRoundedRingAndNothingInsideIt)
{
    draft.setText(address("/list.m3u"));
    ASSERT_TRUE(loadButton->isEnabled());
    // Reached with Tab and Shift+Tab, as the style draws its focus frame only for a keyboard's move.
    const struct
    {
        QPushButton *button;
        QWidget *from;
        Qt::Key key;
    } cases[] = {{importButton, field, Qt::Key_Backtab}, {loadButton, toggle, Qt::Key_Tab}};
    for (const auto &c : cases) {
        QPushButton *button = c.button;
        SCOPED_TRACE(button->objectName().toStdString());
        // Focus is first put on the neighbour in a way that is not a keyboard move, so the plain
        // image shows the button without focus.
        c.from->setFocus(Qt::OtherFocusReason);
        const QImage plain = button->grab().toImage();
        QTest::keyClick(c.from, c.key);
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = button->grab().toImage();
        ASSERT_EQ(plain.size(), focused.size());
        EXPECT_NE(plain, focused) << "the focus shows";

        // The ring runs along the rounded edge; away from the edge and the rounded corners the
        // focused button is drawn exactly as the plain one.
        constexpr int kRing = 4;
        constexpr int kCorner = 14;
        int changedInside = 0;
        for (int y = kRing; y < plain.height() - kRing; ++y) {
            for (int x = kRing; x < plain.width() - kRing; ++x) {
                const bool nearCorner =
                    (x < kCorner || x >= plain.width() - kCorner) && (y < kCorner || y >= plain.height() - kCorner);
                if (!nearCorner && plain.pixel(x, y) != focused.pixel(x, y))
                    ++changedInside;
            }
        }
        // Any pixel that differs inside this area would mean the focus changed the button's face,
        // not just its ring.
        EXPECT_EQ(changedInside, 0);
    }
}
