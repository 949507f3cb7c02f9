/*
 * Draws and drives a horizontal slider whose thumb travels along a track inset by half a thumb at
 * each end. trackRect and valueAt share that geometry, so what is painted and what a pointer hits
 * always agree. A left press anywhere on the track marks the slider down and moves it to that
 * point, each move follows the pointer, and the release sets the last point before lifting.
 * Because it works through setSliderDown and setSliderPosition, listeners get QAbstractSlider's
 * usual pressed, moved and released signals.
 */
#include "Screens/Player/PlayerSeekSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// kThumb is the knob's diameter in pixels and sets the track's inset; kTrack is the track's
// thickness.
constexpr qreal kThumb = 16;
constexpr qreal kTrack = 4;

} // namespace

PlayerSeekSlider::PlayerSeekSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // With tracking on, the value follows every move of the thumb, not only the release.
    setTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Hover attribute: entering and leaving repaint the widget, so the underMouse enlargement of
    // the thumb appears and goes.
    setAttribute(Qt::WA_Hover);
}

QSize PlayerSeekSlider::sizeHint() const
{
    return QSize(200, 28);
}

QSize PlayerSeekSlider::minimumSizeHint() const
{
    // Two thumbs wide leaves at least one thumb's width of travel for the centre.
    return QSize(int(kThumb) * 2, 28);
}

// Example: a slider 200 wide and 28 high has a track from x = 8, 184 wide, at y = 12.
QRectF PlayerSeekSlider::trackRect() const
{
    // The thumb's centre travels between half a thumb from either end.
    return QRectF(kThumb / 2, (height() - kTrack) / 2, std::max<qreal>(0, width() - kThumb), kTrack);
}

int PlayerSeekSlider::valueAt(qreal x) const
{
    const QRectF track = trackRect();
    // A widget no wider than one thumb has no track; every point then reads as the minimum.
    if (track.width() <= 0)
        return minimum();
    // Example: range 0 to 1000, track left 8 and width 184; x = 100 gives 92/184 = 0.5, so 500.
    // Points past either end clamp to the range's ends.
    const qreal fraction = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    return minimum() + int(std::lround(fraction * (maximum() - minimum())));
}

void PlayerSeekSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const qreal span = maximum() - minimum();
    // An empty range draws the thumb at the track's start.
    const qreal fraction = span > 0 ? (sliderPosition() - minimum()) / span : 0;
    const qreal thumbX = track.left() + fraction * track.width();
    const QColor accent = palette().color(QPalette::Highlight);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 64));
    painter.drawRoundedRect(track, kTrack / 2, kTrack / 2);
    // The filled part uses the palette's highlight colour; a disabled slider fills in faint white
    // instead.
    painter.setBrush(isEnabled() ? accent : QColor(255, 255, 255, 90));
    painter.drawRoundedRect(QRectF(track.left(), track.top(), thumbX - track.left(), track.height()), kTrack / 2,
                            kTrack / 2);

    // The knob grows by 2 pixels while pressed or hovered.
    const qreal thumb = isSliderDown() || underMouse() ? kThumb + 2 : kThumb;
    const QRectF knob(thumbX - thumb / 2, height() / 2.0 - thumb / 2, thumb, thumb);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 2));
        painter.drawEllipse(knob.adjusted(-3, -3, 3, 3));
    }
}

void PlayerSeekSlider::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, and presses on an empty range where there is nothing to choose, go on to the
    // parent.
    if (event->button() != Qt::LeftButton || maximum() == minimum()) {
        event->ignore();
        return;
    }
    event->accept();
    // Down first, so the position set next counts as a drag move rather than a plain value change.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
}

void PlayerSeekSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(valueAt(event->position().x()));
}

void PlayerSeekSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without a press of its own, or of another button, is passed on.
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // The last pointer position is set while still down, so the release signal follows the final
    // value.
    setSliderPosition(valueAt(event->position().x()));
    setSliderDown(false);
}

void PlayerSeekSlider::hideEvent(QHideEvent *event)
{
    QSlider::hideEvent(event);
    // A slider that goes mid-drag (the stream failed or lost its length) never sees the release;
    // end the drag here, or the screen would wait for it for good.
    if (isSliderDown())
        setSliderDown(false);
}
