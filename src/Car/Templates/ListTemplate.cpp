/*
 * Keeps lists within the row limit of the car connected now. Both the constructor and
 * updateSections pass their sections through limited, which reads the car's current limit each
 * time it runs.
 */
#include "Car/Templates/ListTemplate.h"

#include "Car/Templates/TemplateApplicationScene.h"

namespace carplay {

int ListTemplate::maximumItemCount()
{
    // With no car connected, this falls back to the value of a default-constructed
    // CarCapabilities.
    return TemplateApplicationScene::connectedCar().value_or(CarCapabilities()).maximumItemCount;
}

ListTemplate::ListTemplate(QString title, QList<ListSection> sections)
    : m_title(std::move(title)), m_sections(limited(std::move(sections)))
{
}

ListTemplate::~ListTemplate() = default;

int ListTemplate::itemCount() const
{
    int count = 0;
    for (const ListSection &section : m_sections)
        count += int(section.items.size());
    return count;
}

void ListTemplate::setEmptyViewTitleVariants(QStringList variants)
{
    m_emptyViewTitleVariants = std::move(variants);
    Q_EMIT changed();
}

void ListTemplate::setEmptyViewSubtitleVariants(QStringList variants)
{
    m_emptyViewSubtitleVariants = std::move(variants);
    Q_EMIT changed();
}

void ListTemplate::updateSections(QList<ListSection> sections)
{
    m_sections = limited(std::move(sections));
    Q_EMIT sectionsChanged();
}

QList<ListSection> ListTemplate::limited(QList<ListSection> sections)
{
    // room is the number of rows still allowed. With a limit of 5 and sections of 3, 4 and 2 rows,
    // the first is kept whole, the second is cut to 2, and the third is dropped. A negative limit
    // acts as zero and drops every section.
    qsizetype room = qMax(maximumItemCount(), 0);
    QList<ListSection> kept;
    for (ListSection &section : sections) {
        if (room == 0)
            break;
        if (section.items.size() > room)
            section.items.resize(room);
        room -= section.items.size();
        kept.append(std::move(section));
    }
    return kept;
}

} // namespace carplay
