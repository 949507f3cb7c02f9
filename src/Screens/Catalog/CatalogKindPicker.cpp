/*
 * Builds the kind picker: a rounded translucent track painted by the picker, with one custom-drawn
 * checkable Segment for each entry of MediaKinds::all, laid out in a row inside it. An exclusive
 * QButtonGroup keeps one segment checked. Its idToggled handler is the only place that updates
 * m_kind and emits kindChanged, so setKind and user clicks take the same path. After each change
 * updateTabStop moves the Tab stop to the checked segment, and retranslate sets the titles and
 * gives every segment the whole row's text so their baselines match.
 */
#include "Screens/Catalog/CatalogKindPicker.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

constexpr int kHeight = 34;
constexpr int kTrackInset = 2;
constexpr qreal kTrackRadius = 9;

// The phone's segmented control on a dark background: a grey track and a lighter chosen segment.
QColor trackColour()
{
    return QColor(118, 118, 128, 61);
}

QColor chosenColour()
{
    return QColor(99, 99, 102);
}

// One segment: the kind's symbol and title centred, on the lighter fill while chosen.
class Segment : public QAbstractButton
{
public:
    Segment(MediaKind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
    {
        setObjectName(CatalogKindPicker::segmentName(kind));
        setCheckable(true);
        // One of a set, as radio buttons are: assistive technology announces the segments so,
        // with the chosen one checked, rather than as independent check boxes.
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold));
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Wide enough for the symbol, the gap, the full title and padding on both sides. The
        // height is the picker's fixed height less the track inset above and below: 34 − 2·2 = 30.
        return {kSymbolSize + kSymbolGap + metrics.horizontalAdvance(text()) + 2 * kPadding, kHeight - 2 * kTrackInset};
    }
    // The minimum leaves out the title, so the layout may shrink a segment until only the symbol
    // and its padding fit; paintEvent then elides the title.
    QSize minimumSizeHint() const override { return {kSymbolSize + 2 * kPadding, kHeight - 2 * kTrackInset}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Fill priority: checked wins over hover, and an unchecked segment that is not under the
        // pointer draws no fill, so the track shows through.
        if (isChecked())
            painter.setBrush(chosenColour());
        else if (underMouse())
            painter.setBrush(QColor(255, 255, 255, 20));
        else
            painter.setBrush(Qt::NoBrush);
        // A focused segment gets a 2-pixel mint outline on the same rounded rectangle; otherwise
        // nothing is stroked.
        painter.setPen(hasFocus() ? QPen(Theme::mint(), 2) : QPen(Qt::NoPen));
        painter.drawRoundedRect(bounds, kSegmentRadius, kSegmentRadius);

        const QFontMetrics metrics(font());
        // Width left for the title after both paddings, the symbol and the gap. qMax keeps the
        // elide width from going negative on very narrow segments.
        const int available = width() - 2 * kPadding - kSymbolSize - kSymbolGap;
        const QString title = metrics.elidedText(text(), Qt::ElideRight, qMax(0, available));
        const int contentWidth = kSymbolSize + kSymbolGap + metrics.horizontalAdvance(title);
        // Symbol and title are centred as one block; for example, a 120-pixel segment with 70
        // pixels of content starts the block at (120 − 70) / 2 = 25.
        const int left = (width() - contentWidth) / 2;
        const QRect content(left, 0, contentWidth, height());
        const QRect symbol(left, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
        const QRect label(left + kSymbolSize + kSymbolGap, 0, contentWidth - kSymbolSize - kSymbolGap, height());
        const Qt::LayoutDirection direction = layoutDirection();
        // The rectangles are worked out left to right and then mirrored within the content block
        // by visualRect, so in right-to-left the symbol sits to the right of the title.
        painter.drawPixmap(
            QStyle::visualRect(direction, content, symbol),
            Symbols::pixmap(MediaKinds::icon(m_kind), Theme::primaryText(), kSymbolSize, devicePixelRatioF()));
        painter.setPen(Theme::primaryText());
        // Once the row's titles are set, the baseline is measured on all of them joined instead of
        // this segment's own title, so segments whose titles differ in height still share one
        // baseline.
        const qreal baseline =
            Theme::baselineBesideSymbol(font(), m_rowTitles.isEmpty() ? title : m_rowTitles, height() / 2.0);
        painter.drawText(QPointF(QStyle::visualRect(direction, content, label).left(), baseline), title);
    }

public:
    // Every segment's title: the segments place theirs by the tallest, so the row keeps one line.
    void setRowTitles(const QString &titles)
    {
        // Repaints because the baseline drawn in paintEvent depends on this text.
        m_rowTitles = titles;
        update();
    }

private:
    static constexpr int kSymbolSize = 16;
    static constexpr int kSymbolGap = 6;
    static constexpr int kPadding = 8;
    static constexpr qreal kSegmentRadius = 7;

    MediaKind m_kind;
    QString m_rowTitles;
};

} // namespace

