/*
 * Builds the status area in the middle of the player's chrome: a card for a failed, suspended or
 * finished stream, and otherwise a spinning loading panel while the stream opens or buffers.
 * PlayerStatusView::render reads the phase of the screen's playback controller and shows at most
 * one of the two; the constructor calls it once and later calls come from its owner. The card's
 * single button always calls the controller's retry, whatever the phase it shows. Card and panel
 * paint their own rounded backgrounds and take the clicks that land on them.
 */
#include "Screens/Player/PlayerStatusView.h"

#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Playback/VLCPlaybackController.h"
#include "Screens/Player/PlayerLabel.h"
#include "Screens/Player/PlayerScreen.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shared by sizeHint and paintEvent, so the space measured for the symbol, gap and text is the
// space drawn into.
constexpr int kCapsuleHorizontalPadding = 22;
constexpr int kCapsuleVerticalPadding = 12;
constexpr int kCapsuleSymbolGap = 6;

// Only the text role changes; the rest of the widget's palette is kept.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The card's rounded background; it has no widget behaviour of its own.
class CardBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A near-black fill with 24-pixel corners; the card's outer margin stays transparent.
        painter.setBrush(QColor::fromRgbF(0.09f, 0.09f, 0.09f));
        painter.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

} // namespace

// MARK: capsule button

PlayerCapsuleButton::PlayerCapsuleButton(QWidget *parent) : QPushButton(parent)
{
    setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold));
    // Tab focus only: clicking the button leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlayerCapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The symbol is a square as tall as the font's line, set before the text.
    const int symbol = metrics.height();
    return QSize(metrics.horizontalAdvance(text()) + symbol + kCapsuleSymbolGap + 2 * kCapsuleHorizontalPadding,
                 metrics.height() + 2 * kCapsuleVerticalPadding);
}

void PlayerCapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed button draws everything at 70% opacity.
    if (isDown())
        painter.setOpacity(0.7);
    // Inset by a pixel so the antialiased edge is not clipped; a radius of half the height makes
    // round ends.
    const QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PlayerScreen::accent());
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // The focus ring is a white outline one more pixel inside the capsule.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRoundedRect(capsule.adjusted(1, 1, -1, -1), capsule.height() / 2 - 1, capsule.height() / 2 - 1);
    }

    const QFontMetrics metrics(font());
    const int symbolSide = metrics.height();
    const int contentWidth = symbolSide + kCapsuleSymbolGap + metrics.horizontalAdvance(text());
    // Symbol and text form one centred block, mirrored right to left. Example: width 200 and
    // content 120 start the block at 40; left to right the symbol sits at 40 and the text after it
    // and the 6-pixel gap.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int start = (width() - contentWidth) / 2;
    const QRect symbolRect(rightToLeft ? start + contentWidth - symbolSide : start, (height() - symbolSide) / 2,
                           symbolSide, symbolSide);
    const QRect textRect(rightToLeft ? start : start + symbolSide + kCapsuleSymbolGap, 0,
                         contentWidth - symbolSide - kCapsuleSymbolGap, height());
    painter.drawPixmap(symbolRect, Symbols::pixmap("arrow.clockwise", Qt::black, symbolSide, devicePixelRatioF()));
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignCenter, text());
}

// MARK: status card

PlayerStatusCard::PlayerStatusCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("player.status"));
    m_box = new CardBox(this);

    m_symbol = new QLabel(m_box);
    // The symbol is marked decorative; the title and message carry the meaning for assistive
    // technology.
    AccessibleRoles::markAsDecorative(m_symbol);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(m_box);
    m_title->setObjectName(QStringLiteral("player.status.title"));
    m_title->setFont(Theme::font(Theme::TextStyle::Headline));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    // The title is shown as plain text, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    setTextColor(m_title, Qt::white);
    m_message = new PlayerLabel(0, m_box);
    m_message->setObjectName(QStringLiteral("player.status.message"));
    m_message->setFont(Theme::font(Theme::TextStyle::Subheadline));
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextColor(m_message, QColor(255, 255, 255, 179));
    m_button = new PlayerCapsuleButton(m_box);
    m_button->setObjectName(QStringLiteral("player.retry"));
    // The card only re-emits its button's click; the status view decides what it does.
    connect(m_button, &QAbstractButton::clicked, this, &PlayerStatusCard::buttonClicked);

    // The layout belongs to the inner box; the card places the box itself in resizeEvent to keep a
    // margin around it.
    auto *content = new QVBoxLayout(m_box);
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(12);
    content->addWidget(m_symbol, 0, Qt::AlignHCenter);
    content->addWidget(m_title);
    content->addWidget(m_message);
    content->addSpacing(5);
    content->addWidget(m_button, 0, Qt::AlignHCenter);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets the wrapped title and message claim the height they need at the width
    // they get.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// kCardMargin is the transparent space round the box; kCardMaximumWidth caps the box's width.
