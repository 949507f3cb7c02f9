// The window's root: welcome screen or tabs on the entry count alone, the start-up panel only while
// an empty catalog is busy, one alert for every error message, a refresh check on each activation.
#include "Screens/Shell/RootView.h"

#include "App/InterfaceLanguage.h"
#include "Core/LibraryDatabase.h"
#include "Core/StoreRecovery.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Platform/Interface/ScenePhase.h"
#include "Platform/Web/WebURL.h"
#include "Screens/Shell/CatalogTabs.h"
#include "Screens/Shell/LibraryActivityBar.h"
#include "Screens/Welcome/PlaylistImportRequest.h"
#include "support/AwaitTask.h"
#include "support/PermissionChecks.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/UnusableStores.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

namespace {

QByteArray playlist(int count)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < count; ++i)
        text +=
            QStringLiteral("#EXTINF:-1 group-title=\"News\",Channel %1\nhttp://example.com/%1.ts\n").arg(i).toUtf8();
    return text;
}

class RootViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_library = std::make_unique<LibraryModel>(m_data.path());
        // Italian is selected because the tests below compare against Italian strings.
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::apply(AppLanguage::shared());
    }
    void TearDown() override
    {
        // The root is destroyed first. Then the scene-phase override is cleared and the language
        // is put back, so no test inherits another test's phase or language.
        m_root.reset();
        platform::ScenePhase::shared().setPhaseForTesting(std::nullopt);
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::apply(AppLanguage::shared());
    }

    RootView &root()
    {
        // The root is built on first use only. This lets a test start the library or import before
        // the window exists, and every later call returns the same instance.
        if (!m_root) {
            m_root = std::make_unique<RootView>(*m_library);
            m_root->resize(900, 700);
            m_root->show();
        }
        return *m_root;
    }

    // The same list.m3u is overwritten and imported each time. The count check shows that an
    // import replaces the catalog rather than adding to it.
    void importEntries(int count)
    {
        const QString path = m_data.filePath(QStringLiteral("list.m3u"));
        ASSERT_TRUE(testsupport::writeFile(path, playlist(count)));
        awaitTask(m_library->importFile(QUrl::fromLocalFile(path)));
        ASSERT_EQ(m_library->snapshot().channelCount, count);
    }

    // A refresh from `server` whose body stops at `percent` % until the hold is released, once the
    // model shows it standing there.
    struct HeldRefresh
    {
        // Shared by the test and the server's response, so the test can release the stalled body.
        std::shared_ptr<testsupport::HttpHold> hold;
        QCoro::Task<void> running;
        QByteArray body;
    };
    HeldRefresh heldRefresh(TestHttpServer &server, int percent)
    {
        // stallAfter is a byte offset found with integer division. A body of 100,000 bytes at 50 %
        // stalls after 50,000 bytes.
        HeldRefresh refresh{std::make_shared<testsupport::HttpHold>(), QCoro::Task<void>(), playlist(5'000)};
        auto held = HttpResponse::text(refresh.body, "audio/x-mpegurl");
        held.stallAfter = refresh.body.size() * percent / 100;
        held.hold = refresh.hold;
        server.route("/held.m3u", held);
        // The task is stored, not awaited. The caller must await it and release the hold itself.
        refresh.running = m_library->refresh(server.url("/held.m3u").toString());
        // The wait lasts until the server sits at the hold and the model's completed count equals
        // the stall offset, so the progress checks that follow read a value that no longer moves.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return refresh.hold->isReached() && m_library->progress().completed == *held.stallAfter; }, 10'000));
        return refresh;
    }

    QTemporaryDir m_data;
    std::unique_ptr<LibraryModel> m_library;
    std::unique_ptr<RootView> m_root;
};

} // namespace

