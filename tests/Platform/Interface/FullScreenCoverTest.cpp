// The full-screen cover: it lies over the whole window, keeps what it covers out of reach without
// hiding it, and tells its content once that it appeared and once that it was dismissed.
#include "Platform/Interface/FullScreenCover.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Counts how often the cover calls each callback, so the test can check that every transition is
// reported once.
class RecordingContent : public QWidget, public platform::CoverContent
{
public:
    void coverDidAppear() override { ++appeared; }
    void coverDidDisappear() override { ++disappeared; }
    int appeared = 0;
    int disappeared = 0;
};

} // namespace

TEST(FullScreenCoverTest, CoversTheWindowUntilDismissedAndReportsEachTransitionOnce)
{
    QWidget window;
    window.resize(640, 400);
    auto *below = new QPushButton(QStringLiteral("below"), &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(below);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto *content = new RecordingContent;
    // A QPointer goes null once the cover is deleted, which the last wait relies on.
    QPointer<platform::FullScreenCover> cover = platform::FullScreenCover::present(below, content);
    QPointer<RecordingContent> watched = content;
    EXPECT_EQ(content->appeared, 1);
    // The cover is presented from the button but is expected to fill the rect of the button's
    // whole window.
    EXPECT_EQ(cover->geometry(), window.rect());
    EXPECT_EQ(platform::FullScreenCover::containing(content), cover);
    // What lies under the cover stays visible but is disabled, so it cannot be clicked through the
    // cover.
    EXPECT_TRUE(below->isVisible());
    EXPECT_FALSE(below->isEnabled());

    window.resize(800, 500);
    EXPECT_EQ(cover->geometry(), QRect(0, 0, 800, 500));

    // Minimising is not a dismissal.
    window.showMinimized();
    window.showNormal();
    EXPECT_EQ(content->disappeared, 0);

    QSignalSpy dismissed(cover.data(), &platform::FullScreenCover::dismissed);
    // Dismissing a second time has no effect: the dismissed signal and coverDidDisappear each come
    // only once.
    cover->dismiss();
    cover->dismiss();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(content->disappeared, 1);
    EXPECT_TRUE(below->isEnabled());
    // The cover and its content are deleted only after some delay, not inside dismiss, so the test
    // polls until both pointers are null.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cover.isNull() && watched.isNull(); }, 2000));
}

// The window is never shown here. A widget disabled before the cover appears must stay disabled
// afterwards, so dismissal only re-enables what the cover disabled.
TEST(FullScreenCoverTest, LeavesDisabledWhatWasDisabledBeforeIt)
{
    QWidget window;
    auto *busy = new QPushButton(&window);
    busy->setEnabled(false);
    auto *cover = platform::FullScreenCover::present(&window, new QWidget);
    cover->dismiss();
    EXPECT_FALSE(busy->isEnabled());
}

TEST(FullScreenCoverTest, TheKeyboardFocusGoesBackWhereItWasWhenDismissed)
{
    QWidget window;
    window.resize(640, 400);
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QPushButton(QStringLiteral("first"), &window);
    auto *opener = new QPushButton(QStringLiteral("opener"), &window);
    layout->addWidget(first);
    layout->addWidget(opener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    opener->setFocus(Qt::TabFocusReason);
    // Window activation and focus arrive asynchronously, so the test waits until the opener really
    // holds focus before presenting.
    ASSERT_TRUE(testsupport::waitUntil([&] { return opener->hasFocus(); }, 2000));

    auto *content = new QPushButton(QStringLiteral("inside"));
    auto *cover = platform::FullScreenCover::present(opener, content);
    // Presenting takes keyboard focus away from the widget the cover was opened from.
    EXPECT_FALSE(opener->hasFocus());
    cover->dismiss();
    // On failure the message names the widget that got focus instead, or nothing.
    EXPECT_TRUE(opener->hasFocus()) << "focus went to "
                                    << (QApplication::focusWidget()
                                            ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("nothing"));
}
