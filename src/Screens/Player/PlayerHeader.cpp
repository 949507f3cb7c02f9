/*
 * Builds the top row of the player's chrome and keeps it in step with the screen. The close button
 * calls the screen's close, the two labels show the current channel's name and group, and the
 * route picker works on the screen's playback. Its margins come from PlayerChrome::centringInset,
 * so the row's content lines up with the centred column; they are recomputed on each resize and
 * when compactness changes. A press inside the column is taken here, while one in the side insets
 * is ignored so it travels up to the parents.
 */
#include "Screens/Player/PlayerHeader.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/Player/AudioRoutePicker.h"
#include "Screens/Player/PlayerButton.h"
#include "Screens/Player/PlayerChrome.h"
#include "Screens/Player/PlayerLabel.h"
#include "Screens/Player/PlayerScreen.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Added to the centring inset on both sides, so the content keeps 16 pixels clear of the column's
// edge.
constexpr int kSidePadding = 16;

} // namespace

PlayerHeader::PlayerHeader(PlayerScreen &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("player.header"));

    m_close = new PlayerButton(44, this);
    m_close->setObjectName(QStringLiteral("player.close"));
    m_close->setSymbol(Symbols::name("chevron.down"), Qt::white, Theme::pixelSize(Theme::TextStyle::Title3),
                       QColor(255, 255, 255, 31));
    connect(m_close, &QAbstractButton::clicked, &m_screen, &PlayerScreen::close);

    m_title = new PlayerLabel(2, this);
    m_title->setObjectName(QStringLiteral("player.title"));
    m_title->setFont(Theme::font(Theme::TextStyle::Headline));
    m_group = new PlayerLabel(1, this);
    m_group->setObjectName(QStringLiteral("player.group"));
    m_group->setFont(Theme::font(Theme::TextStyle::Caption));
    // The group's palette is copied and its text made translucent white; the same palette with
    // solid white then goes to the title, so both labels share every other role.
    QPalette palette = m_group->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 166));
    m_group->setPalette(palette);
    palette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(palette);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setContentsMargins(0, 4, 0, 0);
    titleBlock->setSpacing(5);
    titleBlock->addWidget(m_title);
    titleBlock->addWidget(m_group);
    titleBlock->addStretch(1);

    m_route = new AudioRoutePicker(m_screen.playback(), this);

    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(16);
    // Top alignment keeps the close button and the route picker at the top edge when the title
    // wraps onto its second line.
    m_layout->addWidget(m_close, 0, Qt::AlignTop);
    m_layout->addLayout(titleBlock, 1);
    m_layout->addWidget(m_route, 0, Qt::AlignTop);
    updateMargins();
    render();
}

void PlayerHeader::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateMargins();
}

void PlayerHeader::updateMargins()
{
    const int side = PlayerChrome::centringInset(this) + kSidePadding;
    // The gradient spans the whole height, so the 45-pixel bottom margin lengthens the fade below
    // the text; compact keeps only 8.
    m_layout->setContentsMargins(side, 10, side, m_compact ? 8 : 45);
}

void PlayerHeader::render()
{
    const Channel &channel = m_screen.channel();
    m_title->setText(channel.name);
    m_group->setText(channel.group);
    // PlayerLabel reserves one line even for empty text, so an empty group is hidden to free that
    // line.
    m_group->setVisible(!channel.group.isEmpty());
    // Set on every render rather than once, so a render after a language change shows the new
    // translation.
    m_close->setLabel(L10n::tr(QStringLiteral("Chiudi il player")));
}

void PlayerHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    // 217 of 255 is about 85% black at the top edge, falling to fully transparent at the bottom.
    gradient.setColorAt(0, QColor(0, 0, 0, 217));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(rect(), gradient);
}

void PlayerHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The centring inset is measured from this row, so each resize recomputes the margins.
    updateMargins();
}

void PlayerHeader::mousePressEvent(QMouseEvent *event)
{
    // The header holds a click of its own; only the space beside the column toggles the controls.
    const int inset = PlayerChrome::centringInset(this);
    // With a width of 1200 and an inset of 150, presses at x from 150 to 1049 are accepted; one at
    // x = 100 is ignored and passes to the parent widgets.
    if (event->position().x() >= inset && event->position().x() < width() - inset)
        event->accept();
    else
        event->ignore();
}
