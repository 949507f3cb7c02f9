/*
 * Paints a checkable tab with its symbol and title centred together as one block. sizeHint asks
 * for room for the whole title, while paintEvent elides the title to the width it is actually
 * given, mirrors the block for right-to-left layouts and sets the title's baseline from the whole
 * bar's titles, so every tab draws its text on the same line.
 */
#include "Screens/Shell/CatalogTabButton.h"

#include "Look/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

namespace {

// Shared by sizeHint and paintEvent, so the painted block fits the size the button asks for.
constexpr int kPadding = 12;
constexpr int kGap = 6;
constexpr int kHeight = 40;
constexpr qreal kRadius = 9;

} // namespace

CatalogTabButton::CatalogTabButton(QWidget *parent) : QToolButton(parent)
{
    setCheckable(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(kSymbolSize, kSymbolSize));
}

void CatalogTabButton::setBarTitles(const QString &titles)
{
    m_barTitles = titles;
    update();
}

QSize CatalogTabButton::sizeHint() const
{
    // With a title 60 px wide the hint is 12 + 20 + 6 + 60 + 12 = 110 by 40.
    const int title = qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
    return {kPadding + kSymbolSize + kGap + title + kPadding, kHeight};
}

void CatalogTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so the antialiased edges of the fill and of the focus ring stay inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? Theme::surface().lighter(140) : QColor(255, 255, 255, 14));
        painter.drawRoundedRect(frame, kRadius, kRadius);
    }
    if (hasFocus()) {
        QColor ring = Theme::primaryText();
        ring.setAlpha(220);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    const QFontMetricsF metrics(font());
    // At the hinted 110 px this leaves 60 px and the title fits whole; a narrower tab elides it,
    // and a negative width is clamped to 0.
    const int available = width() - 2 * kPadding - kSymbolSize - kGap;
    const QString title = metrics.elidedText(text(), Qt::ElideRight, qMax(0, available));
    const int titleWidth = qCeil(metrics.horizontalAdvance(title));
    const int contentWidth = kSymbolSize + kGap + titleWidth;
    // The block is centred, so any width beyond the hint becomes equal margins on both sides.
    const QRect content((width() - contentWidth) / 2, 0, contentWidth, height());
    const qreal middle = height() / 2.0;
    const QRect symbol(content.left(), qRound(middle - kSymbolSize / 2.0), kSymbolSize, kSymbolSize);
    const QRect label(content.left() + kSymbolSize + kGap, 0, titleWidth, height());
    const Qt::LayoutDirection direction = layoutDirection();
    // visualRect mirrors the symbol inside the block, so in right-to-left layouts it ends up on
    // the right of the title.
    icon().paint(&painter, QStyle::visualRect(direction, content, symbol), Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled, isChecked() ? QIcon::On : QIcon::Off);

    // Before setBarTitles is called the tab falls back to its own title.
    const qreal baseline = Theme::baselineBesideSymbol(font(), m_barTitles.isEmpty() ? title : m_barTitles, middle);
    painter.setPen(isChecked() ? Theme::mint() : Theme::primaryText());
    const QRect placed = QStyle::visualRect(direction, content, label);
    painter.drawText(QPointF(placed.left(), baseline), title);
}
