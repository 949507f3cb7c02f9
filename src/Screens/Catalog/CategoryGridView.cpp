#include "Screens/Catalog/CategoryGridView.h"

#include "Screens/Catalog/CategoryGridDelegate.h"
#include "Screens/Catalog/CategoryGridModel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int kHalfGap = CategoryGridDelegate::kGap / 2;

} // namespace

CategoryGridView::CategoryGridView(CategoryGridModel &model, QWidget *parent) : QListView(parent), m_model(model)
{
    setObjectName(QStringLiteral("categoryGrid"));
    // List mode with left-to-right wrapping lays out a uniform grid by arithmetic and finds the
    // painted cards by binary search; icon mode would keep a rectangle tree of every card.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    // The viewport reaches half a gap past every edge, so the cells (card plus half a gap on each
    // side) line the cards up with the screen's column while the outer half-gaps stay clipped.
    setViewportMargins(-kHalfGap, -kHalfGap, -kHalfGap, -kHalfGap);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_delegate = new CategoryGridDelegate(this);
    setItemDelegate(m_delegate);
    setModel(&model);
    // Connected after setModel, so these run after the selection model has forgotten its current row.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &CategoryGridView::rememberCurrentCard);
    connect(&model, &QAbstractItemModel::modelReset, this, &CategoryGridView::restoreCurrentCard);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CategoryGridView::activateSelectedCard);
    updateCellSize();
    restoreCurrentCard();
}

int CategoryGridView::columnCountFor(int width) const
{
    // QListView wraps a row once the next cell would reach the viewport's edge, so the cells may
    // fill at most one pixel less than the viewport.
    const int cells = width + 2 * kHalfGap - 1;
    return qMax(1, cells / (kMinimumCardWidth + CategoryGridDelegate::kGap));
}

QSize CategoryGridView::cellSizeFor(int width) const
{
    const int cells = width + 2 * kHalfGap - 1;
    return {qMax(1, cells / columnCountFor(width)), CategoryGridDelegate::cardHeight() + CategoryGridDelegate::kGap};
}

void CategoryGridView::updateCellSize()
{
    const QSize cell = cellSizeFor(width());
    if (cell == m_delegate->cellSize())
        return;
    m_delegate->setCellSize(cell);
    setGridSize(cell);
    updateGeometry();
}

int CategoryGridView::heightForWidth(int width) const
{
    const int count = m_model.rowCount();
    if (count == 0)
        return 0;
    const int columns = columnCountFor(width);
    const int rows = (count + columns - 1) / columns;
    return rows * cellSizeFor(width).height() - CategoryGridDelegate::kGap;
}

QSize CategoryGridView::sizeHint() const
{
    return {kMinimumCardWidth, heightForWidth(width())};
}

QSize CategoryGridView::minimumSizeHint() const
{
    return {kMinimumCardWidth, 0};
}

QRect CategoryGridView::cardRect(const QModelIndex &index) const
{
    const QRect cell = visualRect(index);
    return cell.isValid() ? CategoryGridDelegate::cardRect(cell) : QRect();
}

void CategoryGridView::scrollTo(const QModelIndex &index, ScrollHint)
{
    // Only the keyboard on the cards moves the screen: a current card set by a filter, or by the
    // view being shown, must leave the screen where the user left it.
    if (!m_followingCurrent || !hasFocus())
        return;
    if (index.isValid())
        Q_EMIT cardToReveal(index);
}

void CategoryGridView::resizeEvent(QResizeEvent *event)
{
    updateCellSize();
    QListView::resizeEvent(event);
}

void CategoryGridView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        m_delegate->forgetTexts();
        viewport()->update();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_delegate->setCellSize({});
        updateCellSize();
    }
}

void CategoryGridView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (currentIndex().isValid() &&
            (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
            Q_EMIT cardActivated(currentIndex());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // QListView steps through its cards in their order whatever the direction; in a mirrored grid
        // the next card stands to the left, and the arrows follow the screen.
        if (isRightToLeft() && event->modifiers() == Qt::NoModifier) {
            const QModelIndex next = moveCursor(event->key() == Qt::Key_Left ? MoveRight : MoveLeft, Qt::NoModifier);
            if (next.isValid())
                setCurrentIndex(next);
            event->accept();
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The view is as tall as its cards; a page is what the screen's scrolling column shows.
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            break;
        const int visibleHeight = qMax(1, visibleRegion().boundingRect().height());
        const int rows = qMax(1, visibleHeight / m_delegate->cellSize().height());
        const int step = rows * columnCount() * (event->key() == Qt::Key_PageUp ? -1 : 1);
        const int row = qBound(0, current.row() + step, m_model.rowCount() - 1);
        setCurrentIndex(m_model.index(row));
        event->accept();
        return;
    }
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void CategoryGridView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex released = indexAt(position);
    const bool click = event->button() == Qt::LeftButton && released.isValid() && released == currentIndex() &&
        cardRect(released).contains(position);
    QListView::mouseReleaseEvent(event);
    if (click)
        Q_EMIT cardActivated(released);
}

QItemSelectionModel::SelectionFlags CategoryGridView::selectionCommand(const QModelIndex &, const QEvent *) const
{
    // Clicks and keys move the current card only: selection is left to assistive technology.
    return QItemSelectionModel::NoUpdate;
}

void CategoryGridView::activateSelectedCard()
{
    // Assistive technology presses a card through its one action, which selects it. A selection
    // means nothing else here, so it opens the card and is dropped again.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QModelIndex card = selected.first();
    selectionModel()->clearSelection();
    Q_EMIT cardActivated(card);
}

void CategoryGridView::rememberCurrentCard()
{
    const QModelIndex current = currentIndex();
    m_currentIdentifier = current.isValid() ? m_model.category(current.row()).id : QString();
}

void CategoryGridView::restoreCurrentCard()
{
    updateGeometry();
    if (m_model.rowCount() == 0)
        return;
    // Screen readers need a current card at all times; keep the one the user was on when it is
    // still shown, without scrolling the screen to it.
    int row = 0;
    if (!m_currentIdentifier.isEmpty()) {
        for (int i = 0; i < m_model.rowCount(); ++i) {
            if (m_model.category(i).id == m_currentIdentifier) {
                row = i;
                break;
            }
        }
    }
    m_followingCurrent = false;
    selectionModel()->setCurrentIndex(m_model.index(row), QItemSelectionModel::NoUpdate);
    m_followingCurrent = true;
}
