#pragma once

#include "Core/Channel.h"
#include "Core/MediaKind.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class LibraryModel;

// The paged list of the channels of one filter, read page by page from the catalog store. A row
// opens the full-screen player, or calls `onSelect` when one is given. GUI thread only.
class ChannelResultsView : public QWidget
{
    Q_OBJECT

public:
    using SelectAction = std::function<void(const Channel &)>;

    ChannelResultsView(LibraryModel &library, std::optional<MediaKind> kind, std::optional<QString> category,
                       QString query, bool favoritesOnly, SelectAction onSelect = {},
                       std::optional<QString> playingChannelID = std::nullopt, QWidget *parent = nullptr);
    ~ChannelResultsView() override;

    // A new search text is a new request: the first page is read again.
    void setQuery(const QString &query);
    // The row of this channel carries the now-playing mark.
    void setPlayingChannelID(const std::optional<QString> &channelID);

private:
    LibraryModel &m_library;
    std::optional<MediaKind> m_kind;
    std::optional<QString> m_category;
    QString m_query;
    bool m_favoritesOnly = false;
    SelectAction m_onSelect;
    std::optional<QString> m_playingChannelID;
};
