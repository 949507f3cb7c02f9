/*
 * Draws a long channel list with a small pool of reused row controls. Each slot holds a play
 * button and a heart button, and layoutRows binds only as many slots as the viewport covers,
 * placing them from the scroll value and a fixed row height. The scroll range comes from the
 * channel count, the row height and an optional footer button that loads more rows. Keyboard
 * movement runs through the event filter on every slot control, through focusNextPrevChild and
 * through focusRow, and the focused channel is followed across rebinding. Logos are requested only
 * for bound rows once scrolling rests, cached by URL, with a generation counter that discards
 * answers arriving after forgetLogos.
 */
#include "Screens/ChannelResults/ChannelResultsList.h"

#include "Localization/L10n.h"
#include "Look/ChannelLogoLoader.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/ChannelResults/ChannelResultsRowButton.h"
#include "Screens/ChannelResults/ChannelResultsSpinner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

// Fitted logos kept by one list, in KiB: a few hundred tiles' worth.
constexpr int kLogoCacheKiB = 8 * 1024;

// Only a bare Return or Enter counts; any modifier, the keypad one included, sends the key on to
// QPushButton.
bool isEnterKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier;
}

// The footer row: "Carica altri contenuti", or a spinner while a page is on its way.
class FooterButton : public QPushButton
{
public:
    // The spinner is a child widget that resizeEvent keeps centred and that shows only while
    // loading.
    explicit FooterButton(QWidget *parent) : QPushButton(parent), m_spinner(new ChannelResultsSpinner(20, this))
    {
        setObjectName(QStringLiteral("loadMore"));
        setFlat(true);
        // Tab focus only: a mouse press does not pull the keyboard onto the footer.
        setFocusPolicy(Qt::TabFocus);
        m_spinner->hide();
    }

    void setLoading(bool loading)
    {
        // Repeated calls with the same state skip the repaint.
        if (loading == m_loading)
            return;
        m_loading = loading;
        m_spinner->setVisible(loading);
        update();
    }
    bool isLoading() const { return m_loading; }

    void setLabel(const QString &label)
    {
        m_label = label;
        // The label is also the accessible name, so a screen reader still hears it while the
        // spinner replaces the painted text.
        setAccessibleName(label);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The background is filled by hand because this paint never calls the style's button
        // drawing.
        painter.fillRect(rect(), Theme::background());
        // A disabled footer is drawn at 45% opacity; the focus ring below goes back to full
        // opacity.
        if (!isEnabled())
            painter.setOpacity(0.45);
        // While loading, only the spinner child shows and the label is not drawn.
        if (!m_loading) {
            painter.setFont(Theme::font(Theme::TextStyle::Body));
            painter.setPen(Theme::mint());
            painter.drawText(rect(), Qt::AlignCenter, m_label);
        }
        if (hasFocus()) {
            painter.setOpacity(1.0);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Theme::mint(), 2));
            // The ring is inset by the list's horizontal margin so it lines up with the rows above
            // it.
            painter.drawRoundedRect(QRectF(rect()).adjusted(ChannelResultsList::kHorizontalMargin, 4,
                                                            -ChannelResultsList::kHorizontalMargin, -4),
                                    10, 10);
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        // The spinner is recentred on each resize, because layoutRows sets the footer's geometry.
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        QPushButton::resizeEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter press the footer through the same clicked signal as a mouse press.
        if (isEnterKey(event)) {
            click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

private:
    ChannelResultsSpinner *m_spinner;
    QString m_label;
    bool m_loading = false;
};

} // namespace

