/*
 * Flattens a list template's sections into rows: a header row for each section with a non-empty
 * header, then that section's non-null items. setList swaps the template and ties its
 * sectionsChanged signal to rebuild. rebuild resets the model, drops every per-item connection and
 * makes new ones. Each item's changed signal refreshes its own row and reports a possible change
 * in busy state. data answers header rows and item rows by role, and flags makes only items with a
 * handler selectable.
 */
#include "Car/Display/CarListModel.h"

#include "Localization/L10n.h"

#include <algorithm>

namespace carplay {

CarListModel::CarListModel(QObject *parent) : QAbstractListModel(parent) { }

CarListModel::~CarListModel() = default;

void CarListModel::setList(std::shared_ptr<ListTemplate> list)
{
    // Setting the same list again keeps the rows and connections as they are.
    if (list == m_list)
        return;
    // The old list's signal is cut before the pointer changes, so its section changes no longer
    // rebuild this model.
    disconnect(m_listConnection);
    m_list = std::move(list);
    if (m_list)
        m_listConnection = connect(m_list.get(), &ListTemplate::sectionsChanged, this, &CarListModel::rebuild);
    // Also runs for a null list, which leaves the model empty.
    rebuild();
}

void CarListModel::rebuild()
{
    beginResetModel();
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_rows.clear();
    if (m_list) {
        for (const ListSection &section : m_list->sections()) {
            if (!section.header.isEmpty())
                m_rows.append(Row{nullptr, section.header});
            for (const auto &item : section.items) {
                if (!item)
                    continue;
                // The row is captured when connecting; every rebuild replaces these connections,
                // so it stays right. Example: a header and two items give the items rows 1 and 2.
                const qsizetype row = m_rows.size();
                m_rows.append(Row{item, {}});
                m_connections.append(connect(item.get(), &ListItem::changed, this, [this, row] {
                    const QModelIndex changed = index(int(row));
                    Q_EMIT dataChanged(changed, changed);
                    Q_EMIT busyChanged();
                }));
            }
        }
    }
    endResetModel();
    // Emitted every time, since the new rows may differ in busy state from the old ones.
    Q_EMIT busyChanged();
}

std::shared_ptr<ListItem> CarListModel::item(const QModelIndex &index) const
{
    // Header rows hold no item, so they also give null.
    if (!index.isValid() || index.row() >= m_rows.size())
        return nullptr;
    return m_rows.at(index.row()).item;
}

bool CarListModel::hasBusyRows() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return row.item && row.item->isBusy(); });
}

int CarListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CarListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (!row.item) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.header;
        case HeaderRole:
            return true;
        default:
            return {};
        }
    }
    const ListItem &item = *row.item;
    const std::optional<PlaybackConfiguration> &playback = item.playbackConfiguration();
    switch (role) {
    case Qt::DisplayRole:
        return item.text();
    case DetailRole:
        return item.detailText().value_or(QString());
    case ImageRole:
        return item.image().value_or(QString());
    case AccessoryRole:
        return int(item.accessoryType());
    case PlayingRole:
        return item.isPlaying();
    case IndicatorTrailingRole:
        return item.playingIndicatorLocation() == PlayingIndicatorLocation::trailing;
    case BusyRole:
        return item.isBusy();
    case HeaderRole:
        return false;
    case ElapsedRole:
        // Seconds; 0 without a playback configuration, and the delegate draws no progress bar for
        // a zero duration.
        return playback ? playback->elapsedTime.seconds() : 0.0;
    case DurationRole:
        return playback ? playback->duration.seconds() : 0.0;
    case Qt::AccessibleTextRole:
        // One spoken line per row: the name, then what the detail says about it.
        return item.detailText() ? item.text() + QStringLiteral(", ") + *item.detailText() : item.text();
    case Qt::AccessibleDescriptionRole:
        // Busy takes precedence over playing.
        if (item.isBusy())
            return L10n::tr(QStringLiteral("Caricamento…"));
        if (item.isPlaying())
            return L10n::tr(QStringLiteral("In riproduzione"));
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags CarListModel::flags(const QModelIndex &index) const
{
    const std::shared_ptr<ListItem> row = item(index);
    // Headers are not enabled at all; items without a handler are enabled but cannot be selected.
    if (!row)
        return Qt::NoItemFlags;
    return row->hasHandler() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

} // namespace carplay
