#pragma once

#include "Core/Channel.h"
#include "Playback/PlayerChannelScope.h"

#include <QWidget>

#include <functional>

class ChannelResultsView;
class LibraryModel;
class PlayerLabel;
class QLabel;

// The list the player was opened from, beside the video: "Canali" for a live list, else "Catalogo",
// the category below the title, and the paged channel list whose rows switch the channel in place
// and mark the one playing, kept in view. The list reads its rows even while the shelf stands
// aside, so the player's keys can step to the next or previous entry.
class PlayerChannelShelf : public QWidget
{
    Q_OBJECT

public:
    PlayerChannelShelf(LibraryModel &library, const PlayerChannelScope &scope, const QString &playingChannelID,
                       std::function<void(const Channel &)> onSelect, QWidget *parent = nullptr);

    ChannelResultsView *list() const { return m_list; }
    void setPlayingChannelID(const QString &channelID);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();

    const PlayerChannelScope m_scope;
    QString m_playingChannelID;
    QLabel *m_title = nullptr;
    PlayerLabel *m_category = nullptr;
    ChannelResultsView *m_list = nullptr;
};
