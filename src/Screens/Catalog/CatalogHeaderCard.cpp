/*
 * Builds the catalog header card: three plain-text labels stacked in a vertical layout over a
 * rounded rectangle that paintEvent fills with a diagonal gradient. The constructor styles the
 * labels and then hands every text to retranslate. setKind, setTotals and a language change all go
 * through retranslate too, so the labels always show the stored kind and totals. A layout
 * direction change only repaints, because only the gradient's corners depend on it.
 */
#include "Screens/Catalog/CatalogHeaderCard.h"

#include "Localization/L10n.h"
#include "Look/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QColor gradientStart()
{
    return QColor::fromRgbF(0.1f, 0.22f, 0.23f);
}

// Spaced-out letters suit scripts whose letters stand apart; they would break the joins of Arabic
// and Urdu and the head line of Devanagari and Bengali.
bool lettersStandApart(const QString &text)
{
    // Answers true only when every character belongs to one of the listed scripts; a single
    // character of any other script turns spacing off for the whole caption. An empty string
    // answers true.
    for (const QChar character : text) {
        switch (character.script()) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Han:
        case QChar::Script_Hangul:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
            continue;
        default:
            return false;
        }
    }
    return true;
}

void paintText(QLabel *label, const QColor &colour)
{
    // Edits a copy of the label's palette and sets it back, so only the text role changes and the
    // other roles keep what the label inherited.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

CatalogHeaderCard::CatalogHeaderCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("catalogHeaderCaption"));
    m_caption->setFont(Theme::font(Theme::TextStyle::Caption, QFont::DemiBold));
    paintText(m_caption, Theme::mint());

    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("catalogHeaderSubtitle"));
    // The desktop has no rounded design of the system font; the plain one stands in.
    m_subtitle->setFont(Theme::systemFont(34, QFont::Bold));
    m_subtitle->setWordWrap(true);
    paintText(m_subtitle, Theme::primaryText());

    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("catalogTotals"));
    m_totals->setFont(Theme::font(Theme::TextStyle::Subheadline));
    m_totals->setWordWrap(true);
    paintText(m_totals, Theme::secondaryText());

    // Plain text, so a translation that contains markup characters is shown as written and not
    // read as rich text.
    for (QLabel *label : {m_caption, m_subtitle, m_totals})
        label->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_caption);
    layout->addWidget(m_subtitle);
    layout->addWidget(m_totals);

    // Fills the labels once with the default kind and zero totals, so the card never shows blank
    // before setKind or setTotals is called.
    retranslate();
}

void CatalogHeaderCard::setKind(MediaKind kind)
{
    m_kind = kind;
    retranslate();
}

void CatalogHeaderCard::setTotals(qint64 entries, qint64 categories)
{
    m_entries = entries;
    m_categories = categories;
    retranslate();
}

void CatalogHeaderCard::retranslate()
{
    const QString caption = L10n::tr(QStringLiteral("LA TUA TELEVISIONE"));
    // Starts from the label's current font, so the Caption style and weight set in the constructor
    // are kept and only the letter spacing changes.
    QFont captionFont = m_caption->font();
    // Tracking is decided on the translated caption, so it follows the current language; 0
    // restores normal spacing when a translation moves to a joined script.
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, lettersStandApart(caption) ? kCaptionTracking : 0);
    m_caption->setFont(captionFont);
    m_caption->setText(caption);
    m_subtitle->setText(MediaKinds::subtitle(m_kind));
    // Both counts are formatted by L10n::number before they fill the two %@ placeholders, entries
    // first.
    m_totals->setText(
        L10n::tr(QStringLiteral("Contenuti: %@ · Categorie: %@"), L10n::number(m_entries), L10n::number(m_categories)));
}

void CatalogHeaderCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The base handler runs first. A language change rewrites every text, while a layout direction
    // change only needs a repaint for the mirrored gradient.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::LayoutDirectionChange)
        update();
}

void CatalogHeaderCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect();
    // From the top-leading corner to the bottom-trailing one, whichever side leads.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QLinearGradient gradient(rightToLeft ? card.topRight() : card.topLeft(),
                             rightToLeft ? card.bottomLeft() : card.bottomRight());
    // Stop 0 is the fixed dark teal and stop 1 the theme surface, so the card fades into the
    // surface at the trailing bottom corner.
    gradient.setColorAt(0, gradientStart());
    gradient.setColorAt(1, Theme::surface());
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    // Only the rounded path is filled; the widget's corners outside the radius stay unpainted and
    // show what lies behind.
    painter.fillPath(shape, gradient);
}
