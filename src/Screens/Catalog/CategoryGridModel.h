#pragma once

#include "Core/ChannelCategory.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// The cards of the catalog grid: the categories of one kind whose titles hold the filter text, in
// the order the playlist first named them. Titles are folded once per catalog (and again when the
// language's case rules change), so a keystroke only compares prepared keys.
class CategoryGridModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // "category_" followed by the category's identifier.
        IdentifierRole = Qt::UserRole + 1,
        CountRole,
    };

    static QString identifier(const ChannelCategory &category);

    explicit CategoryGridModel(QObject *parent = nullptr);

    // The whole catalog's categories, every kind, in stored order.
    void setCategories(const QList<ChannelCategory> &categories);
    void setKind(MediaKind kind);
    // Used exactly as typed; empty keeps every category of the kind.
    void setFilterText(const QString &text);
    // The language whose case rules the matching follows.
    void setLocale(const QLocale &locale);

    MediaKind kind() const { return m_kind; }
    const QString &filterText() const { return m_filterText; }

    const ChannelCategory &category(int row) const { return m_categories.at(m_rows.at(row)); }
    // The row of the card with this identifier, -1 when no shown card has it.
    int rowOf(const QString &identifier) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void foldTitles();
    QList<qsizetype> shownRows() const;
    void refilter();

    QList<ChannelCategory> m_categories;
    QStringList m_titleKeys; // in step with m_categories
    QList<qsizetype> m_rows; // positions in m_categories, ascending
    MediaKind m_kind = MediaKind::live;
    QString m_filterText;
    QString m_filterKey;
    QLocale m_locale;
};
