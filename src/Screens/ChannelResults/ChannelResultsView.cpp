/*
 * Keeps the rows of one channel filter in `m_channels` and, after every change, pushes them to the
 * list through `render`, together with the footer, the enabled state and the overlay.
 * `startFirstPage` cancels any first-page task and starts `loadFirstPage`, which debounces search
 * text, reads offset 0 and accepts the result only if its generation token and library revision
 * still match. `loadMore` appends later pages under the same checks, drops duplicates, and does
 * nothing while `m_loading` is set. `pursueWantedRow`, called after each page, keeps asking for
 * pages until a row wanted through `loadThrough` is listed or cannot be. Library signals for
 * revision, busy and favourite changes restart the request, re-render, or patch single rows.
 */
#include "Screens/ChannelResults/ChannelResultsView.h"

#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/Theme.h"
#include "Platform/Cancellation.h"
#include "Platform/Interface/FullScreenCover.h"
#include "Screens/ChannelResults/ChannelResultsList.h"
#include "Screens/ChannelResults/ChannelResultsOverlay.h"

#include <QCollator>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace {

// One factory is shared by every view; it stays empty until `setPlayerFactory` is called.
ChannelResultsView::PlayerFactory &playerFactory()
{
    static ChannelResultsView::PlayerFactory factory;
    return factory;
}

} // namespace

void ChannelResultsView::setPlayerFactory(PlayerFactory factory)
{
    playerFactory() = std::move(factory);
}

ChannelResultsView::ChannelResultsView(LibraryModel &library, std::optional<MediaKind> kind,
                                       std::optional<QString> category, QString query, bool favoritesOnly,
                                       SelectAction onSelect, std::optional<QString> playingChannelID, QWidget *parent)
    : QWidget(parent), m_library(library), m_kind(kind), m_category(std::move(category)), m_query(std::move(query)),
      m_favoritesOnly(favoritesOnly), m_onSelect(std::move(onSelect)), m_playingChannelID(std::move(playingChannelID))
{
    setObjectName(QStringLiteral("channelResults"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::background());
    setPalette(palette);

    m_list = new ChannelResultsList(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_overlay = new ChannelResultsOverlay(this);

    connect(m_list, &ChannelResultsList::playRequested, this, &ChannelResultsView::playChannel);
    connect(m_list, &ChannelResultsList::favoriteRequested, this, &ChannelResultsView::toggleFavorite);
    connect(m_list, &ChannelResultsList::footerTapped, this, [this] { loadMore(); });
    connect(m_list, &ChannelResultsList::footerCameIntoView, this, [this] { loadMore(); });
    // This adapts the list's loader to `loadThrough`, ignoring whether the row was listed; the
    // list is the context, so the wait ends if the list is destroyed.
    m_list->setRowLoader([this](int row, std::function<void()> reached) {
        loadThrough(row, m_list, [reached = std::move(reached)](bool) { reached(); });
    });

    connect(&m_library, &LibraryModel::revisionChanged, this, &ChannelResultsView::revisionChanged);
    connect(&m_library, &LibraryModel::isBusyChanged, this, &ChannelResultsView::render);
    connect(&m_library, &LibraryModel::favoriteChangeChanged, this, &ChannelResultsView::applyFavoriteChange);

    render();
}

ChannelResultsView::~ChannelResultsView()
{
    // The first-page task checks this token after resuming, so it returns without touching the
    // view.
    m_firstPage.request_stop();
}

void ChannelResultsView::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    requestChanged();
}

void ChannelResultsView::setPlayingChannelID(const std::optional<QString> &channelID)
{
    m_playingChannelID = channelID;
    m_list->setPlayingChannelID(m_playingChannelID);
    if (m_playingChannelID)
        m_list->scrollToChannel(*m_playingChannelID);
}

void ChannelResultsView::loadWhileHidden()
{
    // From here on, show and hide events no longer start or cancel requests; a list already shown
    // keeps its running request.
    m_loadsWhileHidden = true;
    if (m_shown)
        return;
    m_shown = true;
    startFirstPage();
}

QString ChannelResultsView::requestID() const
{
    const QString all = QStringLiteral("all");
    // No kind, category "News", query "bbc", not favourites and revision 7 give
    // "all|News|bbc|false|7". Because the revision is part of it, a catalog change counts as
    // another request.
    return QStringList{m_kind ? MediaKinds::rawValue(*m_kind) : all, m_category.value_or(all), m_query,
                       m_favoritesOnly ? QStringLiteral("true") : QStringLiteral("false"),
                       QString::number(m_library.revision())}
        .join(u'|');
}

bool ChannelResultsView::isCurrent() const
{
    // This is false while a first page is loading, since `loadFirstPage` clears
    // `m_loadedRevision`.
    return m_loadedRevision && *m_loadedRevision == m_library.revision();
}

platform::FullScreenCover *ChannelResultsView::presentedPlayer() const
{
    return m_selected;
}

bool ChannelResultsView::scrollToChannel(const QString &channelID)
{
    return m_list->scrollToChannel(channelID);
}

QAbstractButton *ChannelResultsView::footerButton() const
{
    return m_list->footerButton();
}

void ChannelResultsView::loadThrough(qsizetype row, QObject *context, std::function<void(bool)> reached)
{
    // Any earlier wait is replaced without its callback being called.
    m_wantedRow = WantedRow{row, context, std::move(reached)};
    pursueWantedRow();
}

void ChannelResultsView::pursueWantedRow()
{
    if (!m_wantedRow)
        return;
    if (!m_wantedRow->context) {
        // A wait whose context is gone is dropped silently; `reached` is never called.
        m_wantedRow.reset();
        return;
    }
    // The page on its way, the footer's or the first, comes back here.
    if (m_loading)
        return;
    const bool listed = m_wantedRow->row < m_channels.size();
    // A page that listed nothing new (all of it was here already) would be asked for again forever.
    const bool stalled = m_wantedRow->rowsBeforeLastPage == m_channels.size();
    // It gives up when the row is listed, a page added nothing, the list has no more, or an error,
    // a stale revision or a busy library blocks paging.
    if (listed || stalled || !m_hasMore || m_queryError || !isCurrent() || m_library.isBusy()) {
        // The callback is moved out before the reset because it may call `loadThrough` again,
        // which would reassign `m_wantedRow`.
        const std::function<void(bool)> reached = std::move(m_wantedRow->reached);
        m_wantedRow.reset();
        reached(listed);
        return;
    }
    // The count before this page is recorded so the next pass can detect a page that added
    // nothing.
    m_wantedRow->rowsBeforeLastPage = m_channels.size();
    loadMore();
}

void ChannelResultsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new appearance of the list.
    if (event->spontaneous() || m_loadsWhileHidden)
        return;
    m_shown = true;
    startFirstPage();
}

void ChannelResultsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || m_loadsWhileHidden)
        return;
    m_shown = false;
    // Hiding cancels only a first page; a `loadMore` already running finishes.
    m_firstPage.request_stop();
}

void ChannelResultsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_overlay->retranslate();
        m_list->retranslate();
    }
    QWidget::changeEvent(event);
}

void ChannelResultsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is not in the layout, so it is sized by hand to cover the whole view.
    m_overlay->setGeometry(rect());
}

void ChannelResultsView::requestChanged()
{
    // The first-page request lives while the list is shown; a hidden list asks when it comes back.
    if (m_shown)
        startFirstPage();
}

void ChannelResultsView::startFirstPage()
{
    // The old token is stopped before it is replaced, so the old task sees the stop at its next
    // check.
    m_firstPage.request_stop();
    m_firstPage = std::stop_source();
    loadFirstPage(m_firstPage.get_token());
}

QCoro::Task<QList<Channel>> ChannelResultsView::page(qint64 offset)
{
    LibraryDatabase *database = m_library.database();
    if (!database)
        co_return QList<Channel>();
    // The signal is sent only when a database exists, before the query itself.
    Q_EMIT pageRequested(requestID(), offset);
    co_return co_await database->channels(m_kind, m_category, m_query, m_favoritesOnly, kPageSize, offset);
}

