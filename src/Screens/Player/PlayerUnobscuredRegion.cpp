/*
 * Fits the one content widget into the part of this widget that the arrangement's occlusion
 * regions leave free. availableFrame() turns each reserved occlusion into a frame for the current
 * layout direction and lets PlayerRegionLayout compute the free rectangle; updateContentGeometry()
 * applies it. The content is refitted whenever the arrangement's regions change, on resize and
 * when the layout direction flips.
 */
#include "Screens/Player/PlayerUnobscuredRegion.h"

#include "Platform/Interface/Arrangement.h"
#include "Screens/Player/PlayerRegionLayout.h"

#include <QEvent>

PlayerUnobscuredRegion::PlayerUnobscuredRegion(platform::Arrangement &arrangement, QWidget *content, QWidget *parent)
    : QWidget(parent), m_arrangement(&arrangement), m_content(content)
{
    // As a child, the content is positioned in this widget's coordinates and is deleted with it.
    content->setParent(this);
    connect(&arrangement, &platform::Arrangement::regionsChanged, this, &PlayerUnobscuredRegion::updateContentGeometry);
    updateContentGeometry();
}

QRectF PlayerUnobscuredRegion::availableFrame() const
{
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    // The arrangement is held by QPointer, so once it is destroyed the whole bounds are free.
    if (!m_arrangement)
        return bounds;
    QList<QRectF> occlusions;
    for (const platform::ReservedRegion &region :
         m_arrangement->reservedRegions(platform::ReservedRegion::Kind::Occlusion, this))
        occlusions << PlayerRegionLayout::occlusionFrame(region, layoutDirection());
    return PlayerRegionLayout::unobscuredFrame(bounds, occlusions);
}

void PlayerUnobscuredRegion::updateContentGeometry()
{
    // The content is also a QPointer, so a content widget deleted elsewhere is skipped.
    if (m_content)
        m_content->setGeometry(availableFrame().toRect());
}

void PlayerUnobscuredRegion::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateContentGeometry();
}

void PlayerUnobscuredRegion::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        updateContentGeometry();
}