TEST_F(RootViewTest, AFreshInstallShowsTheWelcomeScreenAndAnImportSwitchesToTheCatalogTab)
{
    // The library starts before the root exists, so the root first meets an empty, loaded catalog.
    awaitTask(m_library->start());
    EXPECT_NE(root().welcomeScreen(), nullptr);
    EXPECT_EQ(root().catalogTabs(), nullptr);

    // The same root switches from the welcome screen to the tabs on the import alone.
    importEntries(1);
    CatalogTabs *tabs = root().catalogTabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(root().welcomeScreen(), nullptr);
    EXPECT_EQ(tabs->currentTab(), CatalogTabs::Tab::Catalog);
    const struct
    {
        const char *identifier;
        const char *title;
    } expected[] = {{"tab.catalog", "Catalogo"},
                    {"tab.search", "Cerca"},
                    {"tab.favorites", "Preferiti"},
                    {"tab.settings", "Impostazioni"}};
    for (const auto &tab : expected) {
        // Each tab button is found by its object name and must carry the Italian title as its
        // accessible name.
        auto *button = tabs->findChild<QToolButton *>(QString::fromLatin1(tab.identifier));
        ASSERT_NE(button, nullptr) << tab.identifier;
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(tab.title));
    }

    // A tab switch, then a removal and a new import: the tab view is made anew, on its first tab.
    tabs->findChild<QToolButton *>(QStringLiteral("tab.settings"))->click();
    EXPECT_EQ(tabs->currentTab(), CatalogTabs::Tab::Settings);
    // Removing the playlist returns the welcome screen. The next import yields tabs on Catalog
    // even though Settings was the tab on show before.
    awaitTask(m_library->removePlaylist());
    EXPECT_NE(root().welcomeScreen(), nullptr);
    importEntries(2);
    ASSERT_NE(root().catalogTabs(), nullptr);
    EXPECT_EQ(root().catalogTabs()->currentTab(), CatalogTabs::Tab::Catalog);
}

TEST_F(RootViewTest, TheStartupPanelCoversOnlyAnEmptyCatalogWhileItIsBusy)
{
    TestHttpServer server;
    server.route("/list.m3u", [](const testsupport::RecordedRequest &) {
        auto response = HttpResponse::text(playlist(3), "audio/x-mpegurl");
        // The 400 ms delay before the headers keeps the library busy long enough to inspect the
        // panel.
        response.headerDelay = 400ms;
        return response;
    });
    awaitTask(m_library->start());
    QWidget *panel = root().startupOverlay();
    EXPECT_FALSE(panel->isVisible());

    auto running = m_library->refresh(server.url("/list.m3u").toString());
    // The model is already busy when refresh returns, before anything is awaited.
    ASSERT_TRUE(m_library->isBusy());
    EXPECT_TRUE(panel->isVisible());
    // The panel covers the root's whole rectangle.
    EXPECT_EQ(panel->geometry(), root().rect());
    awaitTask(std::move(running));
    EXPECT_FALSE(panel->isVisible());
    ASSERT_NE(root().catalogTabs(), nullptr);

    // With entries, a running refresh leaves the tabs uncovered.
    auto again = m_library->refresh(std::nullopt);
    ASSERT_TRUE(m_library->isBusy());
    EXPECT_FALSE(panel->isVisible());
    awaitTask(std::move(again));
}

TEST_F(RootViewTest, TheAlertShowsTheMessageAsPublishedAndOkClearsIt)
{
    // The root exists before the message is set, so the alert must follow a change rather than
    // only the state found at construction.
    root();
    const QString message = QStringLiteral("Messaggio già tradotto, mostrato così com’è.");
    m_library->setErrorMessage(message);
    QMessageBox *alert = root().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    // The title heads the alert itself, not only its window's title bar.
    EXPECT_EQ(alert->text(), QStringLiteral("Attenzione"));
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Attenzione"));
    EXPECT_EQ(alert->informativeText(), message);
    auto *ok = alert->findChild<QAbstractButton *>(QStringLiteral("errorAlertOK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    // Another language retranslates the title and the button; the message stays as it was published.
    AppLanguage::shared().setSelection(QStringLiteral("en"));
    InterfaceLanguage::apply(AppLanguage::shared());
    EXPECT_EQ(alert->text(), QStringLiteral("Attention"));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(alert->informativeText(), message);

    ok->click();
    EXPECT_FALSE(m_library->errorMessage().has_value());
    // The alert goes away asynchronously; the wait allows up to 2 s.
    ASSERT_TRUE(testsupport::waitUntil([&] { return root().errorAlert() == nullptr; }, 2000));

    // A message cleared elsewhere takes the alert away; Escape clears the message too.
    m_library->setErrorMessage(message);
    ASSERT_NE(root().errorAlert(), nullptr);
    // Clearing the message from the model, without touching the alert, must also remove the alert.
    m_library->setErrorMessage(std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root().errorAlert() == nullptr; }, 2000));
    m_library->setErrorMessage(message);
    ASSERT_NE(root().errorAlert(), nullptr);
    // Escape pressed on the alert itself must clear the model's message.
    QTest::keyClick(root().errorAlert(), Qt::Key_Escape);
    EXPECT_FALSE(m_library->errorMessage().has_value());
}

