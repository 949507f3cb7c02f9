#pragma once

#include "Core/Channel.h"
#include "Core/MediaKind.h"
#include "Playback/PlayerChannelScope.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

class ChannelResultsList;
class ChannelResultsOverlay;
class LibraryModel;
class QAbstractButton;

namespace platform {
class FullScreenCover;
}

// The paged list of the channels of one filter, read page by page straight from the catalog
// store. A row opens the full-screen player, or calls `onSelect` when one is given; its heart
// toggles the favourite through the library. The first page is read while the list is shown
// (again on every new request: search text or catalog revision); further pages come from the
// footer, tapped or scrolled into view, or from a key or a zap that goes past the loaded rows.
// Results of an older request or revision are dropped. GUI thread only.
class ChannelResultsView : public QWidget
{
    Q_OBJECT

public:
    using SelectAction = std::function<void(const Channel &)>;
    // Makes the player a row opens. The player screen sits above this list (its shelf embeds one),
    // so the program hands its maker down once at start; until then a row without `onSelect` opens nothing.
    using PlayerFactory = std::function<QWidget *(LibraryModel &, const Channel &, const PlayerChannelScope &)>;
    static void setPlayerFactory(PlayerFactory factory);

    static constexpr int kPageSize = 80;
    static constexpr std::chrono::milliseconds kSearchDebounce{250};

    ChannelResultsView(LibraryModel &library, std::optional<MediaKind> kind, std::optional<QString> category,
                       QString query, bool favoritesOnly, SelectAction onSelect = {},
                       std::optional<QString> playingChannelID = std::nullopt, QWidget *parent = nullptr);
    ~ChannelResultsView() override;

    // A new search text is a new request: the first page is read again.
    void setQuery(const QString &query);
    // The row of this channel carries the now-playing mark and is scrolled into view.
    void setPlayingChannelID(const std::optional<QString> &channelID);
    // From now on the list reads its rows whether or not it is on screen: a list that stands aside
    // (the player's shelf in a narrow window or in full screen) still knows its rows.
    void loadWhileHidden();

    // "kind|category|query|favourites|revision", "all" for an absent kind or category.
    QString requestID() const;
    const QList<Channel> &channels() const { return m_channels; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    bool hasQueryError() const { return m_queryError; }
    std::optional<qint64> loadedRevision() const { return m_loadedRevision; }
    // The token of the latest first-page request.
    QUuid generation() const { return m_generation; }
    // The rows belong to the library's current revision; only then do rows, hearts and footer act.
    bool isCurrent() const;
    // The cover showing the player opened from this list, while it is shown.
    platform::FullScreenCover *presentedPlayer() const;

    ChannelResultsList *list() const { return m_list; }
    ChannelResultsOverlay *overlay() const { return m_overlay; }
    // Scrolls the channel's row into view, so its controls ("play_<id>", "favorite_<id>") exist.
    bool scrollToChannel(const QString &channelID);
    QAbstractButton *footerButton() const;
    // Reads further pages until the row at `row` is listed or the list has no more, then calls
    // `reached` with whether it is listed. The keyboard and the player's zapping go past the loaded
    // rows through it. A later call, a new request or `context` going away drops the wait.
    void loadThrough(qsizetype row, QObject *context, std::function<void(bool listed)> reached);

Q_SIGNALS:
    // The store is being asked for a page of `requestID` at `offset`.
    void pageRequested(const QString &requestID, qint64 offset);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestChanged();
    void startFirstPage();
    QCoro::Task<void> loadFirstPage(std::stop_token cancellation);
    QCoro::Task<void> loadMore();
    QCoro::Task<QList<Channel>> page(qint64 offset);
    void playChannel(const Channel &channel);
    void toggleFavorite(const Channel &channel);
    void applyFavoriteChange(const std::optional<Channel> &change);
    void revisionChanged();
    void render();
    void pursueWantedRow();

    LibraryModel &m_library;
    const std::optional<MediaKind> m_kind;
    const std::optional<QString> m_category;
    QString m_query;
    const bool m_favoritesOnly = false;
    const SelectAction m_onSelect;
    std::optional<QString> m_playingChannelID;

    QList<Channel> m_channels;
    bool m_loading = false;
    bool m_hasMore = true;
    QPointer<platform::FullScreenCover> m_selected;
    std::optional<qint64> m_loadedRevision;
    QUuid m_generation = QUuid::createUuid();
    bool m_queryError = false;

    bool m_shown = false;
    bool m_loadsWhileHidden = false;
    std::stop_source m_firstPage;
    QString m_acceptedRequestID;
    bool m_scrollToTop = false;

    struct WantedRow
    {
        qsizetype row = 0;
        QPointer<QObject> context;
        std::function<void(bool)> reached;
        qsizetype rowsBeforeLastPage = -1;
    };
    std::optional<WantedRow> m_wantedRow;

    ChannelResultsList *m_list = nullptr;
    ChannelResultsOverlay *m_overlay = nullptr;
};
