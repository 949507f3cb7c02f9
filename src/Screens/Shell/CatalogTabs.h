#pragma once

#include <QList>
#include <QWidget>

class LibraryModel;
class NavigationStack;
class QButtonGroup;
class QStackedWidget;
class QToolButton;
class SearchView;

// The four tabs of a catalog with entries: Catalogo, Cerca, Preferiti, Impostazioni, each in a
// navigation stack of its own. A new tab view opens on the first tab; the screens inside keep their
// state for as long as the tab view lives.
class CatalogTabs : public QWidget
{
    Q_OBJECT

public:
    enum class Tab { Catalog, Search, Favorites, Settings };

    explicit CatalogTabs(LibraryModel &library, QWidget *parent = nullptr);

    Tab currentTab() const;
    // Shows the tab; choosing "Cerca" puts the keyboard in its search field.
    void selectTab(Tab tab);
    // Gives the keyboard to the first thing a user acts on: the catalog's category cards.
    void focusFirstControl();
    NavigationStack *stack(Tab tab) const;
    QToolButton *tabButton(Tab tab) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void addTab(Tab tab, const char *objectName, QWidget *root);
    void retranslate();

    QButtonGroup *m_buttons = nullptr;
    QStackedWidget *m_pages = nullptr;
    QList<QToolButton *> m_tabButtons;
    QList<NavigationStack *> m_stacks;
};