TEST_F(RootViewTest, EachChangeToActiveAndOnlyThatAsksWhetherADueCatalogIsDownloadedAgain)
{
    // An address playlist imported 16 days ago whose server now fails: it stays due after every try.
    std::atomic<int> downloads = 0;
    TestHttpServer server;
    server.route("/list.m3u", [&downloads](const testsupport::RecordedRequest &) {
        ++downloads;
        return HttpResponse::withStatus(500);
    });
    const QString path = m_data.filePath(QStringLiteral("list.m3u"));
    ASSERT_TRUE(testsupport::writeFile(path, playlist(2)));
    // The playlist goes straight into the database with an import date 16 days back and the
    // server's address as its source. Because the server answers 500, no refresh ever succeeds, so
    // each check tries a download.
    awaitTask(m_library->database()->importPlaylist(path, QDateTime::currentDateTime().addDays(-16),
                                                    WebURL::fromString(server.url("/list.m3u").toString())));
    auto &scene = platform::ScenePhase::shared();
    // The phase is already Active before the root is built, so building the root is not itself a
    // change to active.
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Active);
    root();
    awaitTask(m_library->start());
    // The start-up load's own check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return downloads.load() == 1 && !m_library->isBusy(); }, 5000));

    using Phase = platform::ScenePhase::Phase;
    // Each row holds a phase to set and the total downloads expected afterwards. Only a move into
    // Active from another phase adds one: Inactive→Active gives 2, then Inactive→Active gives 3.
    const struct
    {
        Phase phase;
        int downloads;
    } steps[] = {
        {Phase::Active, 1}, // no change, nothing asked
        {Phase::Inactive, 1}, {Phase::Background, 1}, {Phase::Active, 2}, {Phase::Inactive, 2}, {Phase::Active, 3},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(int(step.phase));
        scene.setPhaseForTesting(step.phase);
        // The wait lasts until the count is reached and the model is idle. The extra 50 ms then
        // lets a late second download show up in the next check.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return downloads.load() == step.downloads && !m_library->isBusy(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(downloads.load(), step.downloads);
    }
}

TEST_F(RootViewTest, ActivationAsksForARefreshCheckButNeverStartsASecondDownload)
{
    std::atomic<int> downloads = 0;
    TestHttpServer server;
    server.route("/list.m3u", [&downloads](const testsupport::RecordedRequest &) {
        ++downloads;
        auto response = HttpResponse::text(playlist(2), "audio/x-mpegurl");
        // The 300 ms delay before the headers keeps the first download running while the phase
        // flips.
        response.headerDelay = 300ms;
        return response;
    });
    awaitTask(m_library->start());
    root();
    auto &scene = platform::ScenePhase::shared();
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Active);

    auto running = m_library->refresh(server.url("/list.m3u").toString());
    ASSERT_TRUE(m_library->isBusy());
    // Background then Active is a change to active made while the refresh is still busy. The count
    // must stay at 1.
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Background);
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Active);
    awaitTask(std::move(running));
    // The 100 ms wait after the refresh ends lets any deferred second download reach the server
    // before counting.
    QTest::qWait(100);
    EXPECT_EQ(downloads.load(), 1);
}

