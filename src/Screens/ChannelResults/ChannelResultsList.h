#pragma once

#include "Core/Channel.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class ChannelResultsRowButton;
class QAbstractButton;
class QToolButton;

// The scrolling rows of the channel list and its load-more footer. Rows are held as values; only
// the rows on screen have controls, taken from a small pool that is bound again as the list
// scrolls, so thousands of loaded rows cost their values and nothing more. Each visible row is a
// play button named after its channel and a heart button, both reachable by Tab, arrow keys,
// Page Up/Down and Home/End. Logos are drawn from the cache alone while the list scrolls and
// asked for once it has rested. GUI thread only.
class ChannelResultsList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int kHorizontalMargin = 16;
    static constexpr int kSpacing = 12;
    static constexpr QSize kHeartSize{40, 44};
    static constexpr int kHeartSymbolSize = 22;
    static constexpr int kFooterHeight = 54;
    static constexpr int kLogoIdleMs = 100;

    // Asked for the rows up to `row` when the keyboard goes past the loaded ones; calls `reached`
    // once they are listed or there are no more.
    using RowLoader = std::function<void(int row, std::function<void()> reached)>;

    explicit ChannelResultsList(QWidget *parent = nullptr);
    ~ChannelResultsList() override;

    void setRowLoader(RowLoader loader) { m_rowLoader = std::move(loader); }
    // The rows to show; the scroll position stays where it can.
    void setChannels(const QList<Channel> &channels);
    const QList<Channel> &channels() const { return m_channels; }
    void setShowsKindBadge(bool shows);
    void setPlayingChannelID(const std::optional<QString> &channelID);
    void setRowsEnabled(bool enabled);
    void setFooter(bool shown, bool loading, bool enabled);
    // Texts of the rows and of the footer again, in the current language.
    void retranslate();
    // Drops the logos drawn so far and those on their way, and lets failed ones be tried again.
    void forgetLogos();

    int rowHeight() const { return m_rowHeight; }
    // Scrolls the channel's row into view; false when it is not listed.
    bool scrollToChannel(const QString &channelID);
    // Gives the keyboard to the first row on screen; a list still waiting for its rows keeps it
    // and hands it to the first row when they come.
    void focusFirstRow();
    QAbstractButton *footerButton() const;
    // The row controls in existence, on screen or not: a measure that must not grow with the rows.
    int pooledRowCount() const { return int(m_slots.size()); }

Q_SIGNALS:
    void playRequested(const Channel &channel);
    void favoriteRequested(const Channel &channel);
    void footerTapped();
    // The footer moved from outside the viewport into it.
    void footerCameIntoView();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Column { play, heart, footer };
    struct Slot
    {
        ChannelResultsRowButton *play = nullptr;
        QToolButton *heart = nullptr;
        int row = -1;
        std::optional<bool> heartFavorite;
    };
    struct FocusedControl
    {
        QString channelID;
        int row = -1;
        Column column = Column::play;
    };

    void updateRowHeight();
    void updateScrollRange();
    void layoutRows();
    void bindSlot(Slot &slot, int row);
    void bindHeart(Slot &slot, bool favorite);
    Slot &createSlot();
    const Slot *slotForRow(int row) const;
    std::optional<FocusedControl> focusedControl() const;
    void restoreFocus(const std::optional<FocusedControl> &before);
    bool focusRow(int row, Column column);
    // Down, Page Down or End past the loaded rows: the focus stays on `from` while the pages come,
    // then moves on to `row`, or to the last row the list has.
    bool focusBeyondLoaded(const FocusedControl &from, int row, Column column);
    void ensureRowVisible(int row);
    int visibleRowCount() const;
    QPixmap cachedLogo(const Channel &channel) const;
    void requestVisibleLogos();
    void logoArrived(const QString &key, const QPixmap &logo);

    QList<Channel> m_channels;
    QList<Slot> m_slots;
    std::optional<QString> m_playingChannelID;
    bool m_showsKindBadge = false;
    bool m_rowsEnabled = true;
    bool m_footerShown = false;
    bool m_footerInView = false;
    bool m_focusFirstRowOnLoad = false;
    bool m_keyboardLeftFooter = false;
    int m_rowHeight = 0;
    QAbstractButton *m_footer = nullptr;
    RowLoader m_rowLoader;
    QIcon m_heartIcon;
    QIcon m_filledHeartIcon;

    // Looked up once per language: a lookup reads the settings, too slow for every row that
    // scrolls into view. A language change brings a LanguageChange, which looks them up again.
    struct Texts
    {
        std::array<QString, 3> badges; // by MediaKind
        QString playing;
        QString addFavorite;
        QString removeFavorite;
        QString loadMore;
    };
    void translateTexts();
    Texts m_texts;

    // Fitted logos by address, bounded; what is on its way; what could not be had (never retried).
    QCache<QString, QPixmap> m_logos;
    QSet<QString> m_pendingLogos;
    QSet<QString> m_failedLogos;
    quint64 m_logoGeneration = 0;
    bool m_scrolling = false;
    QTimer m_scrollIdle;
};
