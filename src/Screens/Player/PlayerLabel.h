#pragma once

#include <QLabel>

// A wrapping text of at most a given number of lines, the last one ending in an ellipsis when the
// text goes on. The full text stays the label's text, so assistive technology reads all of it.
class PlayerLabel : public QLabel
{
    Q_OBJECT

public:
    // 0 lines means no limit.
    explicit PlayerLabel(int maximumLines, QWidget *parent = nullptr);

    int maximumLines() const { return m_maximumLines; }
    // The lines shown at `width`, after the limit.
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_maximumLines;
};
