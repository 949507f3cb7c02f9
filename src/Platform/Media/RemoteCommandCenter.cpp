/*
 * Keeps each system media command's handlers by token, dispatches events to them, and signals
 * availability only when the enabled flag or the empty-or-not handler set flips. The shared center
 * is built on first use and attached to MPRIS before it is returned.
 */
#include "Platform/Media/RemoteCommandCenter.h"

#include "Platform/Media/MprisService.h"

namespace platform {

RemoteCommand::RemoteCommand(QObject *parent) : QObject(parent) { }

RemoteCommand::Token RemoteCommand::addTarget(Handler handler)
{
    // Tokens start at 1 and only grow, so a removed token is never handed out again.
    const Token token = m_nextToken++;
    const bool wasAvailable = hasTargets();
    m_handlers.emplace(token, std::move(handler));
    if (!wasAvailable)
        Q_EMIT availabilityChanged();
    return token;
}

void RemoteCommand::removeTarget(Token token)
{
    // An unknown or already removed token erases nothing and emits nothing.
    if (m_handlers.erase(token) > 0 && m_handlers.empty())
        Q_EMIT availabilityChanged();
}

void RemoteCommand::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT availabilityChanged();
}

RemoteCommandHandlerStatus RemoteCommand::perform(const RemoteCommandEvent &event)
{
    if (!m_enabled || m_handlers.empty())
        return RemoteCommandHandlerStatus::NoActionableNowPlayingItem;
    // A handler may remove targets while it runs, so walk a copy.
    const auto handlers = m_handlers;
    RemoteCommandHandlerStatus answer = RemoteCommandHandlerStatus::Success;
    // The map orders by token, which is insertion order; every handler runs even after a failure,
    // so Success, CommandFailed, NoSuchContent answers CommandFailed.
    for (const auto &[token, handler] : handlers) {
        const RemoteCommandHandlerStatus status = handler(event);
        if (answer == RemoteCommandHandlerStatus::Success)
            answer = status;
    }
    return answer;
}

RemoteCommandCenter &RemoteCommandCenter::shared()
{
    // The static is initialised once, and the center is never deleted.
    static RemoteCommandCenter *instance = [] {
        auto *center = new RemoteCommandCenter();
        MprisService::shared().attach(center);
        return center;
    }();
    return *instance;
}

RemoteCommandCenter::RemoteCommandCenter()
    : m_play(new RemoteCommand(this)), m_pause(new RemoteCommand(this)), m_togglePlayPause(new RemoteCommand(this)),
      m_changePlaybackPosition(new RemoteCommand(this))
{
}

} // namespace platform
