// The scene phase follows the main window: minimised or hidden is the background.
#include "Platform/Interface/ScenePhase.h"

#include <QSignalSpy>
#include <QTest>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(ScenePhaseTest, AMinimisedOrHiddenMainWindowIsTheBackground)
{
    // The phase comes from a shared singleton that follows whichever window setMainWindow gives
    // it; changes of window state arrive asynchronously, hence each wait.
    auto &scene = platform::ScenePhase::shared();
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scene.setMainWindow(&window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return scene.phase() != platform::ScenePhase::Phase::Background; }, 2000));

    // The spy is made only after the phase has left the background, so it counts just the three
    // transitions that follow.
    QSignalSpy changes(&scene, &platform::ScenePhase::phaseChanged);
    window.showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([&] { return scene.phase() == platform::ScenePhase::Phase::Background; }, 2000));
    window.showNormal();
    ASSERT_TRUE(testsupport::waitUntil([&] { return scene.phase() != platform::ScenePhase::Phase::Background; }, 2000));
    window.hide();
    ASSERT_TRUE(testsupport::waitUntil([&] { return scene.phase() == platform::ScenePhase::Phase::Background; }, 2000));
    EXPECT_EQ(changes.count(), 3);
    // Detaches the window from the shared singleton before the window is destroyed at the end of
    // the test.
    scene.setMainWindow(nullptr);
}

TEST(ScenePhaseTest, ATestPhaseOverridesTheDesktopAndIsAnnouncedOnlyOnChange)
{
    auto &scene = platform::ScenePhase::shared();
    QSignalSpy changes(&scene, &platform::ScenePhase::phaseChanged);
    // The repeated Inactive emits nothing, so only two changes are announced: Inactive, then
    // Active.
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Inactive);
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Inactive);
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Active);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<platform::ScenePhase::Phase>(), platform::ScenePhase::Phase::Inactive);
    EXPECT_EQ(scene.phase(), platform::ScenePhase::Phase::Active);
    // Passing nullopt ends the override, so the phase follows the desktop again for later tests.
    scene.setPhaseForTesting(std::nullopt);
}
