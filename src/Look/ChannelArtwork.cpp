#include "Look/ChannelArtwork.h"

#include "Look/AccessibleRoles.h"
#include "Look/ChannelLogoLoader.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

ChannelArtwork::ChannelArtwork(Channel channel, QWidget *parent) : QWidget(parent), m_channel(std::move(channel))
{
    // The tile is decoration: assistive technology hears the row's name, never the picture.
    AccessibleRoles::markAsDecorative(this);
    setFixedSize(kSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_channel.logoURL) {
        ChannelLogoLoader::load(this, *m_channel.logoURL, devicePixelRatioF(), [this](const QPixmap &logo) {
            if (logo.isNull())
                return;
            m_logo = logo;
            update();
        });
    }
}

namespace {

// The surface with the kind's symbol, drawn once per kind, scale and direction: lists paint many
// tiles on every scroll step.
QPixmap tileBase(MediaKind kind, qreal ratio, Qt::LayoutDirection direction)
{
    static QHash<QString, QPixmap> drawn;
    const QString key = QStringLiteral("%1|%2|%3").arg(int(kind)).arg(ratio).arg(int(direction));
    const auto found = drawn.constFind(key);
    if (found != drawn.cend())
        return *found;

    const QSize size = ChannelArtwork::kSize;
    QPixmap base(size * ratio);
    base.setDevicePixelRatio(ratio);
    base.fill(Qt::transparent);
    QPainter painter(&base);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), ChannelArtwork::kCornerRadius,
                         ChannelArtwork::kCornerRadius);
    painter.fillPath(shape, Theme::surface());
    const int side = ChannelArtwork::kSymbolSize;
    const QPixmap symbol = Symbols::pixmap(MediaKinds::icon(kind), Theme::mint(), side, ratio);
    painter.setOpacity(ChannelArtwork::kSymbolOpacity);
    painter.drawPixmap(QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side), symbol,
                       symbol.rect());
    painter.end();
    drawn.insert(key, base);
    return base;
}

} // namespace

void ChannelArtwork::paint(QPainter &painter, const QRectF &frame, MediaKind kind, const QPixmap &logo)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(frame.topLeft(), tileBase(kind, ratio, QGuiApplication::layoutDirection()));
    if (logo.isNull())
        return;
    // The symbol stays underneath, so it shows through wherever a logo is transparent. The inset
    // keeps the logo inside the rounded corners (the box's corner lies within each corner's arc),
    // so the tile's clip never cuts it.
    const QRectF box = frame.adjusted(kLogoInset, kLogoInset, -kLogoInset, -kLogoInset);
    const QSizeF size = logo.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    const bool scaled = size != logo.deviceIndependentSize();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    painter.drawPixmap(target, logo, logo.rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void ChannelArtwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame(QPointF((width() - kSize.width()) / 2.0, (height() - kSize.height()) / 2.0), QSizeF(kSize));
    paint(painter, frame, m_channel.kind, m_logo);
}
