/*
 * Builds an overlay with two pages in one stacked layout: a searching page, with a spinner above a
 * secondary-coloured label, and an empty-state view. setState stores the new state and hands off
 * to retranslate. retranslate fills in the texts for that state, switches to the matching page and
 * shows the overlay unless the state is hidden.
 */
#include "Screens/ChannelResults/ChannelResultsOverlay.h"

#include "Localization/L10n.h"
#include "Look/EmptyLibraryView.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/ChannelResults/ChannelResultsSpinner.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

ChannelResultsOverlay::ChannelResultsOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("channelResultsOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_searching = new QWidget(this);
    m_searching->setObjectName(QStringLiteral("channelResults.searching"));
    auto *spinner = new ChannelResultsSpinner(28, m_searching);
    m_searchingLabel = new QLabel(m_searching);
    m_searchingLabel->setAlignment(Qt::AlignCenter);
    m_searchingLabel->setFont(Theme::font(Theme::TextStyle::Subheadline));
    QPalette palette = m_searchingLabel->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    m_searchingLabel->setPalette(palette);
    auto *searchingLayout = new QVBoxLayout(m_searching);
    searchingLayout->addStretch(1);
    searchingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    searchingLayout->addSpacing(8);
    searchingLayout->addWidget(m_searchingLabel);
    searchingLayout->addStretch(1);

    // The empty view starts with no title or subtitle; retranslate supplies them for each empty
    // state.
    m_empty = new EmptyLibraryView(QString(), QString(), QString::fromLatin1(EmptyLibraryView::kDefaultIcon), this);

    m_pages = new QStackedLayout(this);
    m_pages->addWidget(m_searching);
    m_pages->addWidget(m_empty);
    // Starts hidden to match the initial hidden state, since retranslate does not run until the
    // state first changes.
    hide();
}

void ChannelResultsOverlay::setState(State state)
{
    // Setting the same state does nothing, so a language change has to call retranslate directly
    // to refresh the texts.
    if (state == m_state)
        return;
    m_state = state;
    retranslate();
}

void ChannelResultsOverlay::retranslate()
{
    switch (m_state) {
    // Leaves the current page and its texts as they are; only the visibility at the end changes.
    case State::hidden:
        break;
    case State::searching:
        m_searchingLabel->setText(L10n::tr(QStringLiteral("Cerco nel catalogo…")));
        // The page's accessible name follows the label text, so it stays in the current language.
        m_searching->setAccessibleName(m_searchingLabel->text());
        m_pages->setCurrentWidget(m_searching);
        break;
    case State::unavailable:
        m_empty->setContent(L10n::tr(QStringLiteral("Catalogo non disponibile")),
                            L10n::tr(QStringLiteral("Riprova o ricarica la playlist dalle impostazioni.")));
        m_pages->setCurrentWidget(m_empty);
        break;
    case State::noFavorites:
        m_empty->setContent(L10n::tr(QStringLiteral("I tuoi preferiti, qui")),
                            L10n::tr(QStringLiteral("Tocca il cuore accanto a un contenuto\n"
                                                    "per ritrovarlo in questa sezione.")),
                            QString::fromLatin1(Symbols::name("heart")));
        m_pages->setCurrentWidget(m_empty);
        break;
    case State::noResults:
        m_empty->setContent(L10n::tr(QStringLiteral("Nessun risultato")),
                            L10n::tr(QStringLiteral("Prova con un altro titolo o una ricerca più breve.")),
                            QString::fromLatin1(Symbols::name("magnifyingglass")));
        m_pages->setCurrentWidget(m_empty);
        break;
    case State::noEntries:
        // Passes the default icon explicitly, which replaces the heart or magnifying glass set by
        // an earlier state.
        m_empty->setContent(L10n::tr(QStringLiteral("Nessun contenuto")), QString(),
                            QString::fromLatin1(EmptyLibraryView::kDefaultIcon));
        m_pages->setCurrentWidget(m_empty);
        break;
    }
    setVisible(m_state != State::hidden);
}
