#pragma once

#include "Car/Templates/ListItem.h"
#include "Car/Templates/Template.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace carplay {

// A group of rows of a list, with an optional header.
struct ListSection
{
    QList<std::shared_ptr<ListItem>> items;
    QString header;
};

// A titled list of sections. While it has no rows the car shows its empty-view texts instead.
class ListTemplate : public Template
{
    Q_OBJECT

public:
    // The most rows the connected car shows in one list (its default while none is connected);
    // read it again every time a list is filled, since the next car may differ.
    static int maximumItemCount();

    ListTemplate(QString title, QList<ListSection> sections);
    ~ListTemplate() override;

    const QString &title() const { return m_title; }
    const QList<ListSection> &sections() const { return m_sections; }
    int itemCount() const;

    // The car shows the first text of each list that it can fit.
    const QStringList &emptyViewTitleVariants() const { return m_emptyViewTitleVariants; }
    void setEmptyViewTitleVariants(QStringList variants);
    const QStringList &emptyViewSubtitleVariants() const { return m_emptyViewSubtitleVariants; }
    void setEmptyViewSubtitleVariants(QStringList variants);

    // Replaces every row at once, also while the list is on screen. Rows past the car's limit are
    // dropped, as the car would never show them.
    void updateSections(QList<ListSection> sections);

Q_SIGNALS:
    void sectionsChanged();

private:
    static QList<ListSection> limited(QList<ListSection> sections);

    QString m_title;
    QList<ListSection> m_sections;
    QStringList m_emptyViewTitleVariants;
    QStringList m_emptyViewSubtitleVariants;
};

} // namespace carplay
