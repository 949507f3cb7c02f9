/*
 * Builds a tab bar from a list of templates and tracks which tab is selected. It caps the list at
 * the connected car's tab limit and signals each valid selection.
 */
#include "Car/Templates/TabBarTemplate.h"

#include "Car/Templates/TemplateApplicationScene.h"

namespace carplay {

int TabBarTemplate::maximumTabCount()
{
    // With no car connected, the default capabilities answer, so the limit is 4.
    return TemplateApplicationScene::connectedCar().value_or(CarCapabilities()).maximumTabCount;
}

TabBarTemplate::TabBarTemplate(QList<std::shared_ptr<Template>> templates) : m_templates(std::move(templates))
{
    // A negative car limit counts as 0, which leaves the bar with no tabs.
    const int limit = qMax(maximumTabCount(), 0);
    if (m_templates.size() > limit) {
        qWarning("carplay: %d tabs given, the car shows %d", int(m_templates.size()), limit);
        m_templates.resize(limit);
    }
}

TabBarTemplate::~TabBarTemplate() = default;

std::shared_ptr<Template> TabBarTemplate::selectedTemplate() const
{
    // QList::value gives a null pointer for an index out of range, such as 0 on an empty bar.
    return m_templates.value(m_selectedIndex);
}

void TabBarTemplate::selectTemplate(int index)
{
    if (index < 0 || index >= m_templates.size())
        return;
    m_selectedIndex = index;
    Q_EMIT selectedTemplateChanged();
}

} // namespace carplay