TEST_F(RootViewTest, ARightToLeftLanguageMirrorsTheWindowAndRetranslatesTheTabs)
{
    importEntries(1);
    ASSERT_NE(root().catalogTabs(), nullptr);
    AppLanguage::shared().setSelection(QStringLiteral("ar"));
    InterfaceLanguage::apply(AppLanguage::shared());
    // Arabic mirrors the root's layout direction.
    EXPECT_EQ(root().layoutDirection(), Qt::RightToLeft);
    // The button is looked up once and read again after the switch to English, so the tabs are
    // retranslated in place rather than rebuilt.
    auto *catalog = root().catalogTabs()->findChild<QToolButton *>(QStringLiteral("tab.catalog"));
    // The Arabic title is checked only to differ from the Italian one and to be non-empty.
    EXPECT_NE(catalog->text(), QStringLiteral("Catalogo"));
    EXPECT_FALSE(catalog->text().isEmpty());

    AppLanguage::shared().setSelection(QStringLiteral("en"));
    InterfaceLanguage::apply(AppLanguage::shared());
    EXPECT_EQ(root().layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(catalog->text(), QStringLiteral("Catalog"));
}

TEST_F(RootViewTest, TheActivityBarShowsTheWorkBelowEveryScreenAndEscapeCancelsIt)
{
    importEntries(3);
    CatalogTabs *tabs = root().catalogTabs();
    ASSERT_NE(tabs, nullptr);
    // Settings is on show, so the bar is checked below a tab other than Catalog.
    tabs->selectTab(CatalogTabs::Tab::Settings);
    LibraryActivityBar *bar = root().activityBar();

    TestHttpServer server;
    auto [hold, running, body] = heldRefresh(server, 50);

    // Pinned below the screens, whichever tab shows, and outside every scrolling page.
    EXPECT_TRUE(bar->isVisible());
    // The bar's bottom edge is the root's bottom edge.
    EXPECT_EQ(bar->geometry().bottom(), root().rect().bottom());
    // The bar lies outside the tab view, and so outside any page that scrolls.
    EXPECT_FALSE(tabs->isAncestorOf(bar));
    EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("libraryActivity"))->text(),
              QStringLiteral("Scarico la playlist…"));
    auto *progress = bar->findChild<QProgressBar *>(QStringLiteral("libraryProgress"));
    // Progress runs in thousandths.
    EXPECT_EQ(progress->maximum(), 1000);
    // The value is stalled bytes × 1000 / body size, all in integer division. With a 300-byte
    // body, 150 stalled bytes give 500.
    EXPECT_EQ(progress->value(), (body.size() * 50 / 100) * 1000 / body.size());
    EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("libraryProgressDetail"))->text(),
              LibraryActivityBar::progressDetail(m_library->progress()));
    auto *cancel = bar->findChild<QPushButton *>(QStringLiteral("cancelImport"));
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->accessibleName(), QStringLiteral("Annulla"));

    // Escape that no control used cancels: here from a tab button, which has no use for it.
    QWidget *tabButton = tabs->tabButton(CatalogTabs::Tab::Settings);
    tabButton->setFocus();
    QTest::keyClick(tabButton, Qt::Key_Escape);
    // Cancelling takes effect at once: the work can no longer be cancelled.
    EXPECT_FALSE(m_library->isCancellable());
    // The task finishes while the server still withholds the rest of the body, so cancelling does
    // not wait on the server. The hold is released only afterwards.
    awaitTask(std::move(running));
    hold->release();
    // A cancel is a notice, not an error: no alert appears and the three entries stay.
    EXPECT_EQ(m_library->notice(), QString::fromUtf8(LibraryModel::kCancelledNotice));
    EXPECT_FALSE(m_library->errorMessage());
    EXPECT_EQ(root().errorAlert(), nullptr);
    EXPECT_EQ(m_library->snapshot().channelCount, 3);
    // The bar says the catalog is as it was rather than just going away.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("importCancelled"))->text(),
              QStringLiteral("Importazione annullata. Il catalogo è rimasto com’era."));
}

