#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace platform {

// Whether the screen may blank while the program runs. Disabling the idle timer asks the desktop's
// screen saver (org.freedesktop.ScreenSaver on the session bus) for an inhibition; where there is no
// bus or no such service the flag still reads back and nothing else happens. GUI thread only.
class IdleTimer : public QObject
{
    Q_OBJECT

public:
    static IdleTimer &shared();

    bool isDisabled() const { return m_disabled; }
    void setDisabled(bool disabled);

    // Whether the screen saver currently holds an inhibition of ours (tests read it).
    bool holdsInhibition() const { return m_cookie.has_value(); }

Q_SIGNALS:
    void inhibitionChanged(bool held);

private:
    IdleTimer() = default;
    void requestInhibition();
    void releaseInhibition();

    bool m_disabled = false;
    bool m_requestPending = false;
    std::optional<uint> m_cookie;
};

} // namespace platform