// The cache budget is in KiB, the same unit as the cost logoArrived gives each pixmap.
ChannelResultsList::ChannelResultsList(QWidget *parent) : QAbstractScrollArea(parent), m_logos(kLogoCacheKiB)
{
    setObjectName(QStringLiteral("channelResultsList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list takes no focus by itself; only its row controls do, apart from the explicit
    // setFocus calls that park the keyboard here.
    setFocusPolicy(Qt::NoFocus);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Theme::background());
    palette.setColor(QPalette::Window, Theme::background());
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    // A thin flat bar in the list's own colours; it repaints on every scroll step, and the
    // style's gradient bar cost more than the rows themselves.
    const auto rgba = [](QColor colour, qreal alpha) {
        // Alpha is turned from 0–1 into 0–255 for the style sheet: 0.3 gives 76 and 0.55 gives
        // 140.
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue())
            .arg(int(alpha * 255));
    };
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: %1; width: 10px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 32px;"
                       " margin: 2px; }"
                       "QScrollBar::handle:vertical:hover { background: %3; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(Theme::background().name(), rgba(Theme::secondaryText(), 0.3), rgba(Theme::secondaryText(), 0.55)));

    m_heartIcon = Symbols::icon(QStringLiteral("heart"), Theme::secondaryText());
    m_filledHeartIcon = Symbols::icon(QStringLiteral("heart.fill"), Theme::mint());

    // The footer lives in the viewport with the row controls, and layoutRows places it below the
    // last row.
    auto *footer = new FooterButton(viewport());
    footer->hide();
    connect(footer, &QPushButton::clicked, this, &ChannelResultsList::footerTapped);
    m_footer = footer;
    // This runs after m_footer is set, because translateTexts gives the footer its label.
    translateTexts();

    m_scrollIdle.setSingleShot(true);
    m_scrollIdle.setInterval(kLogoIdleMs);
    // Once scrolling has paused for kLogoIdleMs, the logos of the rows then on screen are
    // requested.
    connect(&m_scrollIdle, &QTimer::timeout, this, [this] {
        m_scrolling = false;
        requestVisibleLogos();
    });

    // Sets m_rowHeight, which every scroll and layout computation divides by; those computations
    // also guard against zero.
    updateRowHeight();
}

ChannelResultsList::~ChannelResultsList() = default;

void ChannelResultsList::setChannels(const QList<Channel> &channels)
{
    // The footer with the keyboard on it goes down below the rows it brought: the keyboard stays
    // with the list and moves on to the first of them, as Down from the last row does.
    const qsizetype before = m_channels.size();
    // The keyboard counts as waiting when it is on the footer, or on the list itself after
    // setFooter moved it off the pressed footer.
    const bool keyboardWaits = m_footer->hasFocus() || (m_keyboardLeftFooter && hasFocus());
    // New rows count as appended only when the old last channel is still at the same index. For
    // example, 50 rows growing to 100 with row 49 unchanged moves focus to row 50; a list that was
    // replaced does not qualify.
    const bool appendedUnderFocus = keyboardWaits && before > 0 && channels.size() > before &&
        channels.at(before - 1).id == m_channels.constLast().id;
    // Kept only while the page is on its way.
    m_keyboardLeftFooter = m_keyboardLeftFooter && static_cast<FooterButton *>(m_footer)->isLoading();
    m_channels = channels;
    // The range is set before layout, because layoutRows reads the scroll value and the new range
    // may have clamped it.
    updateScrollRange();
    layoutRows();
    if (!m_scrolling)
        requestVisibleLogos();
    if (m_focusFirstRowOnLoad && !m_channels.isEmpty()) {
        m_focusFirstRowOnLoad = false;
        // Only if the keyboard is still waiting here: the user may have gone elsewhere meanwhile.
        if (hasFocus() && m_rowsEnabled)
            focusFirstRow();
    }
    // Row `before` is the first appended one; focusRow scrolls it into view and focuses its play
    // button.
    if (appendedUnderFocus && m_rowsEnabled)
        focusRow(int(before), Column::play);
}

void ChannelResultsList::focusFirstRow()
{
    // The target is the first row at least partly on screen: a scroll value of 130 with 60-high
    // rows gives row 2.
    const int first = m_rowHeight > 0 ? verticalScrollBar()->value() / m_rowHeight : 0;
    // With no channels, min gives -1 and focusRow fails, so the request is remembered for
    // setChannels to complete.
    if (m_rowsEnabled && focusRow(std::min(first, int(m_channels.size()) - 1), Column::play)) {
        m_focusFirstRowOnLoad = false;
        return;
    }
    m_focusFirstRowOnLoad = true;
    // Parking the keyboard on the list lets setChannels see, through hasFocus, that the keyboard
    // is still waiting here.
    setFocus(Qt::OtherFocusReason);
}