CatalogKindPicker::CatalogKindPicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mediaKindPicker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kTrackInset, kTrackInset, kTrackInset, kTrackInset);
    layout->setSpacing(kTrackInset);
    // Each button's id is its index in MediaKinds::all; the idToggled handler uses it to map back
    // to a kind.
    for (std::size_t i = 0; i < MediaKinds::all.size(); ++i) {
        const MediaKind kind = MediaKinds::all[i];
        auto *segment = new Segment(kind, this);
        m_group->addButton(segment, int(i));
        layout->addWidget(segment);
        m_segments[i] = segment;
    }
    // The first kind starts checked, matching m_kind's initial value. This happens before the
    // connection below, so it emits no kindChanged.
    m_segments[0]->setChecked(true);
    updateTabStop();

    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled fires both for the segment being unchecked and for the one being checked; only
        // the checked one is handled. Rechecking the current kind updates the Tab stop but emits
        // nothing.
        if (!checked)
            return;
        updateTabStop();
        const MediaKind kind = MediaKinds::all[std::size_t(id)];
        if (kind == m_kind)
            return;
        m_kind = kind;
        Q_EMIT kindChanged(kind);
    });

    retranslate();
}

QString CatalogKindPicker::segmentName(MediaKind kind)
{
    // For example, a kind whose raw value is "movie" gives "mediaKindPicker_movie".
    return QStringLiteral("mediaKindPicker_") + MediaKinds::rawValue(kind);
}

void CatalogKindPicker::setKind(MediaKind kind)
{
    // Checking the matching segment makes the exclusive group uncheck the others and run the
    // idToggled handler, so a change made in code emits kindChanged just as a click does; a kind
    // not in the list changes nothing.
    for (std::size_t i = 0; i < MediaKinds::all.size(); ++i) {
        if (MediaKinds::all[i] == kind)
            m_segments[i]->setChecked(true);
    }
}

void CatalogKindPicker::updateTabStop()
{
    // Tab and Shift+Tab enter the picker on the chosen kind, as they enter any set of choices;
    // the arrows reach the others.
    for (QAbstractButton *segment : m_segments)
        segment->setFocusPolicy(segment->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void CatalogKindPicker::retranslate()
{
    // The picker's accessible name is set first because each segment copies it below as its
    // description.
    setAccessibleName(L10n::tr(QStringLiteral("Tipo di contenuto")));
    QStringList titles;
    for (std::size_t i = 0; i < MediaKinds::all.size(); ++i) {
        const QString title = MediaKinds::title(MediaKinds::all[i]);
        m_segments[i]->setText(title);
        m_segments[i]->setAccessibleName(title);
        m_segments[i]->setAccessibleDescription(accessibleName());
        titles << title;
    }
    // All titles joined with spaces; every segment measures its baseline against this one string.
    for (QAbstractButton *segment : m_segments)
        static_cast<Segment *>(segment)->setRowTitles(titles.join(u' '));
}

void CatalogKindPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void CatalogKindPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    // The track covers the whole widget; the segments sit kTrackInset pixels inside each edge, as
    // set by the layout margins.
    track.addRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
    painter.fillPath(track, trackColour());
}
