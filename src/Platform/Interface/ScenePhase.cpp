/*
 * Derives one phase from, in order, a test override, the main window's minimised or visible state,
 * and Qt's application state, and emits phaseChanged only when that value changes. It recomputes
 * on applicationStateChanged and on the main window's show, hide and window-state events. The
 * single instance is made on first use and never deleted.
 */
#include "Platform/Interface/ScenePhase.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

namespace platform {

ScenePhase &ScenePhase::shared()
{
    static ScenePhase *instance = new ScenePhase();
    return *instance;
}

ScenePhase::ScenePhase()
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ScenePhase::update);
    // Read once here so that phase() is right before any change arrives.
    m_phase = derivedPhase();
}

void ScenePhase::setMainWindow(QWidget *window)
{
    // The filter moves from the old window to the new one, so only one window is ever watched.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    update();
}

void ScenePhase::setPhaseForTesting(std::optional<Phase> phase)
{
    m_override = phase;
    update();
}

bool ScenePhase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            // The window's state settles after the event; read it once the event is done.
            QTimer::singleShot(0, this, &ScenePhase::update);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

ScenePhase::Phase ScenePhase::derivedPhase() const
{
    if (m_override)
        return *m_override;
    if (m_window && (m_window->isMinimized() || !m_window->isVisible()))
        return Phase::Background;
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive:
        return Phase::Active;
    case Qt::ApplicationInactive:
        // A window on screen without the focus; with no window at all the program is not in front.
        return m_window ? Phase::Inactive : Phase::Active;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        return Phase::Background;
    }
    return Phase::Active;
}

void ScenePhase::update()
{
    const Phase next = derivedPhase();
    if (next == m_phase)
        return;
    m_phase = next;
    Q_EMIT phaseChanged(m_phase);
}

} // namespace platform
