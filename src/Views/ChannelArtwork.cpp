/*
 * Draws a channel's square tile: a rounded surface with the media kind's symbol faded in the
 * middle and, once one is available, the channel logo fitted on top. The static paint holds all
 * drawing. The widget's paintEvent calls it with the logo it loaded itself, and other widgets such
 * as the list row call it directly inside their own paint. On its first construction the widget
 * installs an accessibility factory that hides every tile from assistive technology. Each tile
 * then starts a logo load whose non-null result replaces m_logo and triggers a repaint.
 */
#include "Views/ChannelArtwork.h"

#include "Platform/Symbols.h"
#include "Views/ChannelLogoLoader.h"
#include "Views/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace {

// The tile is decoration: assistive technology hears the row's name, never the picture.
class HiddenTileAccessible : public QAccessibleWidget
{
public:
    explicit HiddenTileAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) { }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Keeping the base state but marking it invisible and not focusable lets screen readers
        // pass over the tile.
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    // Every text kind is empty, so nothing is spoken even if the tile is reached.
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface *tileAccessibleFactory(const QString &className, QObject *object)
{
    // Returning null for other classes lets Qt try its other factories and its default interfaces.
    if (className == QLatin1String("ChannelArtwork") && object && object->isWidgetType())
        return new HiddenTileAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ChannelArtwork::ChannelArtwork(Channel channel, QWidget *parent) : QWidget(parent), m_channel(std::move(channel))
{
    // A function-local static runs this lambda only on the first construction, so the factory is
    // installed once however many tiles exist.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&tileAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFixedSize(kSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_channel.logoURL) {
        ChannelLogoLoader::load(this, *m_channel.logoURL, devicePixelRatioF(), [this](const QPixmap &logo) {
            // A failed or empty load is ignored, so the tile keeps showing the symbol alone.
            if (logo.isNull())
                return;
            m_logo = logo;
            update();
        });
    }
}

void ChannelArtwork::paint(QPainter &painter, const QRectF &frame, MediaKind kind, const QPixmap &logo)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, Theme::surface());
    // Clipping to the rounded shape keeps logo corners from spilling past the tile's rounded edge.
    painter.setClipPath(shape, Qt::IntersectClip);

    // The symbol stays underneath, so it shows through wherever a logo is transparent.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol = platform::Symbols::pixmap(MediaKinds::icon(kind), Theme::mint(), kSymbolSize, ratio);
    const QRectF symbolRect(frame.center() - QPointF(kSymbolSize / 2.0, kSymbolSize / 2.0),
                            QSizeF(kSymbolSize, kSymbolSize));
    painter.setOpacity(kSymbolOpacity);
    painter.drawPixmap(symbolRect, symbol, symbol.rect());
    painter.setOpacity(1.0);

    if (!logo.isNull()) {
        const QRectF box = frame.adjusted(kLogoInset, kLogoInset, -kLogoInset, -kLogoInset);
        // The logo keeps its aspect ratio inside the inset box: a 200×100 logo in a 40×40 box
        // becomes 40×20, centred with 10 px free above and below.
        const QSizeF size = logo.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawPixmap(target, logo, logo.rect());
    }
    // Restoring undoes the hints, clip and opacity, so a caller painting more after the tile is
    // unaffected.
    painter.restore();
}

void ChannelArtwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The frame is centred in the widget; with the fixed size it equals rect().
    const QRectF frame(QPointF((width() - kSize.width()) / 2.0, (height() - kSize.height()) / 2.0), QSizeF(kSize));
    paint(painter, frame, m_channel.kind, m_logo);
}
