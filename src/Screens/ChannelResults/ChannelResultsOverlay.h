#pragma once

#include <QWidget>

class EmptyLibraryView;
class QLabel;
class QStackedLayout;

// What the channel list shows over its rows while it has none: the search in progress, or why
// the list is empty. Texts are looked up again on every change of state or language.
class ChannelResultsOverlay : public QWidget
{
    Q_OBJECT

public:
    enum class State {
        hidden,
        searching, // "Cerco nel catalogo…"
        unavailable, // the store failed: "Catalogo non disponibile"
        noFavorites, // "I tuoi preferiti, qui"
        noResults, // a search found nothing: "Nessun risultato"
        noEntries, // a list without a search has no entries: "Nessun contenuto"
    };

    explicit ChannelResultsOverlay(QWidget *parent = nullptr);

    State state() const { return m_state; }
    void setState(State state);
    void retranslate();

    EmptyLibraryView *emptyView() const { return m_empty; }

private:
    State m_state = State::hidden;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_searching = nullptr;
    QLabel *m_searchingLabel = nullptr;
    EmptyLibraryView *m_empty = nullptr;
};
