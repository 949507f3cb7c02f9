#pragma once

#include <QColor>
#include <QSlider>

// The player's position slider: a thin track filled in the accent up to a round thumb. A press
// anywhere on the track grabs the thumb there, so the drag starts where the user pointed.
class PlayerSeekSlider : public QSlider
{
    Q_OBJECT

public:
    explicit PlayerSeekSlider(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int valueAt(qreal x) const;
    QRectF trackRect() const;
};
