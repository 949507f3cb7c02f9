/*
 * Keeps a catalog's full category list beside a folded match key for each title, and shows as rows
 * only the positions of categories of the chosen kind whose key contains the folded filter text.
 * setCategories, setKind, setFilterText and setLocale all finish by recomputing the shown
 * positions through shownRows. foldTitles has to run first whenever titles or case rules change,
 * because shownRows reads m_titleKeys at the same positions as m_categories. Every change to the
 * shown rows is a full model reset, and data, flags and category all read through m_rows into
 * m_categories.
 */
#include "Screens/Catalog/CategoryGridModel.h"

#include "Localization/L10n.h"
#include "Screens/Catalog/CatalogCategoryFilter.h"

#include <algorithm>

// The locale starts as the application's L10n locale, so keys folded before any setLocale call
// follow its case rules.
CategoryGridModel::CategoryGridModel(QObject *parent) : QAbstractListModel(parent), m_locale(L10n::locale()) { }

QString CategoryGridModel::identifier(const ChannelCategory &category)
{
    // A category whose id is "42" becomes "category_42"; rowOf compares against this same string.
    return QStringLiteral("category_") + category.id;
}

void CategoryGridModel::setCategories(const QList<ChannelCategory> &categories)
{
    // The same positions may now hold other categories, so the cards are replaced even when the
    // positions stay; the old ones stay readable until the reset begins.
    beginResetModel();
    m_categories = categories;
    // Keys are folded before shownRows runs, because shownRows reads m_titleKeys at the new
    // catalog's positions.
    foldTitles();
    m_rows = shownRows();
    endResetModel();
}

void CategoryGridModel::setKind(MediaKind kind)
{
    m_kind = kind;
    // No refolding is needed here: the keys depend only on titles and locale, not on kind.
    refilter();
}

void CategoryGridModel::setFilterText(const QString &text)
{
    m_filterText = text;
    // The filter key is folded with the same locale as the title keys, so the two compare like
    // with like.
    m_filterKey = CatalogCategoryFilter::matchKey(text, m_locale);
    refilter();
}

void CategoryGridModel::setLocale(const QLocale &locale)
{
    // Keys are refolded only when hasOwnCaseRules answers differently for the new locale than for
    // the old one; otherwise the locale is stored and the existing keys and rows stay as they are.
    const bool rulesChange =
        CatalogCategoryFilter::hasOwnCaseRules(locale) != CatalogCategoryFilter::hasOwnCaseRules(m_locale);
    m_locale = locale;
    if (!rulesChange)
        return;
    foldTitles();
    // The text is kept as typed in m_filterText so that its key can be folded again here.
    m_filterKey = CatalogCategoryFilter::matchKey(m_filterText, m_locale);
    refilter();
}

void CategoryGridModel::foldTitles()
{
    m_titleKeys.clear();
    m_titleKeys.reserve(m_categories.size());
    for (const ChannelCategory &category : std::as_const(m_categories))
        m_titleKeys.append(CatalogCategoryFilter::matchKey(category.title, m_locale));
}

QList<qsizetype> CategoryGridModel::shownRows() const
{
    QList<qsizetype> rows;
    rows.reserve(m_rows.size());
    // An empty text keeps every title and skips matching; a non-empty one is matched as a
    // substring of each title's folded key.
    const bool everyTitle = m_filterText.isEmpty();
    // Walking the categories in stored order keeps m_rows ascending.
    for (qsizetype i = 0; i < m_categories.size(); ++i) {
        if (m_categories.at(i).kind == m_kind && (everyTitle || m_titleKeys.at(i).contains(m_filterKey)))
            rows.append(i);
    }
    return rows;
}

void CategoryGridModel::refilter()
{
    QList<qsizetype> rows = shownRows();
    // A keystroke that keeps the same cards leaves the grid's layout alone. Compared element by
    // element: Qt 6.4's list comparison hands memcmp a null pointer for an empty list.
    if (std::ranges::equal(rows, m_rows))
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int CategoryGridModel::rowOf(const QString &identifier) const
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        // The search covers shown rows only, so a category that the kind or filter hides gives -1
        // even though it is in m_categories.
        if (CategoryGridModel::identifier(m_categories.at(m_rows.at(row))) == identifier)
            return int(row);
    }
    return -1;
}

int CategoryGridModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CategoryGridModel::data(const QModelIndex &index, int role) const
{
    // Indices beyond the shown rows answer an empty variant instead of reaching m_rows.at.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ChannelCategory &shown = category(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return shown.title;
    case Qt::AccessibleDescriptionRole:
        // The count is formatted by L10n::number before it fills the translated text's
        // placeholder.
        return L10n::tr(QStringLiteral("Contenuti: %@"), L10n::number(shown.count));
    case IdentifierRole:
        return identifier(shown);
    case CountRole:
        return shown.count;
    default:
        return {};
    }
}

Qt::ItemFlags CategoryGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid card is enabled, selectable and childless; none is editable or draggable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