QCoro::Task<void> ChannelResultsView::loadFirstPage(std::stop_token cancellation)
{
    const QPointer<ChannelResultsView> self(this);
    // After each await the token is compared with `m_generation`, so only the latest first page
    // stores its result.
    const QUuid token = QUuid::createUuid();
    const qint64 revision = m_library.revision();
    const QString request = requestID();
    m_generation = token;
    // With the revision cleared, `isCurrent` is false, and rows, hearts and footer stay inactive
    // during the load.
    m_loadedRevision.reset();
    // Rows wanted of the old request mean nothing in the new one.
    m_wantedRow.reset();
    m_loading = true;
    m_hasMore = true;
    m_queryError = false;
    render();

    // Typing debounce: every keystroke is a new request, which cancels this one while it sleeps.
    if (!m_query.isEmpty()) {
        // Only search text waits the 250 ms debounce; an empty query reads at once.
        co_await QCoro::sleepFor(kSearchDebounce);
        if (!self || cancellation.stop_requested())
            co_return;
    }

    QList<Channel> result;
    try {
        result = co_await page(0);
    } catch (const platform::Cancelled &) {
        co_return;
    } catch (...) {
        if (!self || cancellation.stop_requested())
            co_return;
        // An error counts only for the same request and revision: the rows are cleared and the
        // overlay shows the unavailable state.
        if (m_generation == token && m_library.revision() == revision) {
            m_channels.clear();
            m_queryError = true;
            m_loading = false;
            render();
            pursueWantedRow();
        }
        co_return;
    }
    if (!self || cancellation.stop_requested())
        co_return;
    if (m_generation != token || m_library.revision() != revision)
        co_return;
    m_channels = std::move(result);
    m_loadedRevision = revision;
    // A full page of 80 means more may follow, while 37 ends the list. A catalog of exactly 80
    // therefore asks once more and gets an empty page.
    m_hasMore = m_channels.size() == kPageSize;
    m_loading = false;
    // Rows of another request start from the top; the same request shown again keeps its place.
    m_scrollToTop = request != m_acceptedRequestID;
    m_acceptedRequestID = request;
    render();
    pursueWantedRow();
}

QCoro::Task<void> ChannelResultsView::loadMore()
{
    // Paging waits for the first page, and for a current, idle library.
    if (m_loading || !m_hasMore || m_library.isBusy() || !isCurrent())
        co_return;
    const QPointer<ChannelResultsView> self(this);
    m_loading = true;
    // The token is captured here: a first page started meanwhile changes `m_generation`, and this
    // result is then dropped.
    const QUuid token = m_generation;
    const qint64 revision = m_library.revision();
    render();

    try {
        QList<Channel> result = co_await page(m_channels.size());
        if (!self)
            co_return;
        if (m_generation == token && m_library.revision() == revision && m_loadedRevision == revision &&
            !m_library.isBusy()) {
            const bool full = result.size() == kPageSize;
            // The offset is the number of rows shown, so a favourite added elsewhere ahead of it
            // brings the last row of the list back at the head of the page: it is listed once.
            QSet<QString> listed;
            listed.reserve(m_channels.size() + result.size());
            for (const Channel &channel : std::as_const(m_channels))
                listed.insert(channel.id);
            for (Channel &channel : result) {
                if (!listed.contains(channel.id)) {
                    listed.insert(channel.id);
                    m_channels.append(std::move(channel));
                }
            }
            // `m_hasMore` follows the size of the raw page, not the number of rows actually
            // appended.
            m_hasMore = full;
        }
    } catch (...) {
        if (!self)
            co_return;
        if (m_generation == token && m_library.revision() == revision) {
            m_hasMore = false;
            // A failed page ends paging for this request.
            m_queryError = true;
        }
    }
    // A newer first page owns `m_loading`, so the flag is cleared only if the generation is
    // unchanged.
    if (m_generation == token)
        m_loading = false;
    render();
    pursueWantedRow();
}

void ChannelResultsView::playChannel(const Channel &channel)
{
    // Taps do nothing while the library is busy or the rows are stale.
    if (m_library.isBusy() || !isCurrent())
        return;
    if (m_onSelect) {
        m_onSelect(channel);
        return;
    }
    if (!playerFactory())
        return;
    // Any player already open is dismissed before a new one is presented.
    if (m_selected)
        m_selected->dismiss();
    QWidget *player =
        playerFactory()(m_library, channel, PlayerChannelScope{m_kind, m_category, m_query, m_favoritesOnly});
    m_selected = platform::FullScreenCover::present(this, player);
    connect(m_selected, &platform::FullScreenCover::dismissed, this, [this, cover = m_selected] {
        // A late dismissal of an older cover does not clear the pointer to a newer one.
        if (m_selected == cover)
            m_selected = nullptr;
    });
}

