/*
 * Turns an unmodified Return or Enter press on a focused, enabled push or tool button into a
 * click, or into opening the menu of an instant-popup tool button, and consumes the key. The
 * filter is installed once on the application, so it sees the events of every widget; every other
 * event and widget passes on untouched.
 */
#include "Look/ReturnPressesButtons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace ReturnPressesButtons {

namespace {

class Filter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, so only that bit is allowed; Return with Shift,
        // Ctrl or Alt keeps its usual meaning.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() ||
            !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
            return false;
        // Held down, the key presses once, as Space does.
        if (!key->isAutoRepeat()) {
            auto *tool = qobject_cast<QToolButton *>(button);
            if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
                tool->showMenu();
            else
                button->click();
        }
        // Auto-repeats are consumed as well, so a held key neither clicks again nor reaches a
        // dialog's default button.
        return true;
    }
};

} // namespace

void install(QApplication &application)
{
    static Filter *filter = nullptr;
    if (filter)
        return;
    filter = new Filter(&application);
    application.installEventFilter(filter);
}

} // namespace ReturnPressesButtons
