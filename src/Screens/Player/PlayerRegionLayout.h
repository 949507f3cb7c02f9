#pragma once

#include "Platform/Interface/ReservedRegions.h"

#include <QList>
#include <QRectF>

// The rectangle arithmetic that keeps the player's content clear of occluded parts of its bounds.
namespace PlayerRegionLayout {

// Folds the occlusions in order over `bounds`: each one that overlaps what is left cuts it down to
// the largest of the four strips above, below, left and right of the overlap (earlier wins a tie).
QRectF unobscuredFrame(const QRectF &bounds, const QList<QRectF> &occlusions);

// An occlusion's frame grown by its margins; leading and trailing become left and right by the
// container's reading direction.
QRectF occlusionFrame(const platform::ReservedRegion &region, Qt::LayoutDirection direction);

} // namespace PlayerRegionLayout
