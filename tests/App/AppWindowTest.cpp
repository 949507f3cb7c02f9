// The program's window: its title, and the size and position it had when it was closed, found
// again by the next window.
#include "App/AppWindow.h"

#include "Library/LibraryModel.h"
#include "Screens/Shell/RootView.h"
#include "support/AwaitTask.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(AppWindowTest, TheNextWindowOpensWhereTheLastOneWasClosed)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LibraryModel library(data.path());
    testsupport::awaitTask(library.start());
    QSettings().clear();

    // Within the test screen (800 × 800), frame included.
    const QRect placed(40, 60, 620, 540);
    {
        AppWindow window(library);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvarind IPTV"));
        EXPECT_NE(window.rootView(), nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(placed);
        QTest::qWait(20);
        ASSERT_EQ(window.geometry(), placed);
        window.close();
    }

    AppWindow next(library);
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_EQ(next.geometry(), placed);
    next.close();
}
