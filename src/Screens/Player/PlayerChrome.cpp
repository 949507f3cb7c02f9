#include "Screens/Player/PlayerChrome.h"

#include "Playback/VLCPlaybackController.h"
#include "Screens/Player/PlayerHeader.h"
#include "Screens/Player/PlayerScreen.h"
#include "Screens/Player/PlayerStatusView.h"
#include "Screens/Player/PlayerTransport.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A stretch of the column that toggles the controls when clicked: it lets the click through to the chrome.
QWidget *toggleArea(QWidget *parent)
{
    auto *area = new QWidget(parent);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setMinimumSize(0, 0);
    return area;
}

// The column scrolls only to keep a focused control in sight. Its keys are the player's: a scroll
// area would take Page Up, Page Down and the arrows from whichever of its controls has the focus.
class ColumnScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent *event) override { event->ignore(); }
};

} // namespace

PlayerChrome::PlayerChrome(PlayerScreen &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("player.chrome"));
    setMouseTracking(true);

    m_scroll = new ColumnScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("player.chromeColumn"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);

    m_column = new QWidget;
    m_header = new PlayerHeader(screen, m_column);
    m_status = new PlayerStatusView(screen, m_column);
    m_transport = new PlayerTransport(screen, m_column);
    auto *layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(toggleArea(m_column), 1);
    layout->addWidget(m_status, 0, Qt::AlignHCenter);
    layout->addWidget(toggleArea(m_column), 1);
    layout->addWidget(m_transport);
    m_scroll->setWidget(m_column);
    // The scroll area paints what it holds; the column must stay see-through over the video.
    m_column->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    render();
}

int PlayerChrome::centringInset(const QWidget *row)
{
    // Full screen, the controls span the screen as a desktop player's do, the seek bar along it.
    if (row->window()->isFullScreen())
        return 0;
    return std::max(0, (row->width() - kMaximumColumnWidth) / 2);
}

void PlayerChrome::render()
{
    m_header->render();
    m_status->render();
    const bool transport = !m_screen.playback().phase().hasStopped();
    if (!transport) {
        // The card's button is what there is left to press: it takes the focus from the transport,
        // and from the screen itself, so Return or Space presses it at once.
        PlayerStatusCard *card = m_status->card();
        if (card->isVisible() && QApplication::focusWidget() == &m_screen)
            card->button()->setFocus(Qt::OtherFocusReason);
        keepFocusOutOf(m_transport, card->isVisible() ? static_cast<QWidget *>(card->button()) : &m_screen);
    }
    m_transport->setVisible(transport);
    m_transport->render();
}

void PlayerChrome::keepFocusOutOf(QWidget *leaving, QWidget *fallback)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == leaving || leaving->isAncestorOf(focus)))
        fallback->setFocus(Qt::OtherFocusReason);
}

bool PlayerChrome::isInUse() const
{
    return QApplication::activePopupWidget() || m_header->underMouse() || m_transport->underMouse();
}

void PlayerChrome::setColumnShown(bool shown, bool animated, int fade)
{
    if (shown == m_columnShown)
        return;
    m_columnShown = shown;
    if (m_fade)
        m_fade->stop();
    if (!shown && m_scroll->isAncestorOf(QApplication::focusWidget()))
        m_screen.setFocus(Qt::OtherFocusReason);
    setCursor(shown ? Qt::ArrowCursor : Qt::BlankCursor);

    if (!animated || fade <= 0) {
        m_scroll->setGraphicsEffect(nullptr);
        m_scroll->setVisible(shown);
        return;
    }
    // The effect renders the column off screen, so it is only there while the fade runs.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_scroll->graphicsEffect());
    const qreal from = effect ? effect->opacity() : (shown ? 0.0 : 1.0);
    effect = new QGraphicsOpacityEffect(m_scroll);
    effect->setOpacity(from);
    m_scroll->setGraphicsEffect(effect);
    m_scroll->setVisible(true);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_fade->setDuration(fade);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    m_fade->setStartValue(from);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &PlayerChrome::finishFade);
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PlayerChrome::finishFade()
{
    m_scroll->setGraphicsEffect(nullptr);
    m_scroll->setVisible(m_columnShown);
}

void PlayerChrome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_header->setCompact(height() < kCompactBelow);
    m_transport->setSize(height() < kCompactBelow, width() < kCompactBelow);
}

void PlayerChrome::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
    m_screen.setFocus(Qt::MouseFocusReason);
}

void PlayerChrome::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        m_screen.toggleControls();
}

void PlayerChrome::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the pair toggled the controls and the release of this one toggles them
    // back; the pair itself switches the window's full screen, as desktop players do.
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_screen.toggleFullScreen();
}

void PlayerChrome::mouseMoveEvent(QMouseEvent *event)
{
    // Moving the mouse brings the pointer back; in full screen the controls come with it.
    if (cursor().shape() == Qt::BlankCursor)
        setCursor(Qt::ArrowCursor);
    m_screen.pointerMoved();
    QWidget::mouseMoveEvent(event);
}
