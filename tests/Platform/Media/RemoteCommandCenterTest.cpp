/*
 * Checks the shared remote command centre: handlers run in the order they were added, stop once
 * removed, and are skipped while their command is disabled. Position commands pass their handlers
 * a subclassed event that carries a time. Both tests use process-wide shared commands, so each
 * removes the targets it adds.
 */
#include "Platform/Media/RemoteCommandCenter.h"
#include "Platform/Media/NowPlayingInfoCenter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(RemoteCommandCenterTest, HandlersRunInOrderUntilRemovedAndOnlyWhileEnabled)
{
    RemoteCommand *command = RemoteCommandCenter::shared().playCommand();
    QSignalSpy availability(command, &RemoteCommand::availabilityChanged);
    std::vector<int> calls;
    const auto first = command->addTarget([&](const RemoteCommandEvent &event) {
        calls.push_back(1);
        EXPECT_EQ(event.command(), command);
        return RemoteCommandHandlerStatus::Success;
    });
    const auto second = command->addTarget([&](const RemoteCommandEvent &) {
        calls.push_back(2);
        return RemoteCommandHandlerStatus::CommandFailed;
    });
    // Two targets were added, but only one availability change is expected.
    EXPECT_EQ(availability.count(), 1);

    // Both handlers run, first then second, and the call reports CommandFailed even though the
    // first handler returned Success.
    EXPECT_EQ(command->perform(RemoteCommandEvent(command)), RemoteCommandHandlerStatus::CommandFailed);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    command->setEnabled(false);
    // A disabled command runs no handler, so calls stays at {1, 2}, as the final check shows.
    EXPECT_EQ(command->perform(RemoteCommandEvent(command)), RemoteCommandHandlerStatus::NoActionableNowPlayingItem);
    command->setEnabled(true);

    command->removeTarget(second);
    EXPECT_EQ(command->perform(RemoteCommandEvent(command)), RemoteCommandHandlerStatus::Success);
    command->removeTarget(first);
    EXPECT_FALSE(command->hasTargets());
    // With no targets left, perform gives the same status as a disabled command.
    EXPECT_EQ(command->perform(RemoteCommandEvent(command)), RemoteCommandHandlerStatus::NoActionableNowPlayingItem);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
}

TEST(RemoteCommandCenterTest, PositionEventsCarryTheirTime)
{
    RemoteCommand *command = RemoteCommandCenter::shared().changePlaybackPositionCommand();
    std::optional<double> seen;
    const auto token = command->addTarget([&](const RemoteCommandEvent &event) {
        const auto *position = dynamic_cast<const ChangePlaybackPositionCommandEvent *>(&event);
        if (!position)
            return RemoteCommandHandlerStatus::CommandFailed;
        seen = position->positionTime();
        return RemoteCommandHandlerStatus::Success;
    });
    // A plain event fails the handler's cast to the position event, so the handler returns
    // CommandFailed and seen stays empty.
    EXPECT_EQ(command->perform(RemoteCommandEvent(command)), RemoteCommandHandlerStatus::CommandFailed);
    EXPECT_EQ(command->perform(ChangePlaybackPositionCommandEvent(command, 42.5)), RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(seen, 42.5);
    command->removeTarget(token);
}

} // namespace
