#pragma once

#include "Car/Templates/Template.h"

#include <QList>

#include <memory>

namespace carplay {

// Tabs along the bottom of the car screen, each showing one template under its tab title and
// image. Only ever a root: it cannot be pushed.
class TabBarTemplate : public Template
{
    Q_OBJECT

public:
    // The most tabs the connected car shows (its default while none is connected).
    static int maximumTabCount();

    // Tabs past the car's limit are left out, as the car would never show them.
    explicit TabBarTemplate(QList<std::shared_ptr<Template>> templates);
    ~TabBarTemplate() override;

    const QList<std::shared_ptr<Template>> &templates() const { return m_templates; }
    std::shared_ptr<Template> selectedTemplate() const;
    int selectedIndex() const { return m_selectedIndex; }
    // What the car does when the driver picks a tab; an index out of range does nothing.
    void selectTemplate(int index);

Q_SIGNALS:
    void selectedTemplateChanged();

private:
    QList<std::shared_ptr<Template>> m_templates;
    int m_selectedIndex = 0;
};

} // namespace carplay