void ChannelResultsView::toggleFavorite(const Channel &channel)
{
    if (m_library.isBusy() || !isCurrent())
        return;
    // The revision is captured so that a toggle queued before a catalog change is dropped.
    const qint64 revision = m_library.revision();
    // Like a tap's task, the toggle runs once the event loop comes round, and checks again then.
    // It is not bound to the list: it stores the favourite even if the list goes away meanwhile.
    QTimer::singleShot(0, &m_library, [library = &m_library, channel, revision] {
        if (library->isBusy() || library->revision() != revision)
            return;
        library->toggleFavorite(channel);
    });
}

void ChannelResultsView::applyFavoriteChange(const std::optional<Channel> &change)
{
    // The patch applies only to current rows, and only the first row with the id is touched.
    if (!isCurrent() || !change)
        return;
    const Channel &changed = *change;
    for (qsizetype row = 0; row < m_channels.size(); ++row) {
        if (m_channels[row].id != changed.id)
            continue;
        // In a favourites list, a channel that is no longer a favourite loses its row; elsewhere
        // the row is replaced with the new data.
        if (m_favoritesOnly && !changed.isFavorite)
            m_channels.removeAt(row);
        else
            m_channels[row] = changed;
        render();
        return;
    }
    // A favourite from another list joins only a favourites list that holds every page already.
    if (!m_favoritesOnly || !changed.isFavorite || m_hasMore)
        return;
    m_channels.append(changed);
    // The added row is placed by a case-insensitive, locale-aware name order; the sort is stable,
    // so equal names keep their order.
    QCollator collator(L10n::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(m_channels.begin(), m_channels.end(),
                     [&collator](const Channel &a, const Channel &b) { return collator.compare(a.name, b.name) < 0; });
    render();
}

void ChannelResultsView::revisionChanged()
{
    // The catalog changed under an open player: close it, as the rows it came from are gone.
    if (m_selected) {
        platform::FullScreenCover *cover = m_selected;
        // The pointer is cleared before `dismiss`, so the dismissed handler finds nothing to
        // reset.
        m_selected = nullptr;
        cover->dismiss();
    }
    m_list->forgetLogos();
    requestChanged();
}

void ChannelResultsView::render()
{
    const bool busy = m_library.isBusy();
    const bool current = isCurrent();
    // The kind badge is shown only in a list without a kind.
    m_list->setShowsKindBadge(!m_kind);
    m_list->setPlayingChannelID(m_playingChannelID);
    m_list->setRowsEnabled(current && !busy);
    // The footer is offered only when more pages exist and some rows are listed; it acts only when
    // idle and current.
    m_list->setFooter(m_hasMore && !m_channels.isEmpty(), m_loading, !m_loading && !busy && current);
    m_list->setChannels(m_channels);
    if (m_scrollToTop) {
        // The flag is consumed here, so the scroll happens once per accepted first page.
        m_scrollToTop = false;
        // New rows start from the top, or from the playing one when they hold it.
        if (!m_playingChannelID || !m_list->scrollToChannel(*m_playingChannelID))
            m_list->verticalScrollBar()->setValue(0);
    }

    ChannelResultsOverlay::State state = ChannelResultsOverlay::State::hidden;
    // The overlay appears only without rows. Loading comes first, then an error, then the empty
    // state that matches the filter.
    if (m_channels.isEmpty()) {
        if (m_loading)
            state = ChannelResultsOverlay::State::searching;
        else if (m_queryError)
            state = ChannelResultsOverlay::State::unavailable;
        else if (m_favoritesOnly)
            state = ChannelResultsOverlay::State::noFavorites;
        else if (m_query.isEmpty())
            state = ChannelResultsOverlay::State::noEntries;
        else
            state = ChannelResultsOverlay::State::noResults;
    }
    m_overlay->setState(state);
    // Raised on each render so the overlay stays above the list.
    m_overlay->raise();
}
