#pragma once

#include <QElapsedTimer>
#include <QStyledItemDelegate>

namespace carplay {

// Paints one car list row at a glance: a large symbol, the text with its detail below, and at the
// trailing side the playing indicator, the disclosure chevron or, while the row is busy, a turning
// arc. Every row has the same height, so the view never measures rows.
class CarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 76;

    explicit CarRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QElapsedTimer m_clock;
};

} // namespace carplay
