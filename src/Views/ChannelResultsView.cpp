/*
 * Stores the filter and behaviour of a channel list: library, optional kind and category, search
 * text, favourites flag, select callback and playing channel. The constructor sets them all, and
 * each of the two setters only replaces its one stored value.
 */
#include "Views/ChannelResultsView.h"

#include "App/LibraryModel.h"

ChannelResultsView::ChannelResultsView(LibraryModel &library, std::optional<MediaKind> kind,
                                       std::optional<QString> category, QString query, bool favoritesOnly,
                                       SelectAction onSelect, std::optional<QString> playingChannelID, QWidget *parent)
    : QWidget(parent), m_library(library), m_kind(kind), m_category(std::move(category)), m_query(std::move(query)),
      m_favoritesOnly(favoritesOnly), m_onSelect(std::move(onSelect)), m_playingChannelID(std::move(playingChannelID))
{
}

ChannelResultsView::~ChannelResultsView() = default;

void ChannelResultsView::setQuery(const QString &query)
{
    m_query = query;
}

void ChannelResultsView::setPlayingChannelID(const std::optional<QString> &channelID)
{
    m_playingChannelID = channelID;
}