constexpr int kCardMargin = 24;
constexpr int kCardMaximumWidth = 340;

} // namespace

QSize PlayerStatusCard::sizeHint() const
{
    // Example: a box wanting 400 is capped at 340, so the card asks for 388 wide and the box's
    // height at 340 plus 48.
    const int width = std::min(kCardMaximumWidth, m_box->sizeHint().width());
    return QSize(width + 2 * kCardMargin, m_box->heightForWidth(width) + 2 * kCardMargin);
}

QSize PlayerStatusCard::minimumSizeHint() const
{
    // The smallest card is margins only, around a box of no width.
    return QSize(2 * kCardMargin, heightForWidth(2 * kCardMargin));
}

int PlayerStatusCard::heightForWidth(int width) const
{
    // The same clamp as resizeEvent, so the height asked for matches the box actually placed.
    const int boxWidth = std::clamp(width - 2 * kCardMargin, 0, kCardMaximumWidth);
    return m_box->heightForWidth(boxWidth) + 2 * kCardMargin;
}

void PlayerStatusCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centred, at most 340 wide, with room all round.
    const int boxWidth = std::clamp(width() - 2 * kCardMargin, 0, kCardMaximumWidth);
    // The box hangs from the top margin and fills the height left, never below zero.
    m_box->setGeometry((width() - boxWidth) / 2, kCardMargin, boxWidth, std::max(0, height() - 2 * kCardMargin));
}

void PlayerStatusCard::setContent(const QString &symbol, const QString &title, const QString &message,
                                  const QString &buttonTitle)
{
    // The name is kept so symbol() reports what is shown; a pixmap cannot be read back as a name.
    m_symbolName = symbol;
    // A 28-pixel symbol in the accent, drawn at the device pixel ratio so it stays sharp.
    m_symbol->setPixmap(Symbols::pixmap(symbol, PlayerScreen::accent(), 28, devicePixelRatioF()));
    m_title->setText(title);
    m_message->setText(message);
    // An empty message hides its label, so the layout keeps no blank line or its spacing.
    m_message->setVisible(!message.isEmpty());
    m_button->setText(buttonTitle);
    // The button's width comes from its text, so both it and the card ask their layouts to read
    // their size hints again.
    m_button->updateGeometry();
    updateGeometry();
    m_button->setAccessibleName(buttonTitle);
    // The card reads to assistive technology as its title, with the message as its description.
    setAccessibleName(title);
    setAccessibleDescription(message);
}

void PlayerStatusCard::mousePressEvent(QMouseEvent *event)
{
    // The card holds a click on itself; around it the click toggles the controls.
    if (m_box->geometry().contains(event->position().toPoint()))
        event->accept();
    else
        event->ignore();
}

// MARK: loading panel

namespace {

constexpr int kLoadingPadding = 25;
constexpr int kLoadingSpacing = 14;
// The platform's medium indicator, scaled by 1.25.
constexpr int kSpinnerSide = 25;
// Eight spokes with a 125 ms tick turn the spinner once a second.
constexpr int kSpokes = 8;

} // namespace

