/*
 * Paints each category of a CategoryGridModel as a rounded card: a top row with the kind's symbol
 * at the leading edge and an arrow at the trailing edge, a title of at most kTitleLines lines, and
 * a caption with the item count. cardHeight adds up the same parts that paint draws, so a change
 * to one must be mirrored in the other. Every cell is shrunk by half of kGap on each side, so
 * neighbouring cards end up a full gap apart. Layout follows the item's direction, so
 * right-to-left languages get a mirrored card.
 */
#include "Views/CategoryGridDelegate.h"

#include "App/L10n.h"
#include "Platform/Symbols.h"
#include "Views/CategoryGridModel.h"
#include "Views/Theme.h"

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
    // Title3 plus four pixels; the arrow uses Caption plus two.
    return Theme::pixelSize(Theme::TextStyle::Title3) + 4;
}

int arrowSymbolSize()
{
    return Theme::pixelSize(Theme::TextStyle::Caption) + 2;
}

// Lays the title out on at most `maxLines` lines of `width` and draws it from `topLeading`; the
// last line ends in an ellipsis when the title needs more. Answers the height drawn.
int drawTitle(QPainter *painter, const QString &title, const QRect &area, Qt::LayoutDirection direction)
{
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    QTextLayout layout(title, font);
    // AlignAbsolute with the resolved visual alignment pins the text to the left in left-to-right
    // text and to the right otherwise.
    QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeading) | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    int height = 0;
    int lines = 0;
    QList<QTextLine> laid;
    // Stops after kTitleLines lines, or sooner when the title runs out.
    while (lines < CategoryGridDelegate::kTitleLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, height));
        height += metrics.lineSpacing();
        laid.append(line);
        ++lines;
    }
    // A further valid line means text remains beyond the last laid line, so that line must end in
    // an ellipsis.
    const bool more = layout.createLine().isValid();
    layout.endLayout();

    for (int i = 0; i < laid.size(); ++i) {
        const QTextLine &line = laid.at(i);
        if (more && i == laid.size() - 1) {
            // The rest of the title from the last line's start is drawn as a single elided line;
            // simplified turns line breaks into spaces so it stays on one line.
            const QString rest = title.mid(line.textStart());
            const QString elided = metrics.elidedText(rest.simplified(), Qt::ElideRight, area.width());
            const QRect lineRect(area.left(), area.top() + int(line.y()), area.width(), metrics.lineSpacing());
            painter->setFont(font);
            painter->drawText(lineRect, int(option.alignment()) | Qt::AlignVCenter | Qt::TextSingleLine, elided);
        } else {
            line.draw(painter, area.topLeft());
        }
    }
    // Counts only the lines laid, so a one-line title returns one line spacing and the caption
    // follows right beneath it instead of below the reserved title area.
    return height;
}

} // namespace

CategoryGridDelegate::CategoryGridDelegate(QObject *parent) : QAbstractItemDelegate(parent) { }

int CategoryGridDelegate::cardHeight()
{
    const int topRow = qMax(kindSymbolSize(), arrowSymbolSize());
    const int title = kTitleLines * QFontMetrics(titleFont()).lineSpacing();
    const int caption = QFontMetrics(captionFont()).height();
    // The minimum height wins whenever the fonts are small enough that the parts sum to less.
    return qMax(kMinimumCardHeight, kInset + topRow + kSpacing + title + kSpacing + caption + kInset);
}

QRect CategoryGridDelegate::cardRect(const QRect &cell)
{
    // Integer division: with an odd kGap such as 9, each side loses 4 and two cards stand 8 apart.
    const int half = kGap / 2;
    return cell.adjusted(half, half, -half, -half);
}

QSize CategoryGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cellSize;
}

void CategoryGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CategoryGridModel *>(index.model());
    // An index from any other model draws nothing, leaving the cell empty.
    if (!model)
        return;
    const ChannelCategory &category = model->category(index.row());
    const Qt::LayoutDirection direction = option.direction;
    // The device's pixel ratio makes the symbol pixmaps sharp on high-density screens; 1.0 when
    // the painter has no device.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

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
        // Inset by one pixel and the radius reduced by one, so the 2 px pen stays within the
        // card's edge.
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    const QRect content = card.adjusted(kInset, kInset, -kInset, -kInset);
    const int rowHeight = qMax(kindSymbolSize(), arrowSymbolSize());
    const QRect row(content.left(), content.top(), content.width(), rowHeight);

    const int kindSize = kindSymbolSize();
    // Centred vertically in the row, which is as tall as the larger of the two symbols.
    const QRect kindRect(row.left(), row.top() + (rowHeight - kindSize) / 2, kindSize, kindSize);
    painter->drawPixmap(QStyle::visualRect(direction, row, kindRect),
                        platform::Symbols::pixmap(MediaKinds::icon(category.kind), Theme::mint(), kindSize, ratio));
    const int arrowSize = arrowSymbolSize();
    // QRect::right() is left plus width minus one, hence the +1 that puts the arrow flush with the
    // row's trailing edge.
    const QRect arrowRect(row.right() - arrowSize + 1, row.top() + (rowHeight - arrowSize) / 2, arrowSize, arrowSize);
    painter->drawPixmap(
        QStyle::visualRect(direction, row, arrowRect),
        platform::Symbols::pixmap(QStringLiteral("arrow.up.right"), Theme::secondaryText(), arrowSize, ratio));

    painter->setPen(Theme::primaryText());
    // row.bottom() + 1 equals the row's top plus its height, so the title begins kSpacing below
    // the symbols.
    const QRect titleArea(content.left(), row.bottom() + 1 + kSpacing, content.width(),
                          kTitleLines * QFontMetrics(titleFont()).lineSpacing());
    const int titleHeight = drawTitle(painter, category.title, titleArea, direction);

    const QFont caption = captionFont();
    const QFontMetrics captionMetrics(caption);
    const QRect countRect(content.left(), titleArea.top() + titleHeight + kSpacing, content.width(),
                          captionMetrics.height());
    const QString count = L10n::tr(QStringLiteral("Contenuti: %@"), L10n::number(category.count));
    painter->setFont(caption);
    painter->setPen(Theme::secondaryText());
    // Elided so a long count in a narrow card stays on its line.
    painter->drawText(countRect, int(QStyle::visualAlignment(direction, Qt::AlignLeading)) | Qt::AlignVCenter,
                      captionMetrics.elidedText(count, Qt::ElideRight, countRect.width()));
    painter->restore();
}
