// The settings tab: where the playlist comes from (host only), the cached catalog with dates in the
// chosen language, reload and removal with their guards, and the way to the information pages.
#include "Screens/Settings/SettingsView.h"

#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Look/NavigationStack.h"
#include "Look/TextBinding.h"
#include "Screens/LanguagePicker/AppLanguagePicker.h"
#include "Screens/Shell/RootView.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

namespace {

// Each test builds a SettingsView over a real LibraryModel kept in a temporary directory, feeds
// the library a playlist from a local file or a local HTTP server, and reads the view's labels and
// buttons by object name. Expected strings are Italian because the fixture selects Italian before
// each test and again after it, so a test that switches language does not leak it into the next.
// Catalog work starts through importFile, refresh or the removal button and is awaited before the
// view is checked. This playlist holds two channels in two groups, which is where the counts of 2
// channels and 2 categories come from.
const QByteArray kPlaylist = "#EXTM3U\n"
                             "#EXTINF:-1 group-title=\"News\",One\nhttp://example.com/1.ts\n"
                             "#EXTINF:-1 group-title=\"Sport\",Two\nhttp://example.com/2.ts\n";

class SettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        // Each test gets a fresh library in its own directory, started and awaited before any view
        // is built, so the first snapshot a view reads is an empty catalog.
        m_library = std::make_unique<LibraryModel>(m_data.path());
        awaitTask(m_library->start());
        setLanguage("it");
    }
    void TearDown() override { setLanguage("it"); }

    // Changes the shared selection and then applies it to the interface; a view that already
    // exists picks up the new language, as the German date check relies on.
    static void setLanguage(const char *code)
    {
        AppLanguage::shared().setSelection(QString::fromLatin1(code));
        InterfaceLanguage::apply(AppLanguage::shared());
    }

    // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
    // void; the failure message names the object that was looked for.
    template<typename T> T *find(QWidget &root, const char *name)
    {
        auto *found = root.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Imports kPlaylist by file URL, the kind of source the view reports as a local file with no
    // reload and no next check.
    void importFile()
    {
        const QString path = m_data.filePath(QStringLiteral("list.m3u"));
        ASSERT_TRUE(testsupport::writeFile(path, kPlaylist));
        awaitTask(m_library->importFile(QUrl::fromLocalFile(path)));
    }

    QTemporaryDir m_data;
    std::unique_ptr<LibraryModel> m_library;
};

} // namespace

