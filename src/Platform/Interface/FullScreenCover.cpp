/*
 * Puts a black child widget over the whole window to hold the content, and disables the window's
 * other enabled child widgets while it is up. An event filter on the window keeps the cover's size
 * matched to it. dismiss undoes this: it drops the filter, hides the cover, re-enables only the
 * widgets it disabled, restores the earlier focus, tells the content, and schedules deletion. The
 * content sits in the cover's layout, so it is deleted with the cover.
 */
#include "Platform/Interface/FullScreenCover.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace platform {

FullScreenCover *FullScreenCover::present(QWidget *anchor, QWidget *content)
{
    Q_ASSERT(anchor && content);
    // The cover is parented to the anchor's top-level window rather than to the anchor, so it
    // spans the whole window.
    return new FullScreenCover(anchor->window(), content);
}

FullScreenCover *FullScreenCover::containing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *cover = qobject_cast<FullScreenCover *>(const_cast<QWidget *>(w)))
            return cover;
    }
    return nullptr;
}

FullScreenCover::FullScreenCover(QWidget *window, QWidget *content) : QWidget(window), m_content(content)
{
    setObjectName(QStringLiteral("fullScreenCover"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    // Noted before what lies below is disabled: disabling the focused widget moves the focus away.
    m_previousFocus = QApplication::focusWidget();
    // What lies below leaves the focus chain and the accessibility tree's reach while covered.
    for (QObject *child : window->children()) {
        auto *sibling = qobject_cast<QWidget *>(child);
        // Widgets that are already disabled are neither disabled nor recorded, so dismissal leaves
        // them disabled. Separate windows are skipped.
        if (!sibling || sibling == this || sibling->isWindow() || !sibling->isEnabled())
            continue;
        sibling->setEnabled(false);
        m_disabledSiblings << sibling;
    }

    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    content->setFocus(Qt::OtherFocusReason);
    if (auto *covering = dynamic_cast<CoverContent *>(content))
        covering->coverDidAppear();
}

void FullScreenCover::dismiss()
{
    // Stops a second call from re-enabling widgets, moving the focus or emitting dismissed again.
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    for (const QPointer<QWidget> &sibling : std::as_const(m_disabledSiblings)) {
        if (sibling)
            sibling->setEnabled(true);
    }
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    if (auto *covering = dynamic_cast<CoverContent *>(m_content.data()))
        covering->coverDidDisappear();
    Q_EMIT dismissed();
    deleteLater();
}

bool FullScreenCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
