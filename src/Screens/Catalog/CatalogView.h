#pragma once

#include "Core/ChannelCategory.h"
#include "Core/MediaKind.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class CatalogFilterField;
class CatalogHeaderCard;
class CatalogKindPicker;
class CategoryGridModel;
class CategoryGridView;
class EmptyLibraryView;
class LibraryModel;
class QLabel;
class QScrollArea;

// The root of the "Catalogo" tab: the category browser. One scrolling column holds the category
// filter, the header card with the whole catalog's totals, the kind picker, the number of matching
// categories and the grid of category cards (or the empty state); the catalog's work shows in the
// window's activity bar, outside the column, so the cards never move under the pointer. It reads the published catalog
// summary only. The kind and the filter text live in this object, so they last as long as the tab keeps it: across
// opened categories, tab switches and language changes. GUI thread only.
class CatalogView : public QWidget
{
    Q_OBJECT

public:
    // Windows narrower than this are the desktop's compact size: no navigation bar, the title
    // "Catalogo" instead.
    static constexpr int kCompactWidthLimit = 700;
    static constexpr int kInset = 20;
    static constexpr int kSpacing = 24;

    explicit CatalogView(LibraryModel &library, QWidget *parent = nullptr);
    ~CatalogView() override;

    MediaKind kind() const;
    void setKind(MediaKind kind);
    QString categorySearch() const;
    void setCategorySearch(const QString &text);

    // Gives the keyboard to the category cards (the current one), or to the filter when none shows.
    void focusFirstControl();

    // What the container's navigation bar shows: "Catalogo" translated when compact, empty otherwise.
    QString navigationTitle() const;
    // True when compact: the container hides its navigation bar.
    bool prefersNavigationBarHidden() const;

    // The card with this identifier ("category_" + the category's id), when it is shown.
    QModelIndex cardIndex(const QString &identifier) const;
    // Scrolls the card into sight and answers its rectangle in the grid viewport's coordinates;
    // empty when no shown card has that identifier.
    QRect revealCard(const QString &identifier);

Q_SIGNALS:
    // A card was opened by click, Enter, Space or assistive technology; the navigation stack
    // shows that category's channels.
    void categorySelected(const ChannelCategory &category);
    // navigationTitle() or prefersNavigationBarHidden() changed.
    void navigationAppearanceChanged();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSnapshot();
    void showCards();
    void retranslate();
    void watchWindow();
    void updateCompactness();
    QRect reveal(const QModelIndex &index);

    LibraryModel &m_library;
    CategoryGridModel *m_model = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    CatalogFilterField *m_filter = nullptr;
    CatalogHeaderCard *m_header = nullptr;
    CatalogKindPicker *m_picker = nullptr;
    QLabel *m_sectionTitle = nullptr;
    QLabel *m_count = nullptr;
    CategoryGridView *m_grid = nullptr;
    EmptyLibraryView *m_empty = nullptr;
    QPointer<QWidget> m_window;
    bool m_compact = true;
};
