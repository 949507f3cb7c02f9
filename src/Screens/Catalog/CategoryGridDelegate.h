#pragma once

#include <QAbstractItemDelegate>
#include <QHash>
#include <QSize>
#include <QString>

// Paints one category card of the catalog grid into its grid cell: the kind's symbol and an arrow,
// the title on at most three lines, and the number of entries. Cards keep no widgets; the grid
// sizes every cell alike, so sizeHint reads no data.
class CategoryGridDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kGap = 12;
    static constexpr int kMinimumCardHeight = 145;
    static constexpr int kInset = 16;
    static constexpr int kRadius = 18;
    static constexpr int kSpacing = 15;
    static constexpr int kTitleLines = 3;

    explicit CategoryGridDelegate(QObject *parent = nullptr);

    // A cell holds its card and half the gap to its neighbours on every side.
    void setCellSize(QSize size) { m_cellSize = size; }
    QSize cellSize() const { return m_cellSize; }

    // The card's height: what a three-line title needs, and never under 145.
    static int cardHeight();
    static QRect cardRect(const QRect &cell);

    // The language changed: texts kept from earlier paints are stale.
    void forgetTexts() { m_countTexts.clear(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const QString &countText(qint64 count) const;

    QSize m_cellSize;
    // Looking a text up reads the language choice, too slow for every card of every paint; counts
    // repeat, so each is translated once per language.
    mutable QHash<qint64, QString> m_countTexts;
};
