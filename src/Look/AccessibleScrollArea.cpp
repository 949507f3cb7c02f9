/*
 * install registers, once, a factory that Qt asks for every object's accessible interface. Plain
 * scroll areas get an interface of role Client whose children are the viewport, the containers of
 * the visible scroll bars and a visible corner widget. The list is rebuilt at each query, so
 * children indexes shift as the bars appear and disappear. Item views, text editors and MDI areas
 * get null, which keeps Qt's own interfaces for them.
 */
#include "Look/AccessibleScrollArea.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace AccessibleScrollArea {

namespace {

class ScrollAreaInterface : public QAccessibleWidget
{
public:
    explicit ScrollAreaInterface(QAbstractScrollArea *area) : QAccessibleWidget(area, QAccessible::Client) { }

    // Once the viewport is gone the interface reports itself invalid.
    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }

    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList children = shownChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        // The child's interface comes from Qt's registry, so marked or factory-made interfaces
        // apply to it too.
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object())
            return -1;
        // A child that is not among the current children, or is not a widget, gets -1 from
        // indexOf.
        return int(shownChildren().indexOf(qobject_cast<QWidget *>(child->object())));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // A hidden area has no child under any point.
        if (!area() || !area()->isVisible())
            return nullptr;
        for (QWidget *child : shownChildren()) {
            // x and y are screen coordinates, so each child's rectangle is mapped to the screen
            // first. Children are tried in list order (viewport, horizontal bar, vertical bar,
            // corner) and the first hit wins.
            if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(child);
        }
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return static_cast<QAbstractScrollArea *>(widget()); }

    // Read afresh at every question: the scroll bars come and go with the content.
    QWidgetList shownChildren() const
    {
        QWidgetList children;
        const QAbstractScrollArea *scrollArea = area();
        if (!scrollArea)
            return children;
        if (QWidget *viewport = scrollArea->viewport())
            children.append(viewport);
        // A scroll bar stands in a container of Qt's, which is what the reader reaches.
        for (const QScrollBar *bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
            // A hidden bar is left out, so a reader never reaches a bar that the content does not
            // need.
            if (bar && bar->isVisible() && bar->parentWidget())
                children.append(bar->parentWidget());
        }
        if (QWidget *corner = scrollArea->cornerWidget(); corner && corner->isVisible())
            children.append(corner);
        return children;
    }
};

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(object);
    // Item views, text editors and workspaces have readings of their own in Qt, whose children are
    // rows, text and windows.
    if (!area || qobject_cast<QAbstractItemView *>(object) || qobject_cast<QTextEdit *>(object) ||
        qobject_cast<QPlainTextEdit *>(object) || qobject_cast<QMdiArea *>(object))
        return nullptr;
    return new ScrollAreaInterface(area);
}

} // namespace

void install()
{
    // A function-local static: the factory is installed once per process, however often install is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleScrollArea
