/*
 * Paints the category cards of the grid. The model's category at each row is drawn as a rounded
 * card with a kind symbol and an arrow in the top row, a title wrapped to at most three lines, and
 * a count caption. cardHeight derives the height from the same fonts and constants that paint lays
 * out with, so the content fits the cell the grid gives it. sizeHint only answers the cell size
 * the grid sets. Count captions are cached by count until forgetTexts clears them.
 */
#include "Screens/Catalog/CategoryGridDelegate.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/Catalog/CategoryGridModel.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>

namespace {

QFont titleFont()
{
    return Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold);
}

QFont captionFont()
{
    return Theme::font(Theme::TextStyle::Caption);
}

// Symbols drawn in a text style stand a little taller than the style's letters.
int kindSymbolSize()
{
    return Theme::pixelSize(Theme::TextStyle::Title3) + 4;
}

int arrowSymbolSize()
{
    return Theme::pixelSize(Theme::TextStyle::Caption) + 2;
}

QTextOption titleOption(Qt::LayoutDirection direction)
{
    // Aligned to the screen's leading edge, but each title runs in its own script's direction.
    QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeading) | Qt::AlignAbsolute);
    // Breaks at word boundaries, and inside a word only when that word alone is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    return option;
}

// Draws the title on at most three lines of the area's width, the last ending in an ellipsis when
// the title needs more. Answers the height drawn.
int drawTitle(QPainter *painter, const QString &title, const QRect &area, Qt::LayoutDirection direction)
{
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const QTextOption option = titleOption(direction);
    QTextLayout layout(title, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    // Lays out at most kTitleLines lines, each as wide as the area and stacked at the font's line
    // spacing; createLine answers an invalid line once the text is used up.
    while (lines.size() < CategoryGridDelegate::kTitleLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, lines.size() * metrics.lineSpacing()));
        lines.append(line);
    }
    // If one more line is valid, text remains beyond the last laid-out line, so that line must end
    // in an ellipsis.
    const bool more = layout.createLine().isValid();
    layout.endLayout();

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QTextLine &line = lines.at(i);
        if (!more || i < lines.size() - 1) {
            line.draw(painter, area.topLeft());
            continue;
        }
        // The last line is laid out again from its own start, holding all the remaining text with
        // whitespace collapsed and elided to one line. For example, a five-line title keeps lines
        // one and two and squeezes lines three to five into the third.
        const QString rest = title.mid(line.textStart()).simplified();
        QTextLayout last(metrics.elidedText(rest, Qt::ElideRight, area.width()), font);
        last.setTextOption(option);
        last.beginLayout();
        QTextLine single = last.createLine();
        single.setLineWidth(area.width());
        last.endLayout();
        single.draw(painter, area.topLeft() + QPointF(0, line.y()));
    }
    // The height is the number of lines drawn times the line spacing, so the caption sits right
    // under a short title instead of at a fixed offset.
    return int(lines.size()) * metrics.lineSpacing();
}

} // namespace

CategoryGridDelegate::CategoryGridDelegate(QObject *parent) : QAbstractItemDelegate(parent) { }

int CategoryGridDelegate::cardHeight()
{
    const int topRow = qMax(kindSymbolSize(), arrowSymbolSize());
    const int title = kTitleLines * QFontMetrics(titleFont()).lineSpacing();
    const int caption = QFontMetrics(captionFont()).height();
    // Insets, symbol row, title block and caption, with spacing between them. For example, a
    // 24-pixel row, 20-pixel title lines and a 15-pixel caption give 16+24+15+60+15+15+16 = 161;
    // any total under 145 becomes 145.
    return qMax(kMinimumCardHeight, kInset + topRow + kSpacing + title + kSpacing + caption + kInset);
}

QRect CategoryGridDelegate::cardRect(const QRect &cell)
{
    const int half = kGap / 2;
    // Removes half the 12-pixel gap, 6 pixels, from each side, so neighbouring cards end up 12
    // pixels apart.
    return cell.adjusted(half, half, -half, -half);
}

const QString &CategoryGridDelegate::countText(qint64 count) const
{
    // Looks the count up first; on a miss the count is translated once and stored.
    auto found = m_countTexts.find(count);
    if (found == m_countTexts.end())
        found = m_countTexts.insert(count, L10n::tr(QStringLiteral("Contenuti: %@"), L10n::number(count)));
    return *found;
}

QSize CategoryGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cellSize;
}

void CategoryGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CategoryGridModel *>(index.model());
    // Rows from any other model are left unpainted.
    if (!model)
        return;
    const ChannelCategory &category = model->category(index.row());
    const Qt::LayoutDirection direction = option.direction;
    // The target's device pixel ratio, so symbol pixmaps are rendered at full resolution; 1.0 when
    // the painter has no device.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    // Save and restore wrap the whole card, since paint changes hints, pen, brush and font on the
    // view's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    const QRect card = cardRect(option.rect);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), kRadius, kRadius);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->fillPath(shape, hovered ? Theme::surface().lighter(130) : Theme::surface());
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::mint(), 2));
        painter->setBrush(Qt::NoBrush);
        // Inset by 1 pixel with the radius reduced by 1, so the 2-pixel outline stays inside the
        // filled card shape.
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    const QRect content = card.adjusted(kInset, kInset, -kInset, -kInset);
    const int rowHeight = qMax(kindSymbolSize(), arrowSymbolSize());
    const QRect row(content.left(), content.top(), content.width(), rowHeight);

    const int kindSize = kindSymbolSize();
    const QRect kindRect(row.left(), row.top() + (rowHeight - kindSize) / 2, kindSize, kindSize);
    painter->drawPixmap(QStyle::visualRect(direction, row, kindRect),
                        Symbols::pixmap(MediaKinds::icon(category.kind), Theme::mint(), kindSize, ratio));
    const int arrowSize = arrowSymbolSize();
    // Placed flush with the row's right edge; right() is inclusive, hence the +1. visualRect then
    // mirrors both symbols in right-to-left.
    const QRect arrowRect(row.right() - arrowSize + 1, row.top() + (rowHeight - arrowSize) / 2, arrowSize, arrowSize);
    painter->drawPixmap(QStyle::visualRect(direction, row, arrowRect),
                        Symbols::pixmap(QStringLiteral("arrow.up.right"), Theme::secondaryText(), arrowSize, ratio));

    painter->setPen(Theme::primaryText());
    const QRect titleArea(content.left(), row.bottom() + 1 + kSpacing, content.width(),
                          kTitleLines * QFontMetrics(titleFont()).lineSpacing());
    const int titleHeight = drawTitle(painter, category.title, titleArea, direction);

    const QFont caption = captionFont();
    const QFontMetrics captionMetrics(caption);
    // The caption starts under the title's drawn height, not under the full three-line block
    // reserved for it.
    const QRect countRect(content.left(), titleArea.top() + titleHeight + kSpacing, content.width(),
                          captionMetrics.height());
    const QString &count = countText(category.count);
    painter->setFont(caption);
    painter->setPen(Theme::secondaryText());
    // Aligned to the leading edge and elided to the content width, so a long translated caption
    // stays on one line.
    painter->drawText(countRect, int(QStyle::visualAlignment(direction, Qt::AlignLeading)) | Qt::AlignVCenter,
                      captionMetrics.elidedText(count, Qt::ElideRight, countRect.width()));
    painter->restore();
}
