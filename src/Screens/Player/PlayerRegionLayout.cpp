/*
 * Two pure rectangle functions that keep the player's content off reserved areas: occlusionFrame
 * grows a reserved region by its margins, and unobscuredFrame trims the bounds by such rectangles,
 * one after another.
 */
#include "Screens/Player/PlayerRegionLayout.h"

#include <algorithm>
#include <array>

namespace PlayerRegionLayout {

QRectF unobscuredFrame(const QRectF &bounds, const QList<QRectF> &occlusions)
{
    QRectF available = bounds;
    for (const QRectF &occlusion : occlusions) {
        // Normalizing treats a rectangle with a negative width or height as its positive-size
        // equivalent.
        const QRectF cut = occlusion.normalized();
        // These four give the overlap of the cut with what is still available.
        const qreal left = std::max(available.left(), cut.left());
        const qreal right = std::min(available.right(), cut.right());
        const qreal top = std::max(available.top(), cut.top());
        const qreal bottom = std::min(available.bottom(), cut.bottom());
        // Touching an edge, or a region without area, takes nothing away.
        if (right - left <= 0 || bottom - top <= 0)
            continue;
        // For available 0,0 1000×600 and a cut spanning x 900 to 1000 over the full height, the
        // strips are 1000×0, 1000×0, 900×600 and 0×600, so 0,0 900×600 remains.
        const std::array<QRectF, 4> candidates{
            QRectF(available.left(), available.top(), available.width(), top - available.top()),
            QRectF(available.left(), bottom, available.width(), available.bottom() - bottom),
            QRectF(available.left(), available.top(), left - available.left(), available.height()),
            QRectF(right, available.top(), available.right() - right, available.height()),
        };
        // A strictly larger area is needed to replace the current best, so ties keep the earlier
        // strip in the order top, bottom, left, right.
        const QRectF *best = &candidates.front();
        for (const QRectF &candidate : candidates) {
            if (candidate.width() * candidate.height() > best->width() * best->height())
                best = &candidate;
        }
        available = *best;
    }
    return available;
}

QRectF occlusionFrame(const platform::ReservedRegion &region, Qt::LayoutDirection direction)
{
    const bool rightToLeft = direction == Qt::RightToLeft;
    // Right-to-left puts leading on the right: with leading 20 and trailing 0, the left margin is
    // 0 and the right one 20.
    const qreal left = rightToLeft ? region.margins.trailing : region.margins.leading;
    const qreal right = rightToLeft ? region.margins.leading : region.margins.trailing;
    const QRectF &frame = region.frame;
    return QRectF(frame.x() - left, frame.y() - region.margins.top, left + frame.width() + right,
                  frame.height() + region.margins.top + region.margins.bottom);
}

} // namespace PlayerRegionLayout
