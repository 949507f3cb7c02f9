#pragma once

#include "Car/Templates/Template.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace carplay {

// Why the car refused a template operation. For the app's logs, never shown to the driver.
struct TemplateError
{
    enum class Kind {
        notConnected, // the car this controller belonged to has gone
        noRootTemplate, // nothing to push onto yet
        alreadyInHierarchy, // the template is in the stack or a tab of the root already
        tabBarNotPushable,
        wrongTemplateKind, // an alert pushed or made a root, a list presented
        depthLimitReached, // the car's push-depth limit
        notInStack,
        atRoot,
        alreadyPresenting,
        nothingPresented,
    };

    Kind kind;

    QString description() const;
    friend bool operator==(const TemplateError &, const TemplateError &) = default;
};

// What an operation reports once the car has done it: success, or failure with its reason.
using TemplateCompletion = std::function<void(bool success, std::optional<TemplateError> error)>;

// The car's navigation for one connection: a root template with a stack of pushed templates above
// it, and at most one presented template (an alert) over everything. Every operation changes the
// stack at once and reports through its completion later, on the GUI thread, exactly once. The
// scene makes one per connection and retires it at disconnection; the app holds it weakly.
class InterfaceController : public QObject
{
    Q_OBJECT

public:
    ~InterfaceController() override;

    bool isConnected() const { return m_connected; }

    bool prefersDarkUserInterfaceStyle() const { return m_prefersDark; }
    void setPrefersDarkUserInterfaceStyle(bool prefersDark);

    // The car draws without transitions, so `animated` changes nothing but is kept for callers.
    void setRootTemplate(std::shared_ptr<Template> rootTemplate, bool animated, TemplateCompletion completion = {});
    void pushTemplate(std::shared_ptr<Template> pushed, bool animated, TemplateCompletion completion = {});
    void popTemplate(bool animated, TemplateCompletion completion = {});
    void popToRootTemplate(bool animated, TemplateCompletion completion = {});
    void popToTemplate(std::shared_ptr<Template> target, bool animated, TemplateCompletion completion = {});
    void presentTemplate(std::shared_ptr<Template> presented, bool animated, TemplateCompletion completion = {});
    void dismissTemplate(bool animated, TemplateCompletion completion = {});

    std::shared_ptr<Template> rootTemplate() const { return m_stack.value(0); }
    std::shared_ptr<Template> topTemplate() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    // The navigation stack, root first.
    const QList<std::shared_ptr<Template>> &templates() const { return m_stack; }
    const std::shared_ptr<Template> &presentedTemplate() const { return m_presented; }

    // How many templates the car lets the app push above the root.
    int maximumPushDepth() const { return m_maximumPushDepth; }

Q_SIGNALS:
    void templatesChanged();
    void presentedTemplateChanged();

private:
    friend class TemplateApplicationScene;
    InterfaceController(int maximumPushDepth, QObject *parent);

    // The car has gone: everything is taken off the screen and every later operation fails.
    void retire();
    bool isInHierarchy(const Template *candidate) const;
    static void report(TemplateCompletion completion, std::optional<TemplateError> error);

    QList<std::shared_ptr<Template>> m_stack;
    std::shared_ptr<Template> m_presented;
    int m_maximumPushDepth = 0;
    bool m_prefersDark = false;
    bool m_connected = true;
};

} // namespace carplay
