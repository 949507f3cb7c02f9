#pragma once

#include "Car/Templates/ListItem.h"
#include "Car/Templates/ListTemplate.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>

#include <memory>

namespace carplay {

// The rows of one car list as the car display draws them: section headers and items, flattened.
// It holds the rows it shows, so a row tapped while the app replaces the list stays alive.
class CarListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        DetailRole = Qt::UserRole + 1,
        ImageRole, // symbol name
        AccessoryRole, // AccessoryType
        PlayingRole,
        IndicatorTrailingRole,
        BusyRole,
        HeaderRole, // a section header, not a row
        ElapsedRole, // seconds, from the playback configuration
        DurationRole,
    };

    explicit CarListModel(QObject *parent = nullptr);
    ~CarListModel() override;

    void setList(std::shared_ptr<ListTemplate> list);
    const std::shared_ptr<ListTemplate> &list() const { return m_list; }
    // The item of a row; none for a header.
    std::shared_ptr<ListItem> item(const QModelIndex &index) const;
    bool hasBusyRows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void busyChanged();

private:
    struct Row
    {
        std::shared_ptr<ListItem> item;
        QString header;
    };

    void rebuild();

    std::shared_ptr<ListTemplate> m_list;
    QList<Row> m_rows;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_listConnection;
};

} // namespace carplay
