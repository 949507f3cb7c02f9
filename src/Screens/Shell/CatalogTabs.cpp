#include "Screens/Shell/CatalogTabs.h"

#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/NavigationStack.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/Catalog/CatalogView.h"
#include "Screens/CategoryAndSearch/CategoryView.h"
#include "Screens/CategoryAndSearch/SearchView.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "Screens/Settings/SettingsView.h"
#include "Screens/Shell/CatalogTabButton.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct TabLook
{
    const char *title;
    const char *symbol;
};

TabLook look(CatalogTabs::Tab tab)
{
    switch (tab) {
    case CatalogTabs::Tab::Catalog:
        return {L10n::key("Catalogo"), Symbols::name("square.grid.2x2")};
    case CatalogTabs::Tab::Search:
        return {L10n::key("Cerca"), Symbols::name("magnifyingglass")};
    case CatalogTabs::Tab::Favorites:
        return {L10n::key("Preferiti"), Symbols::name("heart")};
    case CatalogTabs::Tab::Settings:
        return {L10n::key("Impostazioni"), Symbols::name("slider.horizontal.3")};
    }
    return {"", ""};
}

QIcon tabIcon(const char *symbol)
{
    // The selected tab's symbol takes the tint, the others the secondary colour.
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(Symbols::pixmap(QString::fromLatin1(symbol), Theme::secondaryText(), 20, ratio), QIcon::Normal,
                       QIcon::Off);
        icon.addPixmap(Symbols::pixmap(QString::fromLatin1(symbol), Theme::mint(), 20, ratio), QIcon::Normal,
                       QIcon::On);
    }
    return icon;
}

} // namespace

CatalogTabs::CatalogTabs(LibraryModel &library, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogTabs"));
    setAutoFillBackground(true);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tabBar"));
    AccessibleRoles::markAsTabList(bar);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, Theme::background());
    bar->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 6, 12, 6);
    barLayout->setSpacing(6);
    barLayout->addStretch(1);

    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("tabPages"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_pages, 1);

    auto *catalog = new CatalogView(library);
    addTab(Tab::Catalog, "tab.catalog", catalog);
    // The catalog hides its bar on narrow windows and opens a card's category on its own stack.
    const auto followCatalogAppearance = [catalog] {
        NavigationItem *item = NavigationItem::of(catalog);
        item->setTitle(catalog->navigationTitle());
        item->setBarHidden(catalog->prefersNavigationBarHidden());
    };
    connect(catalog, &CatalogView::navigationAppearanceChanged, this, followCatalogAppearance);
    followCatalogAppearance();
    connect(catalog, &CatalogView::categorySelected, this, [this, &library](const ChannelCategory &category) {
        auto *page = new CategoryView(library, category);
        stack(Tab::Catalog)->push(page);
        // The keyboard follows the user into the list just opened.
        page->focusList();
    });
    // A category page whose category a new catalog no longer holds would list nothing: the tab
    // goes back to its root, the catalog's cards.
    connect(&library, &LibraryModel::snapshotChanged, this, [this](const LibrarySnapshot &snapshot) {
        for (NavigationStack *tabStack : std::as_const(m_stacks)) {
            const QList<QWidget *> pages = tabStack->pages();
            const bool gone = std::any_of(pages.cbegin(), pages.cend(), [&snapshot](QWidget *page) {
                const auto *category = qobject_cast<CategoryView *>(page);
                return category &&
                    std::none_of(
                           snapshot.categories.cbegin(), snapshot.categories.cend(),
                           [category](const ChannelCategory &listed) { return listed.id == category->category().id; });
            });
            if (gone)
                tabStack->popToRoot();
        }
    });
    addTab(Tab::Search, "tab.search", new SearchView(library));
    auto *favorites = new ChannelResultsView(library, std::nullopt, std::nullopt, QString(), true);
    favorites->setObjectName(QStringLiteral("favoritesList"));
    addTab(Tab::Favorites, "tab.favorites", favorites);
    addTab(Tab::Settings, "tab.settings", new SettingsView(library));
    for (QToolButton *button : std::as_const(m_tabButtons))
        barLayout->addWidget(button);
    barLayout->addStretch(1);

    // Ctrl+F goes to the search or filter field of the screen in front, where it has one.
    auto *find = new QAction(this);
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] { stack(currentTab())->focusSearchField(); });
    addAction(find);

    // Toggled rather than clicked: assistive technology checks a checkable button without clicking it.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            selectTab(Tab(id));
    });
    selectTab(Tab::Catalog);
    retranslate();
}

