// The window on a 1600 × 1000 screen with the interface at twice its size (QT_SCALE_FACTOR=2): 800 ×
// 500 to lay out in. It fits, title bar included, wherever it was left last time; what does not fit
// scrolls. Run by ctest in a process of its own with that screen and scale (tests/App/area.cmake).
#include "AppWindowFixture.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class AppWindowAtDoubleScaleTest : public AppWindowTestBase
{
public:
    void SetUp() override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen->devicePixelRatio() != 2 || screen->geometry().size() != QSize(800, 500))
            GTEST_SKIP() << "needs the 1600 × 1000 screen at scale 2 that ctest gives it";
        AppWindowTestBase::SetUp();
    }

    void expectWithinTheScreen() const
    {
        const QRect available = window->screen()->availableGeometry();
        EXPECT_LE(window->minimumSize().width(), available.width());
        EXPECT_LE(window->minimumSize().height(), available.height());
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "×" << window->frameGeometry().height();
    }
};

} // namespace

TEST_F(AppWindowAtDoubleScaleTest, TheWindowFitsTheScreenItOpensOnAndItsContentScrolls)
{
    // A first run, and a run after a window left larger than this screen and partly off it.
    const struct
    {
        const char *name;
        QRect left;
    } runs[] = {{"first run", QRect()}, {"left large and off the screen", QRect(500, 300, 1100, 760)}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        QSettings().clear();
        if (run.left.isValid()) {
            AppWindow earlier(*library);
            earlier.setGeometry(run.left);
            earlier.close();
        }
        window = std::make_unique<AppWindow>(*library);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        expectWithinTheScreen();

        // The welcome screen is taller than the window: it scrolls, down to its last control.
        auto *area = find<QScrollArea>("welcomeScrollArea");
        ASSERT_NE(area, nullptr);
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        window.reset();
    }

    // The catalog tabs fit as well.
    ASSERT_NO_FATAL_FAILURE(importCatalog());
    window = std::make_unique<AppWindow>(*library);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NE(tabs(), nullptr);
    expectWithinTheScreen();
    for (const auto tab : {CatalogTabs::Tab::Catalog, CatalogTabs::Tab::Settings}) {
        tabs()->selectTab(tab);
        QTest::qWait(20);
        expectWithinTheScreen();
    }
}