void ChannelResultsList::setShowsKindBadge(bool shows)
{
    if (shows == m_showsKindBadge)
        return;
    m_showsKindBadge = shows;
    // The badge changes the content height, so row height, scroll range and layout are redone in
    // that order.
    updateRowHeight();
    updateScrollRange();
    layoutRows();
}

void ChannelResultsList::setPlayingChannelID(const std::optional<QString> &channelID)
{
    if (channelID == m_playingChannelID)
        return;
    m_playingChannelID = channelID;
    // The layout rebinds every bound slot, which carries the playing flag into each row.
    layoutRows();
}

void ChannelResultsList::setRowsEnabled(bool enabled)
{
    if (enabled == m_rowsEnabled)
        return;
    m_rowsEnabled = enabled;
    // Only slots that already exist are updated here; createSlot reads m_rowsEnabled for slots
    // made later.
    for (Slot &slot : m_slots) {
        slot.play->setEnabled(enabled);
        slot.heart->setEnabled(enabled);
    }
}

void ChannelResultsList::setFooter(bool shown, bool loading, bool enabled)
{
    // A footer that is pressed turns into a spinner and may go away: meanwhile the keyboard waits
    // on the list rather than wandering off to the next control of the window.
    if (m_footer->hasFocus() && (!shown || !enabled)) {
        m_keyboardLeftFooter = true;
        setFocus(Qt::OtherFocusReason);
    }
    static_cast<FooterButton *>(m_footer)->setLoading(loading);
    m_footer->setEnabled(enabled);
    // Loading and enabled state are applied on every call; only a change in `shown` alters the
    // scroll range and layout.
    if (shown == m_footerShown)
        return;
    m_footerShown = shown;
    updateScrollRange();
    layoutRows();
}

void ChannelResultsList::retranslate()
{
    translateTexts();
    for (Slot &slot : m_slots) {
        // Only bound slots are rebound, so their badges and labels change in place; unbound slots
        // take the new texts at their next bind.
        if (slot.row >= 0 && slot.row < m_channels.size())
            bindSlot(slot, slot.row);
    }
}

void ChannelResultsList::translateTexts()
{
    for (const MediaKind kind : MediaKinds::all)
        m_texts.badges[size_t(kind)] = L10n::locale().toUpper(MediaKinds::title(kind));
    m_texts.playing = L10n::tr(QStringLiteral("In riproduzione"));
    m_texts.addFavorite = L10n::tr(QStringLiteral("Aggiungi ai preferiti"));
    m_texts.removeFavorite = L10n::tr(QStringLiteral("Rimuovi dai preferiti"));
    m_texts.loadMore = L10n::tr(QStringLiteral("Carica altri contenuti"));
    static_cast<FooterButton *>(m_footer)->setLabel(m_texts.loadMore);
    // Hearts take their labels afresh at their next binding.
    for (Slot &slot : m_slots)
        slot.heartFavorite.reset();
}

void ChannelResultsList::forgetLogos()
{
    // Bumping the generation makes callbacks from loads already under way drop their result,
    // because they compare it with the generation they captured.
    ++m_logoGeneration;
    m_logos.clear();
    m_pendingLogos.clear();
    // Failed URLs are forgotten too, so they are tried again at the next request.
    m_failedLogos.clear();
    for (Slot &slot : m_slots)
        slot.play->setLogo(QPixmap());
}

bool ChannelResultsList::scrollToChannel(const QString &channelID)
{
    for (int row = 0; row < m_channels.size(); ++row) {
        if (m_channels[row].id == channelID) {
            // This only moves the scroll bar; rebinding and focus follow through scrollContentsBy.
            ensureRowVisible(row);
            return true;
        }
    }
    return false;
}

QAbstractButton *ChannelResultsList::footerButton() const
{
    return m_footer;
}

void ChannelResultsList::scrollContentsBy(int, int)
{
    // Only cached logos are drawn while the rows move; the visible ones are asked for once they rest.
    m_scrolling = true;
    // Each step restarts the single-shot timer, so logos are requested only after kLogoIdleMs
    // without scrolling.
    m_scrollIdle.start();
    // The offsets are ignored: rows are placed by computation from the scroll value, not by moving
    // pixels.
    layoutRows();
}

void ChannelResultsList::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, so the range and layout see the new viewport height.
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
    if (!m_scrolling)
        requestVisibleLogos();
}

