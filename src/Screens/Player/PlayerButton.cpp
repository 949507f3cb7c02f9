#include "Screens/Player/PlayerButton.h"

#include "Look/Symbols.h"

#include <QMenu>
#include <QPainter>

PlayerButton::PlayerButton(int side, QWidget *parent) : QToolButton(parent)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PlayerButton::setPopupMenu(QMenu *menu)
{
    setMenu(menu);
    // Qt 6.4 gives assistive technology no action that opens an instant pop-up's menu; a click is
    // something every way of pressing a button makes. Queued, so the press returns at once.
    setPopupMode(QToolButton::DelayedPopup);
    connect(this, &QAbstractButton::clicked, this, &QToolButton::showMenu, Qt::QueuedConnection);
}

void PlayerButton::setLabel(const QString &label)
{
    setAccessibleName(label);
    setToolTip(label);
}

void PlayerButton::setSymbol(const QString &symbol, const QColor &color, int symbolSize, QColor circle)
{
    if (symbol == m_symbol && color == m_color && symbolSize == m_symbolSize && circle == m_circle)
        return;
    m_symbol = symbol;
    m_color = color;
    m_symbolSize = symbolSize;
    m_circle = std::move(circle);
    update();
}

void PlayerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A ring in the tint would vanish on a disc of the tint: while focused, the disc draws smaller
    // and the ring stands outside it with a gap of the video between.
    const bool focused = hasFocus();
    const QRectF disc = focused ? square.adjusted(4, 4, -4, -4) : square;
    if (!isEnabled())
        painter.setOpacity(0.35);
    else if (isDown())
        painter.setOpacity(0.6);
    if (m_circle.alpha() > 0) {
        QColor fill = m_circle;
        if (underMouse() && isEnabled())
            fill = fill.alpha() < 255 ? QColor(fill.red(), fill.green(), fill.blue(), std::min(255, fill.alpha() * 2))
                                      : fill.lighter(110);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(disc);
    } else if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 26));
        painter.drawEllipse(square);
    }
    const QPixmap symbol = Symbols::pixmap(m_symbol, m_color, m_symbolSize, devicePixelRatioF());
    const QSizeF drawn = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), symbol);
    if (focused) {
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawEllipse(square.adjusted(1, 1, -1, -1));
    }
}
