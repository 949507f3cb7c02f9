#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

class QMenu;

// A button of the player's chrome: a symbol, optionally on a filled circle, in a fixed square. It
// takes the focus only from the keyboard, so a click leaves the keys with the video, and draws a
// ring while it has the focus.
class PlayerButton : public QToolButton
{
    Q_OBJECT

public:
    PlayerButton(int side, QWidget *parent = nullptr);

    // The menu opens on a click, so a screen reader's press and the keyboard open it as the mouse
    // does; holding the button down opens it too.
    void setPopupMenu(QMenu *menu);

    // What assistive technology reads and what the pointer's tooltip shows: the button has no text.
    void setLabel(const QString &label);

    // `symbolSize` in pixels; the circle is left out when `circle` is fully transparent.
    void setSymbol(const QString &symbol, const QColor &color, int symbolSize, QColor circle = Qt::transparent);
    const QString &symbol() const { return m_symbol; }
    const QColor &symbolColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    QColor m_circle = Qt::transparent;
    int m_symbolSize = 20;
};
