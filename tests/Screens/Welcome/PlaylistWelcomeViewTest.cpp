// The first-run screen: the information sheet on either page, the untranslated version line, the
// language picker locked while the catalog works, symbols that only decorate, and the address
// section in sight in a small window.
#include "Screens/Welcome/PlaylistWelcomeView.h"

#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Screens/Information/AppInformationSheet.h"
#include "support/AccessibleTree.h"
#include "support/AwaitTask.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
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

class PlaylistWelcomeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_library = std::make_unique<LibraryModel>(m_data.path());
        awaitTask(m_library->start());
        m_welcome = std::make_unique<PlaylistWelcomeView>(*m_library);
        m_welcome->resize(800, 1000);
        m_welcome->show();
    }
    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<AppInformationSheet *>(window))
                window->close();
        }
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::apply(AppLanguage::shared());
    }

    AppInformationSheet *openSheet()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *sheet = qobject_cast<AppInformationSheet *>(window);
            if (sheet && sheet->isVisible())
                return sheet;
        }
        return nullptr;
    }

    QTemporaryDir m_data;
    std::unique_ptr<LibraryModel> m_library;
    std::unique_ptr<PlaylistWelcomeView> m_welcome;
};

} // namespace

TEST_F(PlaylistWelcomeViewTest, PrivacyAndLicencesOpenTheSheetOnTheirPage)
{
    const struct
    {
        const char *button;
        AppInformationPage page;
    } cases[] = {{"openPrivacy", AppInformationPage::privacy}, {"openLicenses", AppInformationPage::licenses}};
    for (const auto &c : cases) {
        auto *button = m_welcome->findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        AppInformationSheet *sheet = openSheet();
        ASSERT_NE(sheet, nullptr) << c.button;
        EXPECT_EQ(sheet->page(), c.page);
        sheet->close();
        ASSERT_TRUE(testsupport::waitUntil([&] { return openSheet() == nullptr; }, 2000));
    }
}

TEST_F(PlaylistWelcomeViewTest, TheVersionLineIsTheSameInEveryLanguage)
{
    auto *version = m_welcome->findChild<QLabel *>(QStringLiteral("welcomeVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Tolvarind IPTV 1.5.0"));
    AppLanguage::shared().setSelection(QStringLiteral("ar"));
    InterfaceLanguage::apply(AppLanguage::shared());
    EXPECT_EQ(version->text(), QStringLiteral("Tolvarind IPTV 1.5.0"));
    EXPECT_EQ(m_welcome->layoutDirection(), Qt::RightToLeft);
}

TEST_F(PlaylistWelcomeViewTest, TheLanguagePickerIsLockedWhileTheCatalogWorks)
{
    TestHttpServer server;
    server.route("/slow.m3u", [](const testsupport::RecordedRequest &) {
        auto response = HttpResponse::text("#EXTM3U\n#EXTINF:-1,One\nhttp://example.com/1.ts\n", "audio/x-mpegurl");
        response.headerDelay = 300ms;
        return response;
    });
    auto *picker = m_welcome->findChild<QComboBox *>(QStringLiteral("appLanguagePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isEnabled());
    auto running = m_library->refresh(server.url("/slow.m3u").toString());
    ASSERT_TRUE(m_library->isBusy());
    EXPECT_FALSE(picker->isEnabled());
    awaitTask(std::move(running));
    EXPECT_TRUE(picker->isEnabled());
}

TEST_F(PlaylistWelcomeViewTest, TheHeaderAndStorageSymbolsOnlyDecorateAndAScreenReaderNeverMeetsThem)
{
    // The symbols are on screen ...
    int pictures = 0;
    for (const QLabel *label : m_welcome->findChildren<QLabel *>()) {
        if (!label->pixmap().isNull() && label->isVisible())
            ++pictures;
    }
    EXPECT_GE(pictures, 2);
    // ... and not in what a screen reader reads.
    EXPECT_EQ(testsupport::unnamedPicturesReadOut(m_welcome.get()), QStringList());
}

TEST_F(PlaylistWelcomeViewTest, AtEightHundredBySixHundredTheAddressSectionIsInSightWithoutScrolling)
{
    m_welcome->resize(800, 600);
    QTest::qWait(20);
    auto *area = m_welcome->findChild<QScrollArea *>(QStringLiteral("welcomeScrollArea"));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->verticalScrollBar()->value(), 0);
    const QRect viewport = area->viewport()->rect();
    for (const char *name : {"playlistURL", "togglePlaylistURLVisibility", "loadPlaylistURL"}) {
        auto *control = m_welcome->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        const QRect placed(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(viewport.contains(placed)) << name << " lies at y " << placed.top() << "–" << placed.bottom()
                                               << " of a " << viewport.height() << " high view";
    }
    // A tall window keeps the full header.
    m_welcome->resize(800, 1000);
    QTest::qWait(20);
    bool symbolShown = false;
    for (const QLabel *label : m_welcome->findChildren<QLabel *>())
        symbolShown = symbolShown || (!label->pixmap().isNull() && label->isVisible() && label->pixmap().width() >= 44);
    EXPECT_TRUE(symbolShown);
}

TEST_F(PlaylistWelcomeViewTest, AtTheWindowsDefaultSizeThePageEndsInSight)
{
    // The window opens at 1100 × 760; the page's last line was cut off by its bottom edge. A tall
    // window keeps the full header.
    const struct
    {
        const char *language;
        QSize size;
        bool symbolShown;
    } cases[] = {
        {"it", {1100, 760}, false},
        {"ar", {1100, 760}, false},
        {"it", {1100, 1000}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.size.height());
        AppLanguage::shared().setSelection(QString::fromLatin1(c.language));
        InterfaceLanguage::apply(AppLanguage::shared());
        m_welcome->resize(c.size);
        QTest::qWait(20);
        auto *area = m_welcome->findChild<QScrollArea *>(QStringLiteral("welcomeScrollArea"));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
        auto *last = m_welcome->findChild<QWidget *>(QStringLiteral("openLicenses"));
        const QRect placed(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(area->viewport()->rect().contains(placed)) << placed.bottom();
        bool symbolShown = false;
        for (const QLabel *label : m_welcome->findChildren<QLabel *>())
            symbolShown =
                symbolShown || (!label->pixmap().isNull() && label->isVisible() && label->pixmap().width() >= 44);
        EXPECT_EQ(symbolShown, c.symbolShown);
    }
}
