/*
 * Picks the shared provider, preferring the test provider. That provider is held by a QPointer, so
 * the desktop one is used again once the test provider is deleted. The desktop rule gives one
 * full-height shelf division.
 */
#include "Platform/Interface/ReservedRegions.h"

#include <QPointer>

namespace platform {

namespace {

QPointer<ReservedRegionProvider> &testProvider()
{
    static QPointer<ReservedRegionProvider> provider;
    return provider;
}

} // namespace

ReservedRegionProvider &ReservedRegionProvider::shared()
{
    if (testProvider())
        return *testProvider();
    static DesktopRegionProvider *desktop = new DesktopRegionProvider();
    return *desktop;
}

void ReservedRegionProvider::setSharedForTesting(ReservedRegionProvider *provider)
{
    testProvider() = provider;
}

QList<ReservedRegion> DesktopRegionProvider::reservedRegions(const QSizeF &containerSize,
                                                             Qt::LayoutDirection direction) const
{
    // For example, a 1000 by 400 container leaves 640 beside the 360 shelf and is at least 360
    // tall, so it gets a division; a container 999 wide gets none.
    if (containerSize.width() - kShelfWidth < kMinimumVideoWidth || containerSize.height() < kMinimumVideoHeight)
        return {};
    const qreal x = direction == Qt::RightToLeft ? containerSize.width() - kShelfWidth : 0;
    return {ReservedRegion{ReservedRegion::Kind::Division, QRectF(x, 0, kShelfWidth, containerSize.height()), {}}};
}

} // namespace platform