TEST_F(RootViewTest, AfterAnImportTheBarSaysWhatWasKeptUntilItIsClosed)
{
    importEntries(2);
    LibraryActivityBar *bar = root().activityBar();
    auto *summary = bar->findChild<QLabel *>(QStringLiteral("importSummary"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(summary->text(), QStringLiteral("Contenuti importati: 2"));

    const QString path = m_data.filePath(QStringLiteral("repeats.m3u"));
    ASSERT_TRUE(testsupport::writeFile(
        path, playlist(4) + playlist(3).mid(8) + "#EXTINF:-1,Not the web\nftp://example.com/x.ts\n"));
    awaitTask(m_library->importFile(QUrl::fromLocalFile(path)));
    EXPECT_EQ(summary->text(),
              QStringLiteral("Contenuti importati: 4 · Saltati perché l’indirizzo si ripete: 3 · "
                             "Saltati perché senza un indirizzo valido: 1"));
    // The accessible name follows the visible text.
    EXPECT_EQ(summary->accessibleName(), summary->text());
    AppLanguage::shared().setSelection(QStringLiteral("en"));
    InterfaceLanguage::apply(AppLanguage::shared());
    // A language change retranslates the summary and keeps its counts.
    EXPECT_EQ(summary->text(),
              QStringLiteral("Items imported: 4 · Skipped because the address repeats: 3 · "
                             "Skipped for lack of a valid address: 1"));

    // Closing the summary hides the whole bar.
    bar->findChild<QPushButton *>(QStringLiteral("closeImportSummary"))->click();
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(RootViewTest, TheEndOfAnImportIsAnnouncedAndLeavesByItselfOrAtTheNextAction)
{
    // What a screen reader is told: Qt announces an alert to the accessibility bridge as it shows
    // (the offscreen platform has no bridge; the program's own test on the bus hears the event).
    struct ShowRecorder : QObject
    {
        QStringList announced;
        // Only Show events on widgets whose accessible role is AlertMessage are recorded.
        // Returning false lets the event go on.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show) {
                QAccessibleInterface *note = QAccessible::queryAccessibleInterface(watched);
                if (note && note->role() == QAccessible::AlertMessage)
                    announced << note->text(QAccessible::Name);
            }
            return false;
        }
    } recorder;
    auto &announced = recorder.announced;

    importEntries(3);
    LibraryActivityBar *bar = root().activityBar();
    for (const char *note : {"importSummaryNote", "importCancelledNote"})
        bar->findChild<QWidget *>(QString::fromLatin1(note))->installEventFilter(&recorder);
    // The key and click endings need the window to be active to receive them.
    root().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root()));
    const QString cancelled = QStringLiteral("Importazione annullata. Il catalogo è rimasto com’era.");
    const QString summary = QStringLiteral("Contenuti importati: 4");
    // Writing 4 entries gives the summary "Contenuti importati: 4".
    const auto reimport = [this] {
        const QString path = m_data.filePath(QStringLiteral("again.m3u"));
        EXPECT_TRUE(testsupport::writeFile(path, playlist(4)));
        awaitTask(m_library->importFile(QUrl::fromLocalFile(path)));
    };
    // The server lives inside the lambda and is destroyed after the hold is released.
    const auto cancelRefresh = [this] {
        TestHttpServer server;
        auto [hold, running, body] = heldRefresh(server, 50);
        m_library->cancel();
        awaitTask(std::move(running));
        hold->release();
    };

    const struct
    {
        const char *what;
        std::function<void()> end;
        QString text;
        std::function<void()> action; // none: the note leaves when its time is up
    } endings[] = {
        {"a cancelled refresh", cancelRefresh, cancelled, {}},
        {"an import, left alone", reimport, summary, {}},
        {"an import, then a key", reimport, summary,
         [this] {
             QWidget *tab = root().catalogTabs()->tabButton(CatalogTabs::Tab::Catalog);
             tab->setFocus();
             QTest::keyClick(tab, Qt::Key_Right);
         }},
        {"an import, then a click", reimport, summary,
         [this] { QTest::mouseClick(root().catalogTabs()->tabButton(CatalogTabs::Tab::Favorites), Qt::LeftButton); }},
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.what);
        // Waiting out a short time, or a time far longer than the test, so only the action can end it.
        bar->setTimingForTesting(ending.action ? LibraryActivityBar::Timing{10min, 10min}
                                               : LibraryActivityBar::Timing{300ms, 300ms});
        announced.clear();
        ending.end();
        // Events are processed so that the Show event reaches the recorder before the
        // announcements are compared.
        QCoreApplication::processEvents();
        EXPECT_TRUE(bar->isVisible());
        // Said once as it appears, in the words it shows.
        EXPECT_EQ(announced, QStringList{ending.text});
        // The note is chosen by the text the ending expects.
        auto *note = bar->findChild<QWidget *>(ending.text == cancelled ? QStringLiteral("importCancelledNote")
                                                                        : QStringLiteral("importSummaryNote"));
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(note)->text(QAccessible::Name), ending.text);

        if (ending.action)
            ending.action();
        // The bar must go within 5 s: by its 300 ms timing, or, with the 10-minute timing, only
        // through the action.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !bar->isVisible(); }, 5000));
    }
}