void ChannelResultsList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
        // Rows are mirrored by QStyle::visualRect in layoutRows, so a direction change only needs
        // a new layout.
        layoutRows();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        updateRowHeight();
        updateScrollRange();
        layoutRows();
        break;
    default:
        break;
    }
}

void ChannelResultsList::keyPressEvent(QKeyEvent *event)
{
    // The list itself holds the focus only when the focused row scrolled away: any move brings
    // the keyboard back to a row on screen.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
        // The target row comes from the scroll value, clamped to the last row; with no rows or a
        // zero height the key goes on to the base handler.
        if (!m_channels.isEmpty() && m_rowHeight > 0) {
            focusRow(std::min(int(m_channels.size()) - 1, verticalScrollBar()->value() / m_rowHeight), Column::play);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool ChannelResultsList::focusNextPrevChild(bool next)
{
    const std::optional<FocusedControl> focused = focusedControl();
    // When focus is not on one of this list's bound controls, or rows are disabled, Qt's own focus
    // chain decides.
    if (!focused || !m_rowsEnabled)
        return QAbstractScrollArea::focusNextPrevChild(next);
    const int rows = int(m_channels.size());
    // Tab walks play, heart, the next row's play and so on, ending at the footer, and Shift+Tab
    // walks it back; going past either end falls through to the base handler.
    switch (focused->column) {
    case Column::footer:
        if (!next && rows > 0)
            return focusRow(rows - 1, Column::heart);
        break;
    case Column::play:
        if (next)
            return focusRow(focused->row, Column::heart);
        if (focused->row > 0)
            return focusRow(focused->row - 1, Column::heart);
        break;
    case Column::heart:
        if (!next)
            return focusRow(focused->row, Column::play);
        if (focused->row + 1 < rows)
            return focusRow(focused->row + 1, Column::play);
        if (m_footerShown && m_footer->isEnabled())
            return focusRow(rows, Column::footer);
        break;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool ChannelResultsList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QAbstractScrollArea::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const std::optional<FocusedControl> focused = focusedControl();
    // A modifier other than the keypad one leaves the key to normal handling, and keys on the
    // footer are left to the button.
    if (!focused || focused->column == Column::footer || key->modifiers() & ~Qt::KeypadModifier)
        return QAbstractScrollArea::eventFilter(watched, event);
    // A page is one row fewer than fits, keeping one row for context: 8 visible rows step by 7.
    const int page = std::max(1, visibleRowCount() - 1);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    switch (key->key()) {
    case Qt::Key_Up:
        // Up on the first row is consumed, so the keyboard stays in the list.
        return focused->row > 0 ? focusRow(focused->row - 1, focused->column) : true;
    case Qt::Key_Down:
        return focusBeyondLoaded(*focused, focused->row + 1, focused->column);
    case Qt::Key_PageUp:
        return focusRow(std::max(0, focused->row - page), focused->column);
    case Qt::Key_PageDown:
        return focusBeyondLoaded(*focused, focused->row + page, focused->column);
    case Qt::Key_Home:
        return focusRow(0, focused->column);
    case Qt::Key_End:
        // End asks for the largest possible row; focusBeyondLoaded clamps it to the last loaded
        // row, or asks the loader when more rows can come.
        return focusBeyondLoaded(*focused, std::numeric_limits<int>::max(), focused->column);
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Towards the heart is towards the trailing edge, whichever way the language reads.
        const bool towardsTrailing = (key->key() == Qt::Key_Right) != rightToLeft;
        return focusRow(focused->row, towardsTrailing ? Column::heart : Column::play);
    }
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ChannelResultsList::updateRowHeight()
{
    // The row is as tall as the taller of the heart and the row content, plus padding above and
    // below.
    m_rowHeight = std::max(kHeartSize.height(), ChannelResultsRowButton::contentHeight(m_showsKindBadge)) +
        2 * ChannelResultsRowButton::kRowPadding;
}

void ChannelResultsList::updateScrollRange()
{
    // The product is 64-bit, so a long list times the row height cannot overflow before clamping.
    // The footer counts only when there are rows, matching layoutRows.
    const qint64 content =
        qint64(m_channels.size()) * m_rowHeight + (m_footerShown && !m_channels.isEmpty() ? kFooterHeight : 0);
    const int viewportHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewportHeight);
    bar->setSingleStep(std::max(1, m_rowHeight / 2));
    // The maximum is the content minus one viewport: 100 rows of 60 in a 600-high viewport gives
    // 5400.
    bar->setRange(0, int(std::clamp<qint64>(content - viewportHeight, 0, std::numeric_limits<int>::max())));
}

void ChannelResultsList::layoutRows()
{
    const std::optional<FocusedControl> focused = focusedControl();
    const int rows = int(m_channels.size());
    const int value = verticalScrollBar()->value();
    const QRect area = viewport()->rect();
    // `first` is the row touching the top edge, and `end` rounds up so a partly shown last row
    // gets a slot. With value 130, height 600 and 60-high rows, first is 2 and end is 13, so 11
    // slots are used.
    const int first = m_rowHeight > 0 ? std::min(rows, value / m_rowHeight) : 0;
    const int end =
        m_rowHeight > 0 ? std::min<qint64>(rows, (qint64(value) + area.height() + m_rowHeight - 1) / m_rowHeight) : 0;
    const int needed = std::max(0, end - first);
    // The pool only grows; slots past `needed` are unbound and hidden, not deleted.
    while (m_slots.size() < needed)
        createSlot();

    const Qt::LayoutDirection direction = layoutDirection();
    const auto visual = [&](const QRect &logical) { return QStyle::visualRect(direction, area, logical); };
    // The play button fills the width minus both margins, the heart and the gap between them.
    const int playWidth = std::max(0, area.width() - 2 * kHorizontalMargin - kHeartSize.width() - kSpacing);
    for (int k = 0; k < m_slots.size(); ++k) {
        Slot &slot = m_slots[k];
        if (k >= needed) {
            if (slot.row >= 0) {
                slot.row = -1;
                slot.play->hide();
                slot.heart->hide();
                // A hidden control must not answer to a channel's identifier or name.
                slot.play->unbind();
                slot.heart->setObjectName(QString());
                slot.heart->setAccessibleName(QString());
                slot.heartFavorite.reset();
            }
            continue;
        }
        const int row = first + k;
        // `top` is negative for a row partly above the viewport.
        const int top = row * m_rowHeight - value;
        slot.play->setGeometry(visual(QRect(kHorizontalMargin, top, playWidth, m_rowHeight)));
        slot.heart->setGeometry(
            visual(QRect(area.width() - kHorizontalMargin - kHeartSize.width(),
                         top + (m_rowHeight - kHeartSize.height()) / 2, kHeartSize.width(), kHeartSize.height())));
        bindSlot(slot, row);
        slot.play->show();
        slot.heart->show();
    }

    const int footerTop = rows * m_rowHeight - value;
    // The footer is visible only when some part of it falls inside the viewport.
    const bool footerInView = m_footerShown && rows > 0 && footerTop < area.height() && footerTop + kFooterHeight > 0;
    m_footer->setGeometry(visual(QRect(0, footerTop, area.width(), kFooterHeight)));
    m_footer->setVisible(footerInView);
    const bool cameIntoView = footerInView && !m_footerInView;
    m_footerInView = footerInView;
    // Rebinding may have moved the focused channel to another slot; restoreFocus uses the channel
    // id captured before the layout.
    restoreFocus(focused);
    if (cameIntoView) {
        // After the layout has settled, as a row coming on screen is announced once it is drawn.
        QMetaObject::invokeMethod(this, &ChannelResultsList::footerCameIntoView, Qt::QueuedConnection);
    }
}

void ChannelResultsList::bindSlot(Slot &slot, int row)
{
    const Channel &channel = m_channels[row];
    slot.row = row;
    const bool playing = m_playingChannelID && *m_playingChannelID == channel.id;
    slot.play->bind(channel, m_showsKindBadge ? m_texts.badges[size_t(channel.kind)] : QString(), playing,
                    m_texts.playing, cachedLogo(channel));
    bindHeart(slot, channel.isFavorite);
    const QString heartName = QStringLiteral("favorite_") + channel.id;
    // The name is set only on change, because layoutRows rebinds every bound slot at each scroll
    // step.
    if (slot.heart->objectName() != heartName)
        slot.heart->setObjectName(heartName);
}

void ChannelResultsList::bindHeart(Slot &slot, bool favorite)
{
    // An empty heartFavorite never equals a bool, so after a reset the next bind always applies
    // the icon and labels.
    if (slot.heartFavorite == favorite)
        return;
    slot.heartFavorite = favorite;
    const QString &label = favorite ? m_texts.removeFavorite : m_texts.addFavorite;
    slot.heart->setIcon(favorite ? m_filledHeartIcon : m_heartIcon);
    slot.heart->setAccessibleName(label);
    slot.heart->setToolTip(label);
}

ChannelResultsList::Slot &ChannelResultsList::createSlot()
{
    Slot slot;
    slot.play = new ChannelResultsRowButton(viewport());
    slot.play->setEnabled(m_rowsEnabled);
    slot.heart = new QToolButton(viewport());
    slot.heart->setAutoRaise(true);
    slot.heart->setFocusPolicy(Qt::TabFocus);
    slot.heart->setIconSize(QSize(kHeartSymbolSize, kHeartSymbolSize));
    slot.heart->setFixedSize(kHeartSize);
    slot.heart->setEnabled(m_rowsEnabled);
    // Both controls' key presses go through this list's eventFilter.
    for (QWidget *control : {static_cast<QWidget *>(slot.play), static_cast<QWidget *>(slot.heart)})
        control->installEventFilter(this);

    // Controls made after the window was built would otherwise end its focus chain: keep every row
    // in screen order before the footer.
    QWidget *before = m_slots.isEmpty() ? m_footer->previousInFocusChain() : m_slots.last().heart;
    QWidget::setTabOrder(before, slot.play);
    QWidget::setTabOrder(slot.play, slot.heart);
    QWidget::setTabOrder(slot.heart, m_footer);
    // Children come in screen order for assistive technology too: the footer stays last.
    m_footer->raise();

    // The lambdas capture the slot's index rather than the slot, because m_slots may reallocate as
    // it grows; this code only appends to m_slots.
    const qsizetype index = m_slots.size();
    connect(slot.play, &QAbstractButton::clicked, this, [this, index] {
        const Slot &clicked = m_slots[index];
        // The slot may have been rebound or unbound since it was made, so the row it holds at
        // click time picks the channel.
        if (clicked.row >= 0 && clicked.row < m_channels.size())
            Q_EMIT playRequested(m_channels[clicked.row]);
    });
    connect(slot.heart, &QAbstractButton::clicked, this, [this, index] {
        const Slot &clicked = m_slots[index];
        if (clicked.row >= 0 && clicked.row < m_channels.size())
            Q_EMIT favoriteRequested(m_channels[clicked.row]);
    });
    m_slots.append(slot);
    return m_slots.last();
}

const ChannelResultsList::Slot *ChannelResultsList::slotForRow(int row) const
{
    // This is a linear scan over the pool; a row with no bound slot gives nullptr.
    for (const Slot &slot : m_slots) {
        if (slot.row == row)
            return &slot;
    }
    return nullptr;
}

std::optional<ChannelResultsList::FocusedControl> ChannelResultsList::focusedControl() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return std::nullopt;
    // The footer reports itself as the row after the last channel.
    if (focus == m_footer)
        return FocusedControl{QString(), int(m_channels.size()), Column::footer};
    for (const Slot &slot : m_slots) {
        // Unbound slots are skipped, even one that still has focus.
        if (slot.row < 0 || slot.row >= m_channels.size())
            continue;
        if (focus == slot.play)
            return FocusedControl{slot.play->channel().id, slot.row, Column::play};
        if (focus == slot.heart)
            return FocusedControl{slot.play->channel().id, slot.row, Column::heart};
    }
    return std::nullopt;
}

void ChannelResultsList::restoreFocus(const std::optional<FocusedControl> &before)
{
    // Footer focus needs no restoring, because the footer is one widget that is never rebound.
    if (!before || before->column == Column::footer)
        return;
    // The pool moved under the focus: the focus follows its channel, or waits on the list while
    // that channel is off screen.
    for (const Slot &slot : m_slots) {
        if (slot.row >= 0 && slot.play->channel().id == before->channelID) {
            QWidget *target = before->column == Column::play ? static_cast<QWidget *>(slot.play) : slot.heart;
            if (QApplication::focusWidget() != target)
                target->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

bool ChannelResultsList::focusRow(int row, Column column)
{
    if (column == Column::footer) {
        if (!m_footerShown)
            return false;
        // The footer sits below every row, so the list scrolls to the bottom before focusing it.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        m_footer->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (row < 0 || row >= m_channels.size())
        return false;
    // Scrolling first makes layoutRows bind a slot for the row, which slotForRow then finds.
    ensureRowVisible(row);
    if (const Slot *slot = slotForRow(row)) {
        QWidget *target = column == Column::play ? static_cast<QWidget *>(slot->play) : slot->heart;
        target->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

bool ChannelResultsList::focusBeyondLoaded(const FocusedControl &from, int row, Column column)
{
    // Inside the loaded rows, or when nothing more can load, the target is clamped to the last
    // row; the key is consumed either way.
    if (row < m_channels.size() || !m_footerShown || !m_rowLoader) {
        focusRow(std::min(row, int(m_channels.size()) - 1), column);
        return true;
    }
    // Otherwise the loader is asked for the row, and its callback focuses that row once the rows
    // arrive.
    m_rowLoader(row, [this, from, row, column] {
        // Only if the keyboard waited on the row it left: the user may have gone elsewhere meanwhile.
        const std::optional<FocusedControl> now = focusedControl();
        if (!now || now->channelID != from.channelID || now->column != from.column)
            return;
        // The row is clamped again, because the loaded page may fall short of the row asked for.
        focusRow(std::min(row, int(m_channels.size()) - 1), column);
    });
    return true;
}

void ChannelResultsList::ensureRowVisible(int row)
{
    QScrollBar *bar = verticalScrollBar();
    const int top = row * m_rowHeight;
    const int bottom = top + m_rowHeight;
    // The scroll moves the least distance: up to the row's top, or down until its bottom meets the
    // viewport's bottom; a row already fully in view leaves the scroll alone.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

int ChannelResultsList::visibleRowCount() const
{
    return m_rowHeight > 0 ? std::max(1, viewport()->height() / m_rowHeight) : 1;
}

QPixmap ChannelResultsList::cachedLogo(const Channel &channel) const
{
    // Without a URL there is no logo; a cache miss also draws without one until its request
    // answers.
    if (!channel.logoURL)
        return {};
    if (const QPixmap *logo = m_logos.object(channel.logoURL->absoluteString()))
        return *logo;
    return {};
}

void ChannelResultsList::requestVisibleLogos()
{
    for (const Slot &slot : std::as_const(m_slots)) {
        if (slot.row < 0)
            continue;
        const std::optional<WebURL> &url = slot.play->channel().logoURL;
        if (!url)
            continue;
        const QString key = url->absoluteString();
        // Each URL has at most one request at a time, and a failed URL is not asked again until
        // forgetLogos.
        if (m_logos.contains(key) || m_pendingLogos.contains(key) || m_failedLogos.contains(key))
            continue;
        m_pendingLogos.insert(key);
        // The generation is captured now, so an answer that arrives after forgetLogos is
        // discarded.
        const quint64 generation = m_logoGeneration;
        ChannelLogoLoader::load(this, *url, devicePixelRatioF(), [this, key, generation](const QPixmap &logo) {
            if (generation == m_logoGeneration)
                logoArrived(key, logo);
        });
    }
}

void ChannelResultsList::logoArrived(const QString &key, const QPixmap &logo)
{
    m_pendingLogos.remove(key);
    // A null pixmap marks a failed load, and its URL goes into m_failedLogos.
    if (logo.isNull()) {
        m_failedLogos.insert(key);
        return;
    }
    // The cost is in KiB at four bytes a pixel, at least 1: a 64×64 logo costs 16.
    const int cost = int(std::max<qint64>(1, qint64(logo.width()) * logo.height() * 4 / 1024));
    m_logos.insert(key, new QPixmap(logo), cost);
    // Every bound slot whose channel has this URL takes the logo, since several channels may share
    // one URL.
    for (Slot &slot : m_slots) {
        if (slot.row >= 0 && slot.play->channel().logoURL && slot.play->channel().logoURL->absoluteString() == key)
            slot.play->setLogo(logo);
    }
}
