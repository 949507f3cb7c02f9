/*
 * Shows one category's channels in a ChannelResultsView that is fixed to the category's kind and
 * title. A search field in the navigation bar passes its text to the results as their query on
 * every change. The navigation item gets the category title and the field, and offers a search
 * button, but the field starts closed. Closing the field clears any text, and hiding the view
 * closes the field when it is empty, so a filter that is in effect always has its field showing.
 */
#include "Screens/CategoryAndSearch/CategoryView.h"

#include "Localization/L10n.h"
#include "Look/NavigationStack.h"
#include "Screens/CategoryAndSearch/SearchField.h"
#include "Screens/ChannelResults/ChannelResultsList.h"
#include "Screens/ChannelResults/ChannelResultsView.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

CategoryView::CategoryView(LibraryModel &library, ChannelCategory category, QWidget *parent)
    : QWidget(parent), m_category(std::move(category))
{
    setObjectName(QStringLiteral("categoryView"));
    m_search = makeSearchField(QStringLiteral("categorySearch"), this);
    // The category's kind and title fix what the results list; the query starts empty.
    m_results =
        new ChannelResultsView(library, m_category.kind, m_category.title, QString(), false, {}, std::nullopt, this);
    connect(m_search, &QLineEdit::textChanged, m_results, &ChannelResultsView::setQuery);
    // Down in the field moves the keyboard into this view's results, which always exist here.
    enterResultsOnDown(m_search, [this] { return m_results; });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_results);

    // NavigationItem::of is called on this view, so the bar settings below belong to this screen.
    NavigationItem *item = NavigationItem::of(this);
    item->setTitle(m_category.title);
    item->setSearchField(m_search);
    item->setOffersSearchButton(true);
    item->setSearchPresented(false);
    // A filter in effect is always in sight: closing the field ends the filtering with it.
    connect(item, &NavigationItem::changed, m_search, [this, item] {
        // Clearing emits textChanged, which resets the results' query through the connection made
        // above.
        if (!item->isSearchPresented() && !m_search->text().isEmpty())
            m_search->clear();
    });
    // Runs after the field exists, because it writes the field's placeholder and accessible name.
    retranslate();
}

void CategoryView::focusList()
{
    m_results->list()->focusFirstRow();
}

QString CategoryView::query() const
{
    return m_search->text();
}

bool CategoryView::isSearchPresented() const
{
    // NavigationItem::of takes a non-const pointer, so this const method casts the constness away.
    return NavigationItem::of(const_cast<CategoryView *>(this))->isSearchPresented();
}

void CategoryView::setSearchPresented(bool presented)
{
    NavigationItem::of(this)->setSearchPresented(presented);
}

void CategoryView::retranslate()
{
    m_search->setPlaceholderText(L10n::tr(QStringLiteral("Cerca in questa categoria")));
    // The accessible name is copied from the placeholder, so both are translated in the same step.
    m_search->setAccessibleName(m_search->placeholderText());
}

void CategoryView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void CategoryView::hideEvent(QHideEvent *event)
{
    // Leaving the screen closes an empty search field; one that filters stays open, so the
    // filtering is in sight when the user comes back.
    if (m_search->text().isEmpty())
        setSearchPresented(false);
    QWidget::hideEvent(event);
}
