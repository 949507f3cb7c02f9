#include "Look/NavigationStack.h"

#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

NavigationItem *NavigationItem::of(QWidget *page)
{
    if (auto *item = page->findChild<NavigationItem *>(QString(), Qt::FindDirectChildrenOnly))
        return item;
    return new NavigationItem(page);
}

NavigationItem::NavigationItem(QWidget *page) : QObject(page) { }

NavigationItem::~NavigationItem()
{
    // The bar took the field in among its own children; left there, every page popped would leave
    // its field behind.
    delete m_searchField.data();
}

void NavigationItem::setTitle(const QString &title)
{
    m_title = title;
    Q_EMIT changed();
}

void NavigationItem::setBarHidden(bool hidden)
{
    m_barHidden = hidden;
    Q_EMIT changed();
}

void NavigationItem::setSearchField(QWidget *field)
{
    m_searchField = field;
    Q_EMIT changed();
}

void NavigationItem::setSearchPresented(bool presented)
{
    m_searchPresented = presented;
    Q_EMIT changed();
}

void NavigationItem::setFilterField(QWidget *field)
{
    m_filterField = field;
}

void NavigationItem::setOffersSearchButton(bool offers)
{
    m_searchButton = offers;
    Q_EMIT changed();
}

NavigationStack::NavigationStack(QWidget *root, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationStack"));

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("navigationBar"));
    m_bar->setAutoFillBackground(true);
    QPalette barPalette = m_bar->palette();
    barPalette.setColor(QPalette::Window, Theme::background());
    m_bar->setPalette(barPalette);

    m_back = new QToolButton(m_bar);
    m_back->setObjectName(QStringLiteral("navigationBack"));
    m_back->setAutoRaise(true);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setIconSize(QSize(20, 20));
    m_back->setMinimumSize(44, 44);
    m_back->setFocusPolicy(Qt::StrongFocus);
    connect(m_back, &QToolButton::clicked, this, &NavigationStack::pop);

    m_title = new QLabel(m_bar);
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setFont(Theme::font(Theme::TextStyle::Headline));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);

    m_searchButton = new QToolButton(m_bar);
    m_searchButton->setObjectName(QStringLiteral("navigationSearch"));
    // Checked while the page's search field is open: the button shows it, and says so.
    m_searchButton->setCheckable(true);
    m_searchButton->setAutoRaise(true);
    m_searchButton->setIconSize(QSize(20, 20));
    m_searchButton->setMinimumSize(44, 44);
    m_searchButton->setFocusPolicy(Qt::StrongFocus);
    m_searchButton->setStyleSheet(
        QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 10px; background: transparent; }"
                       "QToolButton:checked { background: %1; }"
                       "QToolButton:focus { border-color: %2; }")
            .arg(Theme::surface().lighter(140).name(), Theme::primaryText().name()));
    AccessibleRoles::markAsDisclosure(m_searchButton);
    connect(m_searchButton, &QToolButton::clicked, this, [this] {
        if (QWidget *page = top()) {
            NavigationItem *item = NavigationItem::of(page);
            item->setSearchPresented(!item->isSearchPresented());
            if (item->isSearchPresented() && item->searchField())
                item->searchField()->setFocus(Qt::OtherFocusReason);
        }
    });

    // Three columns, the outer two kept equally wide, so the title stands in the middle of the bar
    // whichever buttons beside it show.
    m_row = new QGridLayout;
    m_row->setContentsMargins(8, 0, 8, 0);
    // No spacing of the grid's own: it stands only beside columns that show something.
    m_row->setHorizontalSpacing(0);
    m_title->setContentsMargins(8, 0, 8, 0);
    m_row->addWidget(m_back, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    m_row->addWidget(m_title, 0, 1);
    m_row->addWidget(m_searchButton, 0, 2, Qt::AlignTrailing | Qt::AlignVCenter);
    m_row->setColumnStretch(1, 1);
    m_drawer = new QVBoxLayout;
    m_drawer->setContentsMargins(16, 0, 16, 8);
    auto *barLayout = new QVBoxLayout(m_bar);
    barLayout->setContentsMargins(0, 4, 0, 4);
    barLayout->setSpacing(4);
    barLayout->addLayout(m_row);
    barLayout->addLayout(m_drawer);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("navigationPages"));
    // Orca names an unnamed stack "layered pane".
    m_stack->setAccessibleName(QStringLiteral(" "));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);

    auto *back = new QAction(this);
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    // The whole window's: from the tab bar too, where the arrows alone move between the tabs. Only the
    // stack on screen takes it, as a hidden widget's shortcuts do not fire.
    back->setShortcutContext(Qt::WindowShortcut);
    connect(back, &QAction::triggered, this, &NavigationStack::pop);
    addAction(back);

    m_pages << root;
    m_stack->addWidget(root);
    root->installEventFilter(this);
    connect(NavigationItem::of(root), &NavigationItem::changed, this, &NavigationStack::refreshBar);
    retranslate();
    showTop();
}

NavigationStack::~NavigationStack()
{
    // The widget base class hides the pages before it deletes them, and a page that closes its
    // search field on hiding would otherwise call into a stack that is already half gone.
    for (const QPointer<QWidget> &page : std::as_const(m_pages)) {
        if (!page)
            continue;
        page->removeEventFilter(this);
        disconnect(NavigationItem::of(page), nullptr, this, nullptr);
    }
}

