#pragma once

#include <QTimer>
#include <QWidget>

// The spinning progress indicator of the channel list (its footer and its searching state). It
// turns only while it is visible, so a hidden one costs no repaints.
class ChannelResultsSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ChannelResultsSpinner(int diameter, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    int m_step = 0;
    QTimer m_timer;
};
