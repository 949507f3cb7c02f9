#pragma once

#include "Core/Channel.h"
#include "Core/MediaKind.h"

#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QWidget>

class QPainter;

// The tile of one channel: the kind's symbol in mint on the surface colour, covered by the
// channel's logo once it has loaded. Hidden from assistive technology: the row holding the tile
// speaks the channel's name. The channel list paints tiles itself through paint(); this widget is
// for the places that hold a single tile.
class ChannelArtwork : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kSize{58, 52};
    static constexpr qreal kCornerRadius = 12;
    static constexpr int kLogoInset = 5;
    static constexpr qreal kSymbolOpacity = 0.7;
    static constexpr int kSymbolSize = 22;

    explicit ChannelArtwork(Channel channel, QWidget *parent = nullptr);

    const Channel &channel() const { return m_channel; }
    // The fitted logo once it has loaded; null while loading, after a failure or without a logo.
    const QPixmap &logo() const { return m_logo; }

    QSize sizeHint() const override { return kSize; }
    QSize minimumSizeHint() const override { return kSize; }

    // The one drawing of a tile into the 58 by 52 `frame`; `logo` may be null. GUI thread only.
    static void paint(QPainter &painter, const QRectF &frame, MediaKind kind, const QPixmap &logo);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Channel m_channel;
    QPixmap m_logo;
};
