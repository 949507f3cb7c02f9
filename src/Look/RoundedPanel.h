#pragma once

#include <QColor>
#include <QWidget>

// A plain widget filled with one colour in a rounded rectangle: form cards, the import panel's card.
class RoundedPanel : public QWidget
{
    Q_OBJECT

public:
    RoundedPanel(QColor fill, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};