TEST_F(RootViewTest, TheStartupPanelOverAnEmptyCatalogShowsTheProgressAndCancels)
{
    awaitTask(m_library->start());
    TestHttpServer server;
    // No import has been made, so the catalog is empty, and the refresh is held at 10 %.
    auto [hold, running, body] = heldRefresh(server, 10);

    QWidget *panel = root().startupOverlay();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(root().activityBar()->isVisible()) << "the panel shows the same work";
    auto *progress = panel->findChild<QProgressBar *>(QStringLiteral("startupProgress"));
    // The same integer formula as for the activity bar, here at 10 %.
    EXPECT_EQ(progress->value(), (body.size() * 10 / 100) * 1000 / body.size());
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("startupProgressDetail"))->text(),
              LibraryActivityBar::progressDetail(m_library->progress()));
    auto *cancel = panel->findChild<QPushButton *>(QStringLiteral("startupCancel"));
    ASSERT_TRUE(cancel->isVisible());
    // Cancelling from the panel hides the panel, returns the welcome screen and raises no error.
    cancel->click();
    awaitTask(std::move(running));
    hold->release();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_NE(root().welcomeScreen(), nullptr);
    EXPECT_FALSE(m_library->errorMessage());
}

TEST_F(RootViewTest, APlaylistDroppedOnTheWindowIsImportedAfterTheSameQuestion)
{
    const QString dropped = m_data.filePath(QStringLiteral("dropped.m3u"));
    ASSERT_TRUE(testsupport::writeFile(dropped, playlist(7)));
    // URLs or text are set only when given, and the caller owns the result through the unique_ptr.
    const auto mime = [](const QList<QUrl> &urls, const QString &text) {
        auto *data = new QMimeData;
        if (!urls.isEmpty())
            data->setUrls(urls);
        if (!text.isEmpty())
            data->setText(text);
        return std::unique_ptr<QMimeData>(data);
    };
    using Source = RootView::PlaylistSource;
    const struct
    {
        const char *name;
        std::unique_ptr<QMimeData> data;
        std::optional<Source> expected;
    } cases[] = {
        {"a file", mime({QUrl::fromLocalFile(dropped)}, {}), Source(QUrl::fromLocalFile(dropped))},
        {"an address", mime({QUrl(QStringLiteral("https://example.com/list.m3u"))}, {}),
         Source(QStringLiteral("https://example.com/list.m3u"))},
        {"an address as text", mime({}, QStringLiteral(" http://example.com/a.m3u\n")),
         Source(QStringLiteral(" http://example.com/a.m3u\n"))},
        {"a folder", mime({QUrl::fromLocalFile(m_data.path())}, {}), std::nullopt},
        {"another scheme", mime({QUrl(QStringLiteral("ftp://example.com/list.m3u"))}, {}), std::nullopt},
        {"words", mime({}, QStringLiteral("la mia playlist")), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // droppedPlaylist is static, so the cases are classified without any window.
        EXPECT_EQ(RootView::droppedPlaylist(c.data.get()), c.expected);
    }

    // With one entry already in the catalog, a drop must ask before replacing it.
    importEntries(1);
    const auto drop = [&] {
        const auto data = mime({QUrl::fromLocalFile(dropped)}, {});
        // The drag-enter event must be accepted before the drop is sent, the same order a real
        // drag follows.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&root(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&root(), &event);
        EXPECT_TRUE(event.isAccepted());
        // The question appears asynchronously.
        EXPECT_TRUE(testsupport::waitUntil([] { return PlaylistImportRequest::openQuestion() != nullptr; }));
        return PlaylistImportRequest::openQuestion();
    };

    // Kept: nothing changes.
    QMessageBox *question = drop();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->text(), QStringLiteral("Sostituire la playlist attuale?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("Il catalogo importato da un file locale sarà sostituito dalla nuova playlist."));
    // Keeping the playlist leaves the model idle 50 ms later and the catalog at one entry.
    question->findChild<QPushButton *>(QStringLiteral("keepPlaylist"))->click();
    QTest::qWait(50);
    EXPECT_FALSE(m_library->isBusy());
    EXPECT_EQ(m_library->snapshot().channelCount, 1);

    // Replaced.
    question = drop();
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton *>(QString::fromLatin1(PlaylistImportRequest::kReplaceButtonName))->click();
    // Replacing imports the dropped file's 7 entries; the wait allows up to 10 s.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_library->snapshot().channelCount == 7; }, 10'000));
}

TEST_F(RootViewTest, AnUnusableStoreIsOfferedAFreshStartAndTheImportButtonBringsTheOfferBack)
{
    QDir().mkpath(m_data.filePath(QStringLiteral("Quovana")));
    const QString store = m_data.filePath(QStringLiteral("Quovana/library.sqlite"));
    // A garbage file sits where the library store is read, and a fresh model replaces the one from
    // SetUp so that it starts over that file.
    testsupport::makeUnusableStore(testsupport::UnusableStore::garbage, store);
    m_library = std::make_unique<LibraryModel>(m_data.path());
    awaitTask(m_library->start());

    QMessageBox *offer = root().storeOffer();
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(offer->isVisible());
    // An unusable store brings the offer alone, not the general alert.
    EXPECT_EQ(root().errorAlert(), nullptr);
    EXPECT_EQ(offer->text(), QStringLiteral("Archivio locale non utilizzabile"));
    EXPECT_EQ(offer->informativeText(),
              QStringLiteral("Il file dell’archivio non contiene un database leggibile.\n\nPuoi ricominciare con un "
                             "catalogo vuoto: il file attuale verrà messo da parte, non cancellato."));
    auto *startOver = offer->findChild<QPushButton *>(QStringLiteral("startOverWithEmptyCatalog"));
    auto *later = offer->findChild<QPushButton *>(QStringLiteral("storeOfferLater"));
    ASSERT_NE(startOver, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(startOver->text(), QStringLiteral("Ricomincia con un catalogo vuoto"));
    EXPECT_EQ(later->text(), QStringLiteral("Non ora"));
    AppLanguage::shared().setSelection(QStringLiteral("ar"));
    InterfaceLanguage::apply(AppLanguage::shared());
    // The Arabic heading equals L10n::tr of the Italian text and differs from it, so it is
    // retranslated in place.
    EXPECT_EQ(offer->text(), L10n::tr(QStringLiteral("Archivio locale non utilizzabile")));
    EXPECT_NE(offer->text(), QStringLiteral("Archivio locale non utilizzabile"));
    // Italian comes back for the remaining text checks.
    AppLanguage::shared().setSelection(QStringLiteral("it"));
    InterfaceLanguage::apply(AppLanguage::shared());

    // Put off, the offer comes back from the import button, which opens no file dialog meanwhile.
    later->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root().storeOffer() == nullptr; }, 2000));
    auto *import = root().welcomeScreen()->findChild<QPushButton *>(QStringLiteral("importPlaylistFile"));
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->isEnabled());
    import->click();
    ASSERT_NE(root().storeOffer(), nullptr);
    EXPECT_EQ(root().window()->findChild<QWidget *>(QStringLiteral("playlistFileDialog")), nullptr);

    root().storeOffer()->findChild<QPushButton *>(QStringLiteral("startOverWithEmptyCatalog"))->click();
    // Starting over ends with the model idle and an alert whose text names the old store, now
    // moved aside with the ".damaged" suffix.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_library->isBusy() && root().errorAlert() != nullptr; }, 5000));
    EXPECT_EQ(root().storeOffer(), nullptr);
    EXPECT_EQ(m_library->storeProblem(), std::nullopt);
    EXPECT_TRUE(root().errorAlert()->informativeText().contains(StoreRecovery::displayPath(store + ".damaged")));
    EXPECT_TRUE(QFile::exists(store + QStringLiteral(".damaged")));
    // An import then works on the fresh catalog.
    importEntries(1);
    EXPECT_NE(root().catalogTabs(), nullptr);
}

TEST_F(RootViewTest, AReadOnlyDataFolderSaysSoAndTheImportControlsAreOff)
{
    const QString locked = m_data.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // Read and execute only: no file can be created in the folder while the model is built.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        const testsupport::PermissionChecks checks;
        m_library = std::make_unique<LibraryModel>(locked);
    }
    // Write permission is restored once the model exists. The checks below still expect the
    // read-only message, so the model keeps what it found while the folder was locked.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_NE(root().errorAlert(), nullptr);
    // A read-only folder brings the error alert, not the store offer.
    EXPECT_EQ(root().storeOffer(), nullptr);
    EXPECT_EQ(root().errorAlert()->informativeText(),
              QStringLiteral("La cartella dei dati %1 è di sola lettura: il catalogo non può essere salvato. Rendila "
                             "scrivibile e riapri l’app.")
                  .arg(StoreRecovery::displayPath(locked)));
    // Both import controls on the welcome screen are disabled.
    for (const char *control : {"importPlaylistFile", "loadPlaylistURL"}) {
        auto *button = root().welcomeScreen()->findChild<QPushButton *>(QString::fromLatin1(control));
        ASSERT_NE(button, nullptr) << control;
        EXPECT_FALSE(button->isEnabled()) << control;
    }
}
