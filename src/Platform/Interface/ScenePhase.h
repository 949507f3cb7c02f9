#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace platform {

// The window scene's phase. Active while the program is in front; inactive while another program
// has the focus but the window is on screen; background while the main window is minimised or
// hidden, or the desktop reports the program hidden or suspended. GUI thread only.
class ScenePhase : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Active, Inactive, Background };
    Q_ENUM(Phase)

    static ScenePhase &shared();

    Phase phase() const { return m_phase; }

    // The window whose being minimised or hidden counts as the background.
    void setMainWindow(QWidget *window);

    // Test seam: a phase to report instead of the desktop's (none goes back to the desktop's).
    void setPhaseForTesting(std::optional<Phase> phase);

Q_SIGNALS:
    // Only on a change; a subscriber reads phase() for the value when it connects.
    void phaseChanged(platform::ScenePhase::Phase phase);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScenePhase();
    Phase derivedPhase() const;
    void update();

    Phase m_phase = Phase::Active;
    QPointer<QWidget> m_window;
    std::optional<Phase> m_override;
};

} // namespace platform
