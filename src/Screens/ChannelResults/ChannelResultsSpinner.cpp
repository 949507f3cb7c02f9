/*
 * Animates a ring of spokes as a progress indicator. A timer advances `m_step` every `kStepMs`
 * while the widget is shown, and each paint draws the spokes with their alpha fading by how far
 * each one lags behind the step. `showEvent` starts the timer and `hideEvent` stops it.
 */
#include "Screens/ChannelResults/ChannelResultsSpinner.h"

#include "Look/Theme.h"

#include <QPainter>

namespace {

constexpr int kSpokes = 8;
constexpr int kStepMs = 90;

} // namespace

ChannelResultsSpinner::ChannelResultsSpinner(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The step wraps within 0 to 7, one per spoke.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ChannelResultsSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_diameter / 2.0;
    const qreal inner = radius * 0.45;
    // A 20-pixel spinner gives a radius of 10, an inner end at 4.5 and a stroke of max(2, 2.2) =
    // 2.2.
    const qreal width = std::max(2.0, radius * 0.22);
    painter.translate(radius, radius);
    QColor colour = Theme::secondaryText();
    const qreal base = colour.alphaF();
    for (int i = 0; i < kSpokes; ++i) {
        // The newest spoke is the brightest, the others fade behind it as it turns.
        const int age = (m_step - i + kSpokes) % kSpokes;
        colour.setAlphaF(float(base * (1.0 - age / double(kSpokes + 1))));
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        // The outer end is pulled in by half the stroke, so the round cap stays inside the widget.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -(radius - width / 2)));
        painter.rotate(360.0 / kSpokes);
    }
}

void ChannelResultsSpinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ChannelResultsSpinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