// Walks the source label through three states: no playlist, a local file, and an HTTP address,
// where only the host is shown and reload becomes possible.
TEST_F(SettingsViewTest, TheSourceIsTheHostAloneOrWhatTheCatalogCameFrom)
{
    SettingsView settings(*m_library);
    auto *source = find<QLabel>(settings, "playlistSource");
    EXPECT_EQ(source->text(), QStringLiteral("Nessuna playlist"));
    EXPECT_FALSE(find<QPushButton>(settings, "forceReload")->isEnabled());
    // Nothing to remove, no date, no notice.
    EXPECT_FALSE(find<QWidget>(settings, "removePlaylist")->isVisibleTo(&settings));
    EXPECT_FALSE(find<QWidget>(settings, "lastUpdate")->isVisibleTo(&settings));
    EXPECT_FALSE(find<QWidget>(settings, "settingsNotice")->isVisibleTo(&settings));
    EXPECT_EQ(find<QLabel>(settings, "cachedChannelCount")->text(), QStringLiteral("0"));

    importFile();
    EXPECT_EQ(source->text(), QStringLiteral("File locale"));
    EXPECT_FALSE(find<QPushButton>(settings, "forceReload")->isEnabled());
    EXPECT_TRUE(find<QWidget>(settings, "lastUpdate")->isVisibleTo(&settings));
    EXPECT_FALSE(find<QWidget>(settings, "nextCheck")->isVisibleTo(&settings));
    EXPECT_TRUE(find<QWidget>(settings, "removePlaylist")->isVisibleTo(&settings));

    TestHttpServer server;
    server.route("/get.php", HttpResponse::text(kPlaylist, "audio/x-mpegurl"));
    QUrl address = server.url("/get.php");
    address.setUserName(QStringLiteral("mario"));
    address.setPassword(QStringLiteral("segreta"));
    address.setQuery(QStringLiteral("username=mario&password=segreta&type=m3u"));
    awaitTask(m_library->refresh(address.toString()));
    ASSERT_TRUE(m_library->sourceURL());
    EXPECT_EQ(source->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(find<QPushButton>(settings, "forceReload")->isEnabled());
    EXPECT_TRUE(find<QWidget>(settings, "nextCheck")->isVisibleTo(&settings));
    EXPECT_EQ(find<QLabel>(settings, "cachedChannelCount")->text(), QStringLiteral("2"));
    EXPECT_EQ(find<QLabel>(settings, "cachedCategoryCount")->text(), QStringLiteral("2"));
}

// The language is switched after the refresh but before the view is built, so the view starts in
// Arabic.
TEST_F(SettingsViewTest, InArabicTheSourceHostKeepsItsOwnDirection)
{
    TestHttpServer server;
    server.route("/get.php", HttpResponse::text(kPlaylist, "audio/x-mpegurl"));
    awaitTask(m_library->refresh(server.url("/get.php").toString()));
    ASSERT_TRUE(m_library->sourceURL());
    setLanguage("ar");
    SettingsView settings(*m_library);
    // "127.0.0.1" in a left-to-right isolate: its dots and digits are not reordered by the
    // right-to-left line around it.
    EXPECT_EQ(find<QLabel>(settings, "playlistSource")->text(),
              QChar(0x2066) + QStringLiteral("127.0.0.1") + QChar(0x2069));
    // Back in Italian the same view drops the isolate marks (U+2066 and U+2069) and shows the bare
    // host.
    setLanguage("it");
    EXPECT_EQ(find<QLabel>(settings, "playlistSource")->text(), QStringLiteral("127.0.0.1"));
}

TEST_F(SettingsViewTest, DatesFollowTheChosenLanguageAndTheNextCheckIsFifteenDaysLater)
{
    const QDateTime imported(QDate(2026, 3, 7), QTime(18, 45), Qt::LocalTime);
    // 1'296'000 seconds is 15 × 86'400, fifteen days: 7 March 18:45 becomes 22 March 18:45.
    const QDateTime next = imported.addSecs(1'296'000);
    const struct
    {
        const char *locale;
        const char *last;
        const char *nextCheck;
    } cases[] = {
        {"it", "7 mar 18:45", "22 mar 2026"},
        {"en", "Mar 7 6:45\u202fPM", "Mar 22, 2026"},
        {"de", "7. März 18:45", "22. März 2026"},
        // Words that belong to the year go with it.
        {"es", "7 mar 18:45", "22 mar 2026"},
        {"pt", "7 de mar. 18:45", "22 de mar. de 2026"},
        {"ru", "7 мар. 18:45", "22 мар. 2026 г."},
        {"zh", "3月7日 18:45", "2026年3月22日"},
        {"ko", "3월 7일 오후 6:45", "2026년 3월 22일"},
    };
    // Loose checks first (day present, year only in the next check, no time in it), then the exact
    // text; simplified() collapses whitespace, including the narrow no-break space in the English
    // time, to single spaces on both sides.
    for (const auto &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        const QString last = SettingsView::lastUpdateText(imported, locale);
        const QString check = SettingsView::nextCheckText(next, locale);
        // Locale data differ in small marks between releases; the parts must be there, in order.
        EXPECT_TRUE(last.contains(QStringLiteral("7"))) << last.toStdString();
        EXPECT_FALSE(last.contains(QStringLiteral("2026"))) << last.toStdString();
        EXPECT_TRUE(check.contains(QStringLiteral("2026"))) << check.toStdString();
        EXPECT_TRUE(check.contains(QStringLiteral("22"))) << check.toStdString();
        EXPECT_FALSE(check.contains(QStringLiteral(":"))) << check.toStdString();
        EXPECT_EQ(last.simplified(), QString::fromUtf8(c.last).simplified()) << c.locale;
        EXPECT_EQ(check.simplified(), QString::fromUtf8(c.nextCheck).simplified()) << c.locale;
    }
    // Arabic writes its own digits.
    const QString arabic = SettingsView::nextCheckText(next, QLocale(QStringLiteral("ar")));
    // U+0662 is the Arabic-Indic digit two, which both "22" and "2026" contain.
    EXPECT_TRUE(arabic.contains(QChar(0x0662))) << arabic.toStdString();

    importFile();
    SettingsView settings(*m_library);
    // The view is built in Italian and switched afterwards: its label must be rewritten to what
    // lastUpdateText gives in German for the snapshot's import time.
    setLanguage("de");
    EXPECT_EQ(find<QLabel>(settings, "lastUpdate")->text(),
              SettingsView::lastUpdateText(*m_library->snapshot().importedAt, QLocale(QStringLiteral("de"))));
}

// Only while the library is busy are reload, removal and the language picker disabled; once the
// refresh ends, removal returns and the success notice names the fifteen-day interval.
TEST_F(SettingsViewTest, BusyDisablesWhatWouldStartCatalogWork)
{
    importFile();
    TestHttpServer server;
    server.route("/slow.m3u", [](const testsupport::RecordedRequest &) {
        auto response = HttpResponse::text(kPlaylist, "audio/x-mpegurl");
        // The 400 ms header delay keeps the refresh in flight, so the library is still busy when
        // refresh returns its task unawaited.
        response.headerDelay = 400ms;
        return response;
    });
    SettingsView settings(*m_library);
    settings.resize(600, 1400);
    settings.show();
    auto running = m_library->refresh(server.url("/slow.m3u").toString());
    ASSERT_TRUE(m_library->isBusy());
    EXPECT_FALSE(find<QPushButton>(settings, "forceReload")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(settings, "removePlaylist")->isEnabled());
    EXPECT_FALSE(find<QComboBox>(settings, "appLanguagePicker")->isEnabled());
    awaitTask(std::move(running));
    EXPECT_TRUE(find<QPushButton>(settings, "removePlaylist")->isEnabled());
    // The success notice in its own section.
    EXPECT_TRUE(find<QWidget>(settings, "settingsNotice")->isVisible());
    EXPECT_EQ(find<QLabel>(settings, "settingsNotice")->text(),
              QStringLiteral("Catalogo aggiornato. Il prossimo controllo automatico sarà tra 15 giorni."));
}

// First cancels the confirmation and checks that draft and catalog are untouched, then confirms
// and checks the order of effects.
TEST_F(SettingsViewTest, ConfirmingTheRemovalClearsTheDraftFirstAndTheWindowTurnsToTheWelcomeScreen)
{
    importFile();
    RootView root(*m_library);
    root.resize(900, 1200);
    root.show();
    ASSERT_NE(root.catalogTabs(), nullptr);
    auto *settings = root.findChild<SettingsView *>();
    ASSERT_NE(settings, nullptr);

    // Cancelling changes nothing.
    settings->urlDraft().setText(QStringLiteral("http://host/list.m3u"));
    find<QPushButton>(*settings, "removePlaylist")->click();
    QMessageBox *confirmation = settings->removalConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Rimuovere la playlist?"));
    confirmation->reject();
    EXPECT_EQ(settings->urlDraft().text(), QStringLiteral("http://host/list.m3u"));
    EXPECT_EQ(m_library->snapshot().channelCount, 2);

    // The draft is cleared before the removal has even started its work.
    QString draftWhenBusy = QStringLiteral("unseen");
    // Records the draft at the moment the library turns busy; if busy is never signalled the value
    // stays "unseen" and the expectation below fails.
    QObject::connect(m_library.get(), &LibraryModel::isBusyChanged, settings, [&](bool busy) {
        if (busy)
            draftWhenBusy = settings->urlDraft().text();
    });
    find<QPushButton>(*settings, "removePlaylist")->click();
    // The second confirmation is waited for rather than read at once after the click.
    ASSERT_TRUE(testsupport::waitUntil([&] { return settings->removalConfirmation() != nullptr; }, 2000));
    auto *remove = settings->removalConfirmation()->findChild<QPushButton *>(QStringLiteral("confirmRemovePlaylist"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Rimuovi playlist"));
    remove->click();
    EXPECT_EQ(draftWhenBusy, QString());
    // Removing the only catalog leaves the root with its welcome screen instead of the catalog
    // tabs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return root.welcomeScreen() != nullptr; }, 5000));
    EXPECT_EQ(m_library->snapshot().channelCount, 0);
}

TEST_F(SettingsViewTest, InformationLinksPushTheirPagesAndTheVersionLineIsFormatted)
{
    SettingsView *settings = new SettingsView(*m_library);
    // Settings is the stack's root, so depth 2 after a click means exactly one information page
    // was pushed over it.
    NavigationStack stack(settings);
    stack.resize(600, 1200);
    stack.show();
    EXPECT_EQ(find<QLabel>(*settings, "settingsVersion")->text(), QStringLiteral("Versione 1.5.0 · Linux"));
    find<QPushButton>(*settings, "openPrivacy")->click();
    ASSERT_EQ(stack.depth(), 2);
    EXPECT_EQ(stack.top()->objectName(), QStringLiteral("privacyInformationScreen"));
    // Popping returns to settings so the licenses link is tested from the same starting depth.
    stack.pop();
    find<QPushButton>(*settings, "openLicenses")->click();
    ASSERT_EQ(stack.depth(), 2);
    EXPECT_EQ(stack.top()->objectName(), QStringLiteral("licensesScreen"));
}

// A real mouse click on a button halfway down a scrolled page must not move the page, either when
// the button is disabled by the work it starts or when that work ends.
TEST_F(SettingsViewTest, StartingAReloadOrALoadLeavesThePageWhereThePointerIs)
{
    TestHttpServer server;
    server.route("/slow.m3u", [](const testsupport::RecordedRequest &) {
        auto response = HttpResponse::text(kPlaylist, "audio/x-mpegurl");
        response.headerDelay = 300ms;
        return response;
    });
    // The catalog comes from a URL so reload is enabled; the same slow route makes the reload
    // itself stay busy long enough to observe.
    awaitTask(m_library->refresh(server.url("/slow.m3u").toString()));
    SettingsView settings(*m_library);
    settings.resize(600, 520);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    auto *scroll = find<QScrollArea>(settings, "settingsScrollArea");
    auto *reload = find<QPushButton>(settings, "forceReload");
    // The reload button in the middle of the window, as a user scrolls to reach it.
    const QPoint inContent = reload->mapTo(scroll->widget(), QPoint(0, 0));
    // Scrolls so the reload button sits at the middle of the visible area.
    scroll->verticalScrollBar()->setValue(inContent.y() - scroll->viewport()->height() / 2);
    const int before = scroll->verticalScrollBar()->value();
    // A position above zero makes a jump back to the top detectable.
    ASSERT_GT(before, 0);

    // Pressing a button gives it the keyboard; the work that starts disables it at once.
    QTest::mouseClick(reload, Qt::LeftButton);
    ASSERT_TRUE(m_library->isBusy());
    EXPECT_FALSE(reload->isEnabled());
    // Checked at once, while the clicked button has just been disabled, and again after the work
    // has finished.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    ASSERT_TRUE(testsupport::waitUntil([this] { return !m_library->isBusy(); }, 10'000));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
}
