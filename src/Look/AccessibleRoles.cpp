/*
 * mark stores a role number in a dynamic property and installs, once, a factory that Qt asks for
 * every object's accessible interface. For marked widgets the factory returns a MarkedButton, a
 * plain page-tab-list interface or a DecorativeWidget. For unmarked ones it returns null, so Qt's
 * own interface is used. Tab and disclosure buttons are also connected to their toggled signal,
 * which sends the state change a reader listens for.
 */
#include "Look/AccessibleRoles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace AccessibleRoles {

namespace {

constexpr auto kRoleProperty = "tolvarind.accessibleRole";

// Starts at 1: an unmarked widget's missing property converts to 0, matches no case and falls
// through to the final nullptr.
enum class Marked { Tab = 1, TabList, Disclosure, Decorative };

Marked markOf(const QObject *object)
{
    return Marked(object->property(kRoleProperty).toInt());
}

QString buttonName(const QAbstractButton *button)
{
    if (!button->accessibleName().isEmpty())
        return button->accessibleName();
    // The mnemonic marker is removed, so "&Open" is read as "Open".
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return text;
}

// A button that is a tab or a disclosure rather than the check box Qt would make of it.
class MarkedButton : public QAccessibleWidget
{
public:
    MarkedButton(QAbstractButton *button, Marked mark)
        : QAccessibleWidget(button, mark == Marked::Tab ? QAccessible::PageTab : QAccessible::Button), m_mark(mark)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return buttonName(button());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Taken from isDown, which follows the button's pressed state; Qt does not compute it for
        // this role.
        state.pressed = button()->isDown();
        if (m_mark == Marked::Tab) {
            state.selectable = true;
            state.selected = button()->isChecked();
        } else {
            state.expandable = true;
            state.expanded = button()->isChecked();
            // Expanded and collapsed are always set opposite each other from the same checked
            // state.
            state.collapsed = !button()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // Press is listed only while the button is enabled, ahead of the inherited actions.
        if (button()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        // A press on a disabled button goes to the base class instead of clicking.
        if (actionName == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(object()); }

    Marked m_mark;
};

// Present in the tree, so the widgets around it keep their places, but never shown to a reader.
class DecorativeWidget : public QAccessibleWidget
{
public:
    explicit DecorativeWidget(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) { }

    // Returns no name, description or any other text, whatever is asked.
    QString text(QAccessible::Text) const override { return {}; }

    QAccessible::State state() const override
    {
        // A new State, not the inherited one, so invisible is the only flag set.
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    switch (markOf(object)) {
    case Marked::Tab:
    case Marked::Disclosure:
        // A tab or disclosure mark on something that is not a button gets null, which leaves Qt's
        // default interface in place.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return new MarkedButton(button, markOf(object));
        return nullptr;
    case Marked::TabList:
        return new QAccessibleWidget(widget, QAccessible::PageTabList);
    case Marked::Decorative:
        return new DecorativeWidget(widget);
    }
    return nullptr;
}

void mark(QWidget *widget, Marked role)
{
    // A function-local static: the factory is installed once per process, however many widgets are
    // marked.
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
}

// Qt reports a checkable button's change as "checked"; a reader of tabs and disclosures listens
// for "selected" and "expanded".
void announceCheckedAs(QAbstractButton *button, Marked role)
{
    QObject::connect(button, &QAbstractButton::toggled, button, [button, role] {
        if (!QAccessible::isActive())
            return;
        // The event names which states changed, not their new values; a disclosure flips both, so
        // both are flagged.
        QAccessible::State changed;
        if (role == Marked::Tab) {
            changed.selected = true;
        } else {
            changed.expanded = true;
            changed.collapsed = true;
        }
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace

void markAsTab(QAbstractButton *button)
{
    mark(button, Marked::Tab);
    announceCheckedAs(button, Marked::Tab);
}

void markAsTabList(QWidget *container)
{
    mark(container, Marked::TabList);
}

void markAsDisclosure(QAbstractButton *button)
{
    mark(button, Marked::Disclosure);
    announceCheckedAs(button, Marked::Disclosure);
}

void markAsDecorative(QWidget *widget)
{
    mark(widget, Marked::Decorative);
}

} // namespace AccessibleRoles
