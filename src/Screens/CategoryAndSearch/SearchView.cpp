/*
 * Runs the whole-catalog search tab: a search field always presented in the navigation bar, and a
 * stacked area showing either an empty-state prompt or a results view. Each text change goes to
 * queryChanged. Blank text shows the prompt; other text creates the results view once and
 * afterwards only updates its query. Down in the field reaches the results only while they are the
 * page on show.
 */
#include "Screens/CategoryAndSearch/SearchView.h"

#include "Localization/L10n.h"
#include "Look/EmptyLibraryView.h"
#include "Look/NavigationStack.h"
#include "Look/Symbols.h"
#include "Screens/CategoryAndSearch/SearchField.h"
#include "Screens/ChannelResults/ChannelResultsView.h"

#include <QEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

SearchView::SearchView(LibraryModel &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("searchView"));
    m_search = makeSearchField(QStringLiteral("catalogSearch"), this);
    // The texts left empty here are filled in by retranslate at the end of the constructor.
    m_prompt = new EmptyLibraryView(QString(), QString(), QString::fromLatin1(Symbols::name("magnifyingglass")), this);
    m_content = new QStackedWidget(this);
    m_content->addWidget(m_prompt);
    connect(m_search, &QLineEdit::textChanged, this, &SearchView::queryChanged);
    // While the prompt is on show this returns nullptr, so Down leaves the keyboard in the field.
    enterResultsOnDown(m_search, [this] { return m_content->currentWidget() == m_results ? m_results : nullptr; });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    NavigationItem *item = NavigationItem::of(this);
    item->setSearchField(m_search);
    // The field is presented from the start, unlike the category screen's field, which starts
    // closed.
    item->setSearchPresented(true);
    retranslate();
}

QString SearchView::query() const
{
    return m_search->text();
}

void SearchView::queryChanged(const QString &text)
{
    // Whitespace-only text counts as blank: "  " shows the prompt and leaves any existing results
    // view with its last query.
    if (text.trimmed().isEmpty()) {
        m_content->setCurrentWidget(m_prompt);
        return;
    }
    // One list for the life of the tab, made on the first real query: a blank text queries nothing.
    if (!m_results) {
        // The first non-blank text is passed at construction, so this branch needs no setQuery
        // call.
        m_results = new ChannelResultsView(m_library, std::nullopt, std::nullopt, text, false, {}, std::nullopt, this);
        m_content->addWidget(m_results);
    } else {
        m_results->setQuery(text);
    }
    // Every non-blank change brings the results back in front, including one that follows a blank
    // text.
    m_content->setCurrentWidget(m_results);
}

void SearchView::retranslate()
{
    // The tab's title is set here rather than in the constructor, so a language change retitles it
    // as well.
    NavigationItem::of(this)->setTitle(L10n::tr(QStringLiteral("Cerca")));
    m_search->setPlaceholderText(L10n::tr(QStringLiteral("Titolo o categoria")));
    m_search->setAccessibleName(m_search->placeholderText());
    m_prompt->setContent(L10n::tr(QStringLiteral("Cosa vuoi guardare?")),
                         L10n::tr(QStringLiteral("Cerca un canale, un film o un episodio\nin tutta la tua playlist.")),
                         QString::fromLatin1(Symbols::name("magnifyingglass")));
}

void SearchView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
