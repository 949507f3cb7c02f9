#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// What a page shows in its navigation bar: a title, whether the bar shows at all, and a search field
// of the page's own that the bar places below its title row. A page owns one as a direct child;
// NavigationItem::of(page) finds or makes it. The search field goes with the page, wherever the bar
// has put it.
class NavigationItem : public QObject
{
    Q_OBJECT

public:
    static NavigationItem *of(QWidget *page);
    ~NavigationItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    bool isBarHidden() const { return m_barHidden; }
    void setBarHidden(bool hidden);

    // Shown in the bar's drawer while the page is on top and `isSearchPresented` holds.
    QWidget *searchField() const { return m_searchField; }
    void setSearchField(QWidget *field);
    bool isSearchPresented() const { return m_searchPresented; }
    void setSearchPresented(bool presented);
    // A button in the bar that presents the search field (for fields that are not always shown).
    bool offersSearchButton() const { return m_searchButton; }
    void setOffersSearchButton(bool offers);

    // A field inside the page itself (a filter) that the keyboard's find command goes to when the
    // page has no search field in the bar.
    QWidget *filterField() const { return m_filterField; }
    void setFilterField(QWidget *field);

Q_SIGNALS:
    void changed();

private:
    explicit NavigationItem(QWidget *page);

    QString m_title;
    bool m_barHidden = false;
    QPointer<QWidget> m_searchField;
    QPointer<QWidget> m_filterField;
    bool m_searchPresented = false;
    bool m_searchButton = false;
};

// One tab's navigation: a root page and the pages pushed over it, with a bar holding the way back,
// the top page's title and its search field. Alt+Left and the mouse's back button go back, as on
// any desktop. Pushed pages are owned by the stack and deleted when popped. GUI thread only.
class NavigationStack : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationStack(QWidget *root, QWidget *parent = nullptr);
    ~NavigationStack() override;

    void push(QWidget *page);
    // Does nothing at the root.
    void pop();
    void popToRoot();

    int depth() const { return int(m_pages.size()); }
    // From the root up to the top.
    QList<QWidget *> pages() const;
    QWidget *top() const;
    QWidget *root() const;

    // The stack showing `widget`, if any.
    static NavigationStack *containing(const QWidget *widget);

    // Gives the keyboard to the top page's search field, presenting it, or else to its filter
    // field; false when the page has neither.
    bool focusSearchField();

Q_SIGNALS:
    void topChanged(QWidget *top);

protected:
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTop();
    void refreshBar();
    void retranslate();

    QList<QPointer<QWidget>> m_pages;
    // Where the keyboard was on each page below the top when the next one was pushed over it.
    QList<QPointer<QWidget>> m_focusBelow;
    QWidget *m_bar = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_searchButton = nullptr;
    QGridLayout *m_row = nullptr;
    QVBoxLayout *m_drawer = nullptr;
    QPointer<QWidget> m_drawerField;
    QStackedWidget *m_stack = nullptr;
};
