// The scene phase follows the main window: minimised or hidden is the background.
#include "Platform/ScenePhase.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Follows a real shown window through minimise, restore and hide. Each phase is read with checks
// that retry for up to two seconds, because window state reaches the scene only after the event
// loop runs.
TEST(ScenePhaseTest, AMinimisedOrHiddenMainWindowIsTheBackground)
{
    auto &scene = platform::ScenePhase::shared();
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scene.setMainWindow(&window);
    QTRY_VERIFY_WITH_TIMEOUT(scene.phase() != platform::ScenePhase::Phase::Background, 2000);

    QSignalSpy changes(&scene, &platform::ScenePhase::phaseChanged);
    window.showMinimized();
    QTRY_COMPARE_WITH_TIMEOUT(scene.phase(), platform::ScenePhase::Phase::Background, 2000);
    window.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(scene.phase() != platform::ScenePhase::Phase::Background, 2000);
    window.hide();
    QTRY_COMPARE_WITH_TIMEOUT(scene.phase(), platform::ScenePhase::Phase::Background, 2000);
    // There are three announcements: into Background, out of it on restore, and back into it on
    // hide.
    EXPECT_EQ(changes.count(), 3);
    // The main window is cleared before the local window is destroyed, so the shared scene holds
    // no pointer to it.
    scene.setMainWindow(nullptr);
}

TEST(ScenePhaseTest, ATestPhaseOverridesTheDesktopAndIsAnnouncedOnlyOnChange)
{
    auto &scene = platform::ScenePhase::shared();
    QSignalSpy changes(&scene, &platform::ScenePhase::phaseChanged);
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Inactive);
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Inactive);
    scene.setPhaseForTesting(platform::ScenePhase::Phase::Active);
    // The repeated Inactive is not announced, so the two changes are Inactive and then Active.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<platform::ScenePhase::Phase>(), platform::ScenePhase::Phase::Inactive);
    EXPECT_EQ(scene.phase(), platform::ScenePhase::Phase::Active);
    // Passing nullopt removes the override, so the shared scene goes back to following the
    // desktop.
    scene.setPhaseForTesting(std::nullopt);
}
