#pragma once

#include <QObject>

#include <functional>
#include <map>

namespace platform {

class RemoteCommand;

// What a command handler is given: the command, and for a position change the requested time.
class RemoteCommandEvent
{
public:
    explicit RemoteCommandEvent(RemoteCommand *command) : m_command(command) { }
    virtual ~RemoteCommandEvent() = default;
    RemoteCommand *command() const { return m_command; }

private:
    RemoteCommand *m_command;
};

class ChangePlaybackPositionCommandEvent : public RemoteCommandEvent
{
public:
    ChangePlaybackPositionCommandEvent(RemoteCommand *command, double positionTime)
        : RemoteCommandEvent(command), m_positionTime(positionTime)
    {
    }
    // Seconds from the start of the media.
    double positionTime() const { return m_positionTime; }

private:
    double m_positionTime;
};

enum class RemoteCommandHandlerStatus {
    Success = 0,
    NoSuchContent = 100,
    NoActionableNowPlayingItem = 110,
    DeviceNotFound = 120,
    CommandFailed = 200,
};

// One system media command (play, pause...). Handlers are added and removed by token; the system's
// controls offer the command only while it is enabled and has a handler. GUI thread only.
class RemoteCommand : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<RemoteCommandHandlerStatus(const RemoteCommandEvent &)>;
    using Token = quint64;

    Token addTarget(Handler handler);
    void removeTarget(Token token);
    bool hasTargets() const { return !m_handlers.empty(); }

    // Commands start enabled.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Hands the event to every handler in the order they were added. Answers the first status that
    // is not success, success when all succeeded, and NoActionableNowPlayingItem when the command is
    // disabled or nobody handles it. The system's controls call this; so may tests.
    RemoteCommandHandlerStatus perform(const RemoteCommandEvent &event);

Q_SIGNALS:
    // The command became available or unavailable to the system's controls.
    void availabilityChanged();

private:
    friend class RemoteCommandCenter;
    explicit RemoteCommand(QObject *parent);

    std::map<Token, Handler> m_handlers;
    Token m_nextToken = 1;
    bool m_enabled = true;
};

// The process-wide set of system media commands, offered to the desktop as an MPRIS2 player.
class RemoteCommandCenter : public QObject
{
    Q_OBJECT

public:
    static RemoteCommandCenter &shared();

    RemoteCommand *playCommand() const { return m_play; }
    RemoteCommand *pauseCommand() const { return m_pause; }
    RemoteCommand *togglePlayPauseCommand() const { return m_togglePlayPause; }
    RemoteCommand *changePlaybackPositionCommand() const { return m_changePlaybackPosition; }

private:
    RemoteCommandCenter();

    RemoteCommand *m_play;
    RemoteCommand *m_pause;
    RemoteCommand *m_togglePlayPause;
    RemoteCommand *m_changePlaybackPosition;
};

} // namespace platform
