/*
 * Shows a small turning indicator beside a label with the translated step of the catalog's work.
 * The spinner moves one spoke per timer tick, but only while it is visible. setActivity keeps the
 * untranslated key, and retranslate turns it into the label text and the accessible name, again on
 * every language change.
 */
#include "Screens/Catalog/CatalogBusyRow.h"

#include "Localization/L10n.h"
#include "Look/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

// An indeterminate progress indicator: twelve spokes, the brightest one going round.
class Spinner : public QWidget
{
public:
    static constexpr int kSide = 18;
    static constexpr int kSpokes = 12;

    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("catalogBusyIndicator"));
        setFixedSize(kSide, kSide);
        // At 80 ms a step and 12 spokes, the brightest spoke goes round once every 960 ms.
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % kSpokes;
            update();
        });
    }

protected:
    // The timer runs only while shown, so a hidden row never causes repaints.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const qreal outer = kSide / 2.0;
        for (int i = 0; i < kSpokes; ++i) {
            QColor colour = Theme::secondaryText();
            // Age counts how many steps ago spoke i was the brightest. At step 3, spoke 3 has age
            // 0 and full alpha, spoke 2 has 11/12 and spoke 4 has 1/12.
            const int age = (m_step - i + kSpokes) % kSpokes;
            colour.setAlphaF(colour.alphaF() * float(1.0 - age / double(kSpokes)));
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            // Each spoke points up from 45% of the radius to one pixel inside the edge; the
            // rotation then turns the next one by 30 degrees.
            painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer + 1));
            painter.rotate(360.0 / kSpokes);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace

CatalogBusyRow::CatalogBusyRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogBusyRow"));
    auto *spinner = new Spinner(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("catalogActivity"));
    m_label->setFont(Theme::font(Theme::TextStyle::Caption));
    m_label->setTextFormat(Qt::PlainText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
}

void CatalogBusyRow::setActivity(const QString &activityKey)
{
    m_activityKey = activityKey;
    retranslate();
}

QString CatalogBusyRow::activityText() const
{
    // This is the translated text as shown, not the key.
    return m_label->text();
}

void CatalogBusyRow::retranslate()
{
    // An empty key blanks both the label and the accessible name.
    const QString text = m_activityKey.isEmpty() ? QString() : L10n::tr(m_activityKey);
    m_label->setText(text);
    setAccessibleName(text);
}

void CatalogBusyRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}
