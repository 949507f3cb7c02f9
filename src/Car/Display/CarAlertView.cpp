/*
 * Shows an alert template over the car screen as a centred card on a dimmed backdrop. setAlert
 * swaps in the alert, removes the old action buttons lazily and builds one button per action; each
 * button triggers its action by index through its own copy of the alert's shared pointer.
 * placeCard positions the card by hand, after every resize and every new alert, because the card's
 * height depends on the width the wrapped title gets. Escape looks for the first action styled as
 * cancel and triggers it; other keys get the default handling.
 */
#include "Car/Display/CarAlertView.h"

#include "Look/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace carplay {

namespace {

// Widest the card grows; on a narrower view it shrinks to leave kMargin on each side.
constexpr int kCardWidth = 560;
constexpr int kMargin = 32;

} // namespace

CarAlertView::CarAlertView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("carDisplay.alert"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("carDisplay.alert.card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The dots in the object name are escaped so the selector matches the whole name instead of
    // reading them as class selectors.
    m_card->setStyleSheet(QStringLiteral("#carDisplay\\.alert\\.card { background: %1; border-radius: 18px; }")
                              .arg(Theme::surface().name()));

    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("carDisplay.alert.title"));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(Theme::systemFont(21, QFont::DemiBold));
    // Plain text, so a title from the app is never taken as rich-text markup.
    m_title->setTextFormat(Qt::PlainText);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(28, 28, 28, 22);
    cardLayout->setSpacing(22);
    cardLayout->addWidget(m_title);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(12);
    cardLayout->addLayout(m_buttons);
}

void CarAlertView::placeCard()
{
    // Placed by hand: a wrapped message needs the card's width before its height is known.
    const int width = qMin(kCardWidth, this->width() - 2 * kMargin);
    // Example: a view 500 wide gives a width of min(560, 500 - 64) = 436, and the card's height is
    // asked for that width.
    const int wanted = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    // At least the card's minimum height, but never more than the view less both margins; on a
    // very small view the upper bound wins.
    const int height = qMin(qMax(wanted, m_card->minimumSizeHint().height()), this->height() - 2 * kMargin);
    m_card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void CarAlertView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

CarAlertView::~CarAlertView() = default;

void CarAlertView::setAlert(std::shared_ptr<AlertTemplate> alert)
{
    m_alert = std::move(alert);
    // An action's own button may be what took the alert away: let it finish its click first.
    for (QPushButton *button : std::as_const(m_actionButtons)) {
        button->hide();
        button->deleteLater();
    }
    m_actionButtons.clear();
    // Cleared before the early return, so focus never passes to a button that is about to be
    // deleted.
    setFocusProxy(nullptr);
    if (!m_alert)
        return;
    // Only the first title variant is shown; an alert without variants gets an empty title.
    const QString message = m_alert->titleVariants().value(0);
    m_title->setText(message);
    m_card->setAccessibleName(message);
    const QList<AlertAction> &actions = m_alert->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const AlertAction &action = actions.at(i);
        auto *button = new QPushButton(action.title(), m_card);
        // Buttons are named by action index, e.g. carDisplay.alert.action.0 for the first.
        button->setObjectName(QStringLiteral("carDisplay.alert.action.%1").arg(i));
        button->setAccessibleName(action.title());
        // The keyboard lands on a button, not on the message: a screen reader says it with the button.
        button->setAccessibleDescription(message);
        button->setMinimumSize(160, 56);
        button->setFont(Theme::systemFont(19, QFont::DemiBold));
        // Destructive actions get a red label; every other style uses the mint tint.
        const QColor text = action.style() == AlertAction::Style::destructive ? QColor(255, 105, 97) : Theme::mint();
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                             "14px; padding: 0 24px; } QPushButton:focus { border: 2px solid %2; }")
                                  .arg(Theme::background().name(), text.name()));
        // The action may take the alert away: the handler keeps it alive while it runs.
        connect(button, &QPushButton::clicked, this, [alert = m_alert, i] { alert->actions().at(i).trigger(); });
        m_buttons->addWidget(button);
        m_actionButtons.append(button);
    }
    if (!m_actionButtons.isEmpty())
        setFocusProxy(m_actionButtons.first());
    // Placed again because the new title and buttons change the card's height.
    placeCard();
}

void CarAlertView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor dim = Qt::black;
    // A 60% black veil over the whole view; the card, a child widget, is painted on top of it.
    dim.setAlphaF(0.6f);
    painter.fillRect(rect(), dim);
}

void CarAlertView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_alert) {
        // The local copy keeps the alert alive if the cancel action replaces it and resets m_alert
        // while it runs.
        const std::shared_ptr<AlertTemplate> alert = m_alert;
        for (const AlertAction &action : alert->actions()) {
            if (action.style() == AlertAction::Style::cancel) {
                action.trigger();
                return;
            }
        }
    }
    // No alert, no cancel action, or another key: default handling.
    QWidget::keyPressEvent(event);
}

} // namespace carplay