PlayerLoadingPanel::PlayerLoadingPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("player.loading"));
    setFont(Theme::font(Theme::TextStyle::Callout, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spin = new QTimer(this);
    m_spin->setInterval(1000 / kSpokes);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // The brightest spoke moves one place each tick, wrapping after the eighth.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void PlayerLoadingPanel::setText(const QString &text)
{
    // The same text again changes nothing, so no relayout or repaint follows.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The width depends on the text, so the layout must ask for the size hint again.
    updateGeometry();
    update();
}

QSize PlayerLoadingPanel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: text 120 wide and a 17-pixel line give 170 by 81: the wider of spinner and text
    // plus 50, and spinner, gap and line plus 50.
    return QSize(std::max(kSpinnerSide, metrics.horizontalAdvance(m_text)) + 2 * kLoadingPadding,
                 kSpinnerSide + kLoadingSpacing + metrics.height() + 2 * kLoadingPadding);
}

void PlayerLoadingPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 191));
    // A translucent black backing with 20-pixel corners keeps the text readable over the video.
    painter.drawRoundedRect(QRectF(rect()), 20, 20);

    const QPointF centre(width() / 2.0, kLoadingPadding + kSpinnerSide / 2.0);
    const QColor accent = PlayerScreen::accent();
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is brightest; the ones behind it fade out.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor color = accent;
        color.setAlphaF(1.0f - 0.8f * float(age) / kSpokes);
        painter.save();
        painter.translate(centre);
        // Each spoke turns 45 degrees from the last and runs inward from the circle's edge for 30%
        // of its side.
        painter.rotate(360.0 * spoke / kSpokes);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(-1.5, -kSpinnerSide / 2.0, 3, kSpinnerSide * 0.3), 1.5, 1.5);
        painter.restore();
    }

    painter.setPen(Qt::white);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    painter.drawText(QRect(kLoadingPadding, kLoadingPadding + kSpinnerSide + kLoadingSpacing,
                           width() - 2 * kLoadingPadding, metrics.height()),
                     Qt::AlignCenter, m_text);
}

void PlayerLoadingPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs only while the panel is shown, so a hidden panel does no repainting.
    m_spin->start();
}

void PlayerLoadingPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}

void PlayerLoadingPanel::mousePressEvent(QMouseEvent *event)
{
    // Every press on the panel stops here and never reaches the widgets beneath.
    event->accept();
}

// MARK: status area

PlayerStatusView::PlayerStatusView(PlayerScreen &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    m_card = new PlayerStatusCard(this);
    m_loading = new PlayerLoadingPanel(this);
    // The one button retries in every phase: after a failure, to resume a suspension, and to watch
    // a finished stream again.
    connect(m_card, &PlayerStatusCard::buttonClicked, this, [this] { m_screen.playback().retry(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card, 0, Qt::AlignHCenter);
    layout->addWidget(m_loading, 0, Qt::AlignHCenter);
    // The first render makes the view match the controller before any change is reported.
    render();
}

void PlayerStatusView::render()
{
    const VLCPlaybackController &playback = m_screen.playback();
    using Kind = VLCPlaybackPhase::Kind;
    // A card is assumed; phases without one clear it in the default branch.
    bool card = true;
    switch (playback.phase().kind()) {
    case Kind::Failed:
        // Published already translated: shown as it is.
        m_card->setContent(Symbols::name("wifi.exclamationmark"),
                           L10n::tr(QStringLiteral("Riproduzione non disponibile")), playback.phase().message(),
                           L10n::tr(QStringLiteral("Riprova")));
        break;
    case Kind::Suspended:
        // The suspended message tells a playback handoff apart from any other reason, which is
        // read as the app going to the background.
        m_card->setContent(Symbols::name("pause.circle"), L10n::tr(QStringLiteral("Riproduzione interrotta")),
                           playback.suspensionReason() == VLCPlaybackController::SuspensionReason::PlaybackHandoff
                               ? L10n::tr(QStringLiteral("È iniziata un’altra riproduzione."))
                               : L10n::tr(QStringLiteral("L’app è passata in secondo piano.")),
                           L10n::tr(QStringLiteral("Riprendi")));
        break;
    case Kind::Finished:
        // A finished stream has no message, so the card leaves that line out.
        m_card->setContent(Symbols::name("checkmark.circle"), L10n::tr(QStringLiteral("Riproduzione terminata")),
                           QString(), L10n::tr(QStringLiteral("Guarda di nuovo")));
        break;
    default:
        card = false;
        break;
    }
    // The card's button pressed goes away with the card: the keyboard stays on the player instead of
    // moving on to whatever comes next, such as a row of the list beside the video.
    if (!card && m_card->isAncestorOf(QApplication::focusWidget()))
        m_screen.setFocus(Qt::OtherFocusReason);
    m_card->setVisible(card);
    // The panel shows only without a card and while the controller says loading is shown.
    const bool loading = !card && playback.showsLoading();
    // The opening text is for the Loading phase; any other phase that shows loading gets the
    // general loading text.
    if (loading)
        m_loading->setText(playback.phase().kind() == Kind::Loading ? L10n::tr(QStringLiteral("Apertura dello stream…"))
                                                                    : L10n::tr(QStringLiteral("Caricamento…")));
    m_loading->setVisible(loading);
}
