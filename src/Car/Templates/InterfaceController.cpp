/*
 * Applies the car's navigation rules. Each operation first checks that the controller is still
 * connected, then checks its own preconditions in a fixed order and reports the first one that
 * fails. On success it changes the stack or the presented alert at once, emits the matching
 * signal, and then reports. Completions always go through report, which delays them to a later
 * turn of the event loop. retire clears everything, and every later operation then fails with
 * notConnected.
 */
#include "Car/Templates/InterfaceController.h"

#include "Car/Templates/AlertTemplate.h"
#include "Car/Templates/TabBarTemplate.h"

#include <QTimer>

namespace carplay {

QString TemplateError::description() const
{
    switch (kind) {
    case Kind::notConnected:
        return QStringLiteral("the car is no longer connected");
    case Kind::noRootTemplate:
        return QStringLiteral("no root template has been set");
    case Kind::alreadyInHierarchy:
        return QStringLiteral("the template is already in the navigation hierarchy");
    case Kind::tabBarNotPushable:
        return QStringLiteral("a tab bar can only be a root template");
    case Kind::wrongTemplateKind:
        return QStringLiteral("this kind of template cannot be used here");
    case Kind::depthLimitReached:
        return QStringLiteral("the car's navigation depth limit is reached");
    case Kind::notInStack:
        return QStringLiteral("the template is not in the navigation stack");
    case Kind::atRoot:
        return QStringLiteral("the root template cannot be popped");
    case Kind::alreadyPresenting:
        return QStringLiteral("another template is already presented");
    case Kind::nothingPresented:
        return QStringLiteral("no template is presented");
    }
    // This is reached only when kind holds a value outside the enumeration, and it gives an empty
    // string.
    return {};
}

// A negative depth is clamped to zero, and a depth of zero allows no pushes above the root.
InterfaceController::InterfaceController(int maximumPushDepth, QObject *parent)
    : QObject(parent), m_maximumPushDepth(qMax(maximumPushDepth, 0))
{
}

InterfaceController::~InterfaceController() = default;

void InterfaceController::setPrefersDarkUserInterfaceStyle(bool prefersDark)
{
    m_prefersDark = prefersDark;
}

void InterfaceController::report(TemplateCompletion completion, std::optional<TemplateError> error)
{
    // An empty completion means the caller wants no answer; the operation has already been applied
    // either way.
    if (!completion)
        return;
    // The car answers once it has drawn the change: later, never inside the call. No context
    // object, so the answer comes even if the car goes meanwhile.
    QTimer::singleShot(0, [completion = std::move(completion), error] { completion(!error, error); });
}

bool InterfaceController::isInHierarchy(const Template *candidate) const
{
    for (const auto &entry : m_stack) {
        if (entry.get() == candidate)
            return true;
    }
    // Tabs count as part of the hierarchy only when the root itself is a tab bar.
    if (const auto *tabs = qobject_cast<const TabBarTemplate *>(rootTemplate().get())) {
        for (const auto &tab : tabs->templates()) {
            if (tab.get() == candidate)
                return true;
        }
    }
    return false;
}

void InterfaceController::setRootTemplate(std::shared_ptr<Template> rootTemplate, bool, TemplateCompletion completion)
{
    if (!m_connected)
        return report(std::move(completion), TemplateError{TemplateError::Kind::notConnected});
    if (!rootTemplate || qobject_cast<AlertTemplate *>(rootTemplate.get()))
        return report(std::move(completion), TemplateError{TemplateError::Kind::wrongTemplateKind});
    // The new root replaces the whole stack, so every pushed template is dropped, while the
    // presented alert stays as it is.
    m_stack = {std::move(rootTemplate)};
    Q_EMIT templatesChanged();
    report(std::move(completion), std::nullopt);
}

void InterfaceController::pushTemplate(std::shared_ptr<Template> pushed, bool, TemplateCompletion completion)
{
    using Kind = TemplateError::Kind;
    if (!m_connected)
        return report(std::move(completion), TemplateError{Kind::notConnected});
    if (!pushed || qobject_cast<AlertTemplate *>(pushed.get()))
        return report(std::move(completion), TemplateError{Kind::wrongTemplateKind});
    if (qobject_cast<TabBarTemplate *>(pushed.get()))
        return report(std::move(completion), TemplateError{Kind::tabBarNotPushable});
    if (m_stack.isEmpty())
        return report(std::move(completion), TemplateError{Kind::noRootTemplate});
    if (isInHierarchy(pushed.get()))
        return report(std::move(completion), TemplateError{Kind::alreadyInHierarchy});
    // size()-1 is the number of templates pushed above the root. With a limit of 2 and the stack
    // [root, a, b], 3-1 = 2 >= 2, so the push is refused.
    if (m_stack.size() - 1 >= m_maximumPushDepth)
        return report(std::move(completion), TemplateError{Kind::depthLimitReached});
    m_stack.append(std::move(pushed));
    Q_EMIT templatesChanged();
    report(std::move(completion), std::nullopt);
}

void InterfaceController::popTemplate(bool, TemplateCompletion completion)
{
    if (!m_connected)
        return report(std::move(completion), TemplateError{TemplateError::Kind::notConnected});
    // A stack holding only the root reports atRoot. An empty stack, where no root has been set
    // yet, also reports atRoot and not noRootTemplate.
    if (m_stack.size() < 2)
        return report(std::move(completion), TemplateError{TemplateError::Kind::atRoot});
    m_stack.removeLast();
    Q_EMIT templatesChanged();
    report(std::move(completion), std::nullopt);
}

void InterfaceController::popToRootTemplate(bool animated, TemplateCompletion completion)
{
    // With no root set, rootTemplate() gives null and popToTemplate reports notInStack.
    popToTemplate(rootTemplate(), animated, std::move(completion));
}

void InterfaceController::popToTemplate(std::shared_ptr<Template> target, bool, TemplateCompletion completion)
{
    if (!m_connected)
        return report(std::move(completion), TemplateError{TemplateError::Kind::notConnected});
    // indexOf compares shared pointers, so the target must be the same object as the stack entry.
    // A null target skips the search.
    const qsizetype index = target ? m_stack.indexOf(target) : -1;
    if (index < 0)
        return report(std::move(completion), TemplateError{TemplateError::Kind::notInStack});
    // Popping to the template that is already on top succeeds without emitting templatesChanged.
    if (index + 1 < m_stack.size()) {
        m_stack.resize(index + 1);
        Q_EMIT templatesChanged();
    }
    report(std::move(completion), std::nullopt);
}

void InterfaceController::presentTemplate(std::shared_ptr<Template> presented, bool, TemplateCompletion completion)
{
    if (!m_connected)
        return report(std::move(completion), TemplateError{TemplateError::Kind::notConnected});
    // A null template also fails this cast and reports wrongTemplateKind.
    if (!qobject_cast<AlertTemplate *>(presented.get()))
        return report(std::move(completion), TemplateError{TemplateError::Kind::wrongTemplateKind});
    // A second alert is refused; it neither replaces nor queues behind the one shown.
    if (m_presented)
        return report(std::move(completion), TemplateError{TemplateError::Kind::alreadyPresenting});
    m_presented = std::move(presented);
    Q_EMIT presentedTemplateChanged();
    report(std::move(completion), std::nullopt);
}

void InterfaceController::dismissTemplate(bool, TemplateCompletion completion)
{
    if (!m_connected)
        return report(std::move(completion), TemplateError{TemplateError::Kind::notConnected});
    if (!m_presented)
        return report(std::move(completion), TemplateError{TemplateError::Kind::nothingPresented});
    m_presented.reset();
    Q_EMIT presentedTemplateChanged();
    report(std::move(completion), std::nullopt);
}

void InterfaceController::retire()
{
    // Both signals are emitted unconditionally, so views drop whatever they showed, even if it was
    // already empty.
    m_connected = false;
    m_stack.clear();
    m_presented.reset();
    Q_EMIT templatesChanged();
    Q_EMIT presentedTemplateChanged();
}

} // namespace carplay