void CatalogTabs::addTab(Tab tab, const char *objectName, QWidget *root)
{
    auto *button = new CatalogTabButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(tabIcon(look(tab).symbol));
    AccessibleRoles::markAsTab(button);
    m_buttons->addButton(button, int(tab));
    m_tabButtons << button;

    // Ctrl+1 to Ctrl+4, as tabs go on the desktop.
    auto *shortcut = new QAction(this);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(tab))));
    shortcut->setShortcutContext(Qt::WindowShortcut);
    connect(shortcut, &QAction::triggered, this, [this, tab] { selectTab(tab); });
    addAction(shortcut);

    auto *stack = new NavigationStack(root, m_pages);
    m_stacks << stack;
    m_pages->addWidget(stack);
}

CatalogTabs::Tab CatalogTabs::currentTab() const
{
    return Tab(m_pages->currentIndex());
}

void CatalogTabs::selectTab(Tab tab)
{
    const bool changed = m_pages->currentIndex() != int(tab);
    QWidget *focus = QApplication::focusWidget();
    const bool focusInPage = m_pages->isAncestorOf(focus);
    const bool focusOnTabs = std::any_of(m_tabButtons.cbegin(), m_tabButtons.cend(),
                                         [focus](const QWidget *button) { return button == focus; });
    m_tabButtons.at(int(tab))->setChecked(true);
    // Tab enters the bar on the chosen tab, as it enters any set of choices; the arrows reach the others.
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons.at(i)->setFocusPolicy(i == int(tab) ? Qt::StrongFocus : Qt::ClickFocus);
    m_pages->setCurrentIndex(int(tab));
    // Screen readers announce the pages by this name: the tab on show, not the first one.
    m_pages->setAccessibleName(m_tabButtons.at(int(tab))->text());
    if (!changed)
        return;
    // Showing "Cerca" is asking to search: typing goes straight into its field. Elsewhere the
    // keyboard, if it was in the page that went away or on another tab, comes to the tab just chosen.
    if (tab == Tab::Search)
        stack(tab)->focusSearchField();
    else if (focusInPage || focusOnTabs || !QApplication::focusWidget())
        m_tabButtons.at(int(tab))->setFocus(Qt::OtherFocusReason);
}

void CatalogTabs::focusFirstControl()
{
    if (auto *catalog = qobject_cast<CatalogView *>(stack(Tab::Catalog)->root()))
        catalog->focusFirstControl();
}

NavigationStack *CatalogTabs::stack(Tab tab) const
{
    return m_stacks.at(int(tab));
}

QToolButton *CatalogTabs::tabButton(Tab tab) const
{
    return m_tabButtons.at(int(tab));
}

void CatalogTabs::retranslate()
{
    QStringList titles;
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const QString title = L10n::tr(QString::fromUtf8(look(Tab(i)).title));
        m_tabButtons.at(i)->setText(title);
        m_tabButtons.at(i)->setAccessibleName(title);
        titles << title;
    }
    for (QToolButton *button : std::as_const(m_tabButtons))
        static_cast<CatalogTabButton *>(button)->setBarTitles(titles.join(u' '));
    NavigationItem::of(stack(Tab::Favorites)->root())->setTitle(L10n::tr(QStringLiteral("Preferiti")));
    m_pages->setAccessibleName(m_tabButtons.at(int(currentTab()))->text());
}

void CatalogTabs::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
