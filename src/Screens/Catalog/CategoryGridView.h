#pragma once

#include <QListView>

class CategoryGridDelegate;
class CategoryGridModel;

// The adaptive grid of category cards. As many columns as fit at 155 wide with 12 between them,
// sharing the width; every card the same height. The view does not scroll itself: it is as tall
// as its cards and sits in the screen's one scrolling column, where it asks to be scrolled to the
// card the keyboard reaches. Cards are painted, never widgets; a click, Enter, Return or Space,
// or the press of assistive technology on a card activates it.
class CategoryGridView : public QListView
{
    Q_OBJECT

public:
    static constexpr int kMinimumCardWidth = 155;

    explicit CategoryGridView(CategoryGridModel &model, QWidget *parent = nullptr);

    int columnCount() const { return columnCountFor(width()); }
    // The painted card of a row, in the viewport's coordinates; empty when the row is not shown.
    QRect cardRect(const QModelIndex &index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void cardActivated(const QModelIndex &index);
    // The keyboard reached this card: the screen should scroll it into sight.
    void cardToReveal(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    int columnCountFor(int width) const;
    QSize cellSizeFor(int width) const;
    void updateCellSize();
    void rememberCurrentCard();
    void restoreCurrentCard();
    void activateSelectedCard();

    CategoryGridModel &m_model;
    CategoryGridDelegate *m_delegate = nullptr;
    QString m_currentIdentifier;
    bool m_followingCurrent = true;
};
