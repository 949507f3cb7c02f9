/*
 * Paints the rows of the car list model. A header row is small secondary text at the foot of its
 * rectangle. An item row can have a rounded card when selected or focused, leading symbols, a
 * trailing busy arc or chevron and playing indicator, an elided title with an optional detail
 * line, and a progress bar when it has a duration. The layout is worked out left to right, with a
 * leading and a trailing edge narrowing as each piece is placed, and every rectangle goes through
 * visual() so right-to-left rows come out mirrored. The busy arc's angle comes from a clock
 * started at construction, so the arc turns only as the view repaints.
 */
#include "Car/Display/CarRowDelegate.h"

#include "Car/Display/CarListModel.h"
#include "Car/Templates/ListItem.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace carplay {

namespace {

constexpr int kMargin = 18;
constexpr int kImageSize = 40;
constexpr int kTrailingSize = 28;
constexpr int kGap = 16;
constexpr int kTitlePixels = 21;
constexpr int kDetailPixels = 16;

// The rectangle `logical` as laid out from the leading edge, mirrored for right-to-left.
QRect visual(const QStyleOptionViewItem &option, const QRect &logical)
{
    // Mirrors logical within option.rect for right-to-left; left-to-right returns it unchanged.
    return QStyle::visualRect(option.direction, option.rect, logical);
}

} // namespace

CarRowDelegate::CarRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // Runs for the delegate's lifetime; only its elapsed time modulo 800 ms is used.
    m_clock.start();
}

QSize CarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Width follows the view; headers and items share the same height.
    return QSize(option.rect.width(), kRowHeight);
}

void CarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect bounds = option.rect;
    // Symbol pixmaps are made at the device's pixel ratio so they stay sharp on high-density
    // screens; without a device, 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    if (index.data(CarListModel::HeaderRole).toBool()) {
        painter->setPen(Theme::secondaryText());
        painter->setFont(Theme::systemFont(kDetailPixels, QFont::DemiBold));
        // The 8 px bottom margin keeps the header text off the first item below it.
        const QRect text = visual(option, bounds.adjusted(kMargin, 0, -kMargin, -8));
        painter->drawText(text, int(Qt::AlignBottom | Qt::AlignLeading), index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }

    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Inset 8 px sideways and 3 px vertically, so highlighted neighbours never touch.
    const QRect card = bounds.adjusted(8, 3, -8, -3);
    if (selected || focused) {
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        painter->fillPath(path, Theme::surface());
        if (focused) {
            painter->setPen(QPen(Theme::mint(), 2));
            painter->drawPath(path);
        }
    }

    const bool playing = index.data(CarListModel::PlayingRole).toBool();
    const bool trailingIndicator = index.data(CarListModel::IndicatorTrailingRole).toBool();
    const bool busy = index.data(CarListModel::BusyRole).toBool();
    // Turns the stored int back into the enum; the model stores int(accessoryType()).
    const auto accessory = AccessoryType(index.data(CarListModel::AccessoryRole).toInt());
    const QString image = index.data(CarListModel::ImageRole).toString();

    // Laid out left to right as if the language read that way, then mirrored.
    int leading = bounds.left() + kMargin;
    int trailing = bounds.right() - kMargin;
    const int middle = bounds.center().y();
    const auto drawSymbol = [&](const QString &name, const QColor &colour, int size, int x) {
        // Centred vertically on the row; x is the symbol's logical left edge.
        const QRect target = visual(option, QRect(x, middle - size / 2, size, size));
        painter->drawPixmap(target, Symbols::pixmap(name, colour, size, ratio));
    };

    if (playing && !trailingIndicator) {
        drawSymbol(QStringLiteral("speaker.wave.2.fill"), Theme::mint(), kTrailingSize, leading);
        // Only half the usual gap between the speaker and the image that follows it.
        leading += kTrailingSize + kGap / 2;
    }
    if (!image.isEmpty()) {
        drawSymbol(image, Theme::mint(), kImageSize, leading);
        leading += kImageSize + kGap;
    }

    if (busy) {
        // A turning arc, a quarter of a turn every 200 ms.
        const QRect arc =
            visual(option, QRect(trailing - kTrailingSize, middle - kTrailingSize / 2, kTrailingSize, kTrailingSize))
                .adjusted(3, 3, -3, -3);
        painter->setPen(QPen(Theme::primaryText(), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt measures in sixteenths of a degree, and a negative start turns clockwise. Example:
        // 200 ms gives -(200 * 360 / 800) * 16 = -1440, a quarter turn; the arc spans 270 degrees.
        const int start = -int((m_clock.elapsed() % 800) * 360 / 800) * 16;
        painter->drawArc(arc, start, 270 * 16);
        trailing -= kTrailingSize + kGap;
    } else if (accessory == AccessoryType::disclosureIndicator) {
        // Fixed at 24 px, with its right edge at the current trailing edge.
        drawSymbol(QStringLiteral("chevron.forward"), Theme::secondaryText(), 24, trailing - 24);
        trailing -= 24 + kGap;
    }
    // A trailing speaker goes inside whatever the busy arc or chevron took.
    if (playing && trailingIndicator) {
        drawSymbol(QStringLiteral("speaker.wave.2.fill"), Theme::mint(), kTrailingSize, trailing - kTrailingSize);
        trailing -= kTrailingSize + kGap;
    }

    // The text gets what is left between the two edges, never a negative width.
    const int textWidth = qMax(0, trailing - leading);
    const QString detail = index.data(CarListModel::DetailRole).toString();
    const QFont titleFont = Theme::systemFont(kTitlePixels, playing ? QFont::DemiBold : QFont::Medium);
    const QFont detailFont = Theme::systemFont(kDetailPixels);
    const int titleHeight = QFontMetrics(titleFont).height();
    // The detail adds its line height plus a 2 px gap; with no detail, the title is centred alone.
    const int detailHeight = detail.isEmpty() ? 0 : QFontMetrics(detailFont).height() + 2;
    // The block is centred on the row's middle. Example: title 26 and detail 21 give a block 47
    // high that starts 23 above the middle.
    int top = middle - (titleHeight + detailHeight) / 2;

    const Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter;
    painter->setFont(titleFont);
    painter->setPen(playing ? Theme::mint() : Theme::primaryText());
    const QRect titleRect = visual(option, QRect(leading, top, textWidth, titleHeight));
    painter->drawText(
        titleRect, int(alignment),
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    // The same 2 px gap that detailHeight counted.
    top += titleHeight + 2;
    if (!detail.isEmpty()) {
        painter->setFont(detailFont);
        painter->setPen(Theme::secondaryText());
        const QRect detailRect = visual(option, QRect(leading, top, textWidth, detailHeight));
        painter->drawText(detailRect, int(alignment),
                          QFontMetrics(detailFont).elidedText(detail, Qt::ElideRight, textWidth));
    }

    // How far a film has played, along the foot of the text.
    const double duration = index.data(CarListModel::DurationRole).toDouble();
    if (duration > 0) {
        // Clamped so an elapsed time past the duration fills the track and a negative one leaves
        // it empty.
        const double fraction = qBound(0.0, index.data(CarListModel::ElapsedRole).toDouble() / duration, 1.0);
        // The track runs under the text column, 6 px above the card's bottom edge.
        const QRect track(leading, card.bottom() - 6, textWidth, 3);
        painter->fillRect(visual(option, track), Theme::surface().lighter(160));
        // The filled part is that fraction of the text width. Example: 30 of 120 s on a 400 px
        // track fills 100 px.
        painter->fillRect(visual(option, QRect(track.left(), track.top(), int(track.width() * fraction), 3)),
                          Theme::mint());
    }
    painter->restore();
}

} // namespace carplay