QWidget *NavigationStack::top() const
{
    return m_pages.isEmpty() ? nullptr : m_pages.constLast().data();
}

QWidget *NavigationStack::root() const
{
    return m_pages.isEmpty() ? nullptr : m_pages.constFirst().data();
}

NavigationStack *NavigationStack::containing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<NavigationStack *>(const_cast<QWidget *>(w)))
            return stack;
    }
    return nullptr;
}

bool NavigationStack::focusSearchField()
{
    QWidget *page = top();
    if (!page)
        return false;
    NavigationItem *item = NavigationItem::of(page);
    if (QWidget *field = item->searchField()) {
        item->setSearchPresented(true);
        field->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (QWidget *field = item->filterField(); field && field->isVisible()) {
        field->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

void NavigationStack::push(QWidget *page)
{
    QWidget *focused = QApplication::focusWidget();
    m_focusBelow << (focused && isAncestorOf(focused) ? focused : nullptr);
    m_pages << page;
    m_stack->addWidget(page);
    page->installEventFilter(this);
    connect(NavigationItem::of(page), &NavigationItem::changed, this, &NavigationStack::refreshBar);
    showTop();
}

void NavigationStack::pop()
{
    if (m_pages.size() <= 1)
        return;
    QPointer<QWidget> leaving = m_pages.takeLast();
    const QPointer<QWidget> focusBelow = m_focusBelow.isEmpty() ? nullptr : m_focusBelow.takeLast();
    const bool focusWasInside = leaving && leaving->isAncestorOf(QApplication::focusWidget());
    showTop();
    // Back where the keyboard was before this page opened, when it was on the page going away.
    if (focusWasInside && focusBelow && focusBelow->isVisible())
        focusBelow->setFocus(Qt::OtherFocusReason);
    if (leaving) {
        m_stack->removeWidget(leaving);
        leaving->deleteLater();
    }
}

QList<QWidget *> NavigationStack::pages() const
{
    QList<QWidget *> pages;
    for (const QPointer<QWidget> &page : m_pages) {
        if (page)
            pages << page;
    }
    return pages;
}

void NavigationStack::popToRoot()
{
    while (m_pages.size() > 1)
        pop();
}

void NavigationStack::showTop()
{
    QWidget *page = top();
    if (!page)
        return;
    m_stack->setCurrentWidget(page);
    refreshBar();
    Q_EMIT topChanged(page);
}

void NavigationStack::refreshBar()
{
    QWidget *page = top();
    if (!page)
        return;
    NavigationItem *item = NavigationItem::of(page);
    const bool canGoBack = m_pages.size() > 1;
    // Pages made for any container give their title as a property instead.
    QString title = item->title();
    if (title.isEmpty())
        title = page->property("navigationTitle").toString();
    // A hidden bar of the root still shows when a page is pushed: there must always be a way back.
    // A bar with nothing to show takes no room: it was an empty band under the tabs.
    const bool holdsSomething = canGoBack || !title.isEmpty() || item->offersSearchButton() ||
        (item->searchField() && item->isSearchPresented());
    m_bar->setVisible((!item->isBarHidden() || canGoBack) && holdsSomething);
    m_back->setVisible(canGoBack);
    m_title->setText(title);
    m_title->setAccessibleName(title);
    m_searchButton->setVisible(item->offersSearchButton());
    m_searchButton->setChecked(item->isSearchPresented());
    const auto widthOf = [](const QWidget *button) {
        return button->sizeHint().expandedTo(button->minimumSize()).width();
    };
    const int side =
        std::max(canGoBack ? widthOf(m_back) : 0, item->offersSearchButton() ? widthOf(m_searchButton) : 0);
    m_row->setColumnMinimumWidth(0, side);
    m_row->setColumnMinimumWidth(2, side);

    QWidget *field = item->searchField();
    if (m_drawerField && m_drawerField != field) {
        m_drawer->removeWidget(m_drawerField);
        m_drawerField->hide();
    }
    if (field && field != m_drawerField) {
        field->setParent(m_bar);
        m_drawer->addWidget(field);
    }
    m_drawerField = field;
    if (field)
        field->setVisible(item->isSearchPresented());
}

void NavigationStack::retranslate()
{
    m_back->setAccessibleName(L10n::tr(QStringLiteral("Indietro")));
    m_back->setToolTip(m_back->accessibleName());
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.backward"), Theme::mint()));
    m_searchButton->setIcon(Symbols::icon(QStringLiteral("magnifyingglass"), Theme::mint()));
    m_searchButton->setAccessibleName(L10n::tr(QStringLiteral("Cerca")));
    m_searchButton->setToolTip(m_searchButton->accessibleName());
    refreshBar();
}

void NavigationStack::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        retranslate();
    QWidget::changeEvent(event);
}

void NavigationStack::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        pop();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool NavigationStack::eventFilter(QObject *watched, QEvent *event)
{
    // The mouse's back button anywhere in a page goes back, also over children that take clicks.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton &&
        m_pages.contains(qobject_cast<QWidget *>(watched))) {
        pop();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
