#pragma once

#include "Car/Templates/AlertTemplate.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace carplay {

// A presented alert over the car screen: the screen dimmed behind a card with the message and one
// large button per action. Escape presses the cancel action.
class CarAlertView : public QWidget
{
    Q_OBJECT

public:
    explicit CarAlertView(QWidget *parent = nullptr);
    ~CarAlertView() override;

    void setAlert(std::shared_ptr<AlertTemplate> alert);
    const std::shared_ptr<AlertTemplate> &alert() const { return m_alert; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCard();

    std::shared_ptr<AlertTemplate> m_alert;
    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QList<QPushButton *> m_actionButtons;
};

} // namespace carplay
