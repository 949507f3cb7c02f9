#pragma once

#include <QToolButton>

// One tab of the tab bar: its symbol and title side by side, in the tint on a raised fill while it
// is the tab on show. Keyboard focus draws a light ring, so a focused tab never looks like the
// selected one. The titles of every script sit on the same line through the symbols' middle.
class CatalogTabButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int kSymbolSize = 20;

    explicit CatalogTabButton(QWidget *parent = nullptr);

    // The titles of the whole bar: every tab places its title by their common height, so the bar
    // keeps one line of text.
    void setBarTitles(const QString &titles);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_barTitles;
};
