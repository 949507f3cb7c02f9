/*
 * Builds the capsule filter field from a frameless line edit and a clear button in a horizontal
 * layout, and paints the capsule, the focus ring and the magnifying glass itself. Each text change
 * first goes through updateTrailingEdge, which shows or hides the clear button and sets the
 * margins, and only then is textChanged sent on. An event filter on the line edit repaints the
 * ring when the focus moves and handles Escape. retranslate sets the visible and accessible
 * strings, and runs again on a language change; a direction change redoes the margins.
 */
#include "Screens/Catalog/CatalogFilterField.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>

namespace {

// Equal to kMinimumHeight, and the stylesheet's 22 px radius turns the button's focus border into
// a circle.
constexpr int kClearButtonSize = 44;
constexpr int kTextVerticalInset = 10;

} // namespace

CatalogFilterField::CatalogFilterField(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("categoryFilterField"));
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("categoryFilter"));
    m_edit->setFrame(false);
    m_edit->setFont(Theme::font(Theme::TextStyle::Body));
    m_edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_edit->setTextMargins(0, kTextVerticalInset, 0, kTextVerticalInset);
    Theme::useFieldColours(m_edit);
    // The focus lives on the child edit, but this widget paints the ring, so it has to watch the
    // child's focus events.
    m_edit->installEventFilter(this);

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearCategoryFilter"));
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(kClearButtonSize, kClearButtonSize);
    m_clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), Theme::secondaryText()));
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setCursor(Qt::ArrowCursor);
    // Reachable with Tab, but a click leaves the focus where it was.
    m_clear->setFocusPolicy(Qt::TabFocus);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                          "QToolButton:focus { border: 2px solid %1; border-radius: 22px; }")
                               .arg(Theme::mint().name()));
    // Hidden while the field is empty; updateTrailingEdge shows it once there is text.
    m_clear->hide();

    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(kSpacing);
    // The magnifying glass is painted, not a child, so assistive technology never meets it.
    m_layout->addSpacing(kSymbolSize + kSpacing);
    m_layout->addWidget(m_edit, 1);
    m_layout->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateTrailingEdge();
        Q_EMIT textChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, m_edit, [this] { m_edit->clearFocus(); });
    // Clearing sends textChanged, which hides the button and tells listeners the filter is empty.
    connect(m_clear, &QToolButton::clicked, m_edit, &QLineEdit::clear);

    retranslate();
    // Sets the first margins and hides the button for the empty start.
    updateTrailingEdge();
}

QString CatalogFilterField::text() const
{
    return m_edit->text();
}

void CatalogFilterField::setText(const QString &text)
{
    m_edit->setText(text);
}

int CatalogFilterField::trailingInset() const
{
    // With text, the 44 px clear button already gives the edge its room, so the margin there drops
    // to 0.
    return m_edit->text().isEmpty() ? kLeadingInset : 0;
}

void CatalogFilterField::updateTrailingEdge()
{
    m_clear->setVisible(!m_edit->text().isEmpty());
    // Layouts do not mirror their margins, so the leading inset goes to whichever side leads.
    const int leading = kLeadingInset;
    const int trailing = trailingInset();
    // In right-to-left layouts the leading side is the right, so the 14 px inset goes into the
    // right margin.
    if (layoutDirection() == Qt::RightToLeft)
        m_layout->setContentsMargins(trailing, 0, leading, 0);
    else
        m_layout->setContentsMargins(leading, 0, trailing, 0);
}

void CatalogFilterField::retranslate()
{
    const QString label = L10n::tr(QStringLiteral("Filtra le categorie"));
    m_edit->setPlaceholderText(label);
    m_edit->setAccessibleName(label);
    m_clear->setAccessibleName(L10n::tr(QStringLiteral("Cancella ricerca")));
    // The tooltip reuses the translated accessible name, so both stay in the same language.
    m_clear->setToolTip(m_clear->accessibleName());
}

void CatalogFilterField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::LayoutDirectionChange)
        updateTrailingEdge();
}

bool CatalogFilterField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // The ring depends on m_edit->hasFocus(), so the capsule repaints whenever the edit gains
        // or loses focus.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        else if (event->type() == QEvent::KeyPress) {
            // Escape empties the filter first and then lets go of the field, as desktop search fields do.
            const auto *key = static_cast<QKeyEvent *>(event);
            // Only a bare Escape is handled. Returning true keeps the key from the edit and from
            // anything further on.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                if (m_edit->text().isEmpty())
                    m_edit->clearFocus();
                else
                    m_edit->clear();
                return true;
            }
        }
    }
    // Every other event goes on as usual.
    return QWidget::eventFilter(watched, event);
}

void CatalogFilterField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends semicircles; a 44 px field gives a 43 px capsule with radius
    // 21.5.
    const qreal radius = capsule.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    painter.fillPath(shape, Theme::fieldFill());
    if (m_edit->hasFocus()) {
        QColor ring = Theme::mint();
        ring.setAlphaF(0.8f);
        painter.setPen(QPen(ring, 1.5));
        painter.drawPath(shape);
    }

    // The symbol is placed for left-to-right and then mirrored. In a 300 px wide right-to-left
    // field, x 14 becomes 268.
    const QRect symbol(kLeadingInset, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
    // The pixmap is made at the device ratio so the symbol stays sharp on high-density screens.
    painter.drawPixmap(
        QStyle::visualRect(layoutDirection(), rect(), symbol),
        Symbols::pixmap(QStringLiteral("magnifyingglass"), Theme::secondaryText(), kSymbolSize, devicePixelRatioF()));
}
