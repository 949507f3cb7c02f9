/*
 * Caches the reserved regions of one container and asks the provider again when the container is
 * resized, when its layout direction changes, or when the provider emits regionsChanged. The cache
 * is replaced, and regionsChanged emitted, only when the new list differs.
 */
#include "Platform/Interface/Arrangement.h"

#include <QEvent>

namespace platform {

Arrangement::Arrangement(QWidget *container, ReservedRegionProvider &provider)
    : QObject(container), m_container(container), m_provider(&provider)
{
    container->installEventFilter(this);
    connect(&provider, &ReservedRegionProvider::regionsChanged, this, &Arrangement::update);
    // Filled at once so that queries made right after construction already see the current
    // regions.
    update();
}

QList<ReservedRegion> Arrangement::reservedRegions(ReservedRegion::Kind kind) const
{
    QList<ReservedRegion> found;
    for (const ReservedRegion &region : m_regions) {
        if (region.kind == kind)
            found << region;
    }
    return found;
}

QList<ReservedRegion> Arrangement::reservedRegions(ReservedRegion::Kind kind, const QWidget *widget) const
{
    QList<ReservedRegion> mapped = reservedRegions(kind);
    if (!widget || !m_container || widget == m_container)
        return mapped;
    // Gives the container's origin in the widget's coordinates. For a widget at (20, 40) inside
    // the container, the offset is (-20, -40), so a frame at x 0 moves to x -20.
    const QPointF offset = widget->mapFrom(m_container.data(), QPoint(0, 0));
    for (ReservedRegion &region : mapped)
        region.frame.translate(offset);
    return mapped;
}

bool Arrangement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_container && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        update();
    return QObject::eventFilter(watched, event);
}

void Arrangement::update()
{
    // Either pointer is cleared once its object is deleted; the last regions are then kept.
    if (!m_container || !m_provider)
        return;
    QList<ReservedRegion> regions = m_provider->reservedRegions(m_container->size(), m_container->layoutDirection());
    if (regions == m_regions)
        return;
    m_regions = std::move(regions);
    Q_EMIT regionsChanged();
}

} // namespace platform
