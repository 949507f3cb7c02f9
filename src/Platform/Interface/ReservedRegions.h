#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>

namespace platform {

// Insets around a reserved region; leading and trailing follow the reading direction.
struct RegionMargins
{
    qreal top = 0;
    qreal leading = 0;
    qreal bottom = 0;
    qreal trailing = 0;

    bool operator==(const RegionMargins &) const = default;
};

// A part of a window the system keeps for itself: a division set aside beside the main content
// (where the player's channel shelf goes), or an occlusion that content must keep clear of.
struct ReservedRegion
{
    enum class Kind { Division, Occlusion };

    Kind kind = Kind::Division;
    // In the container's own coordinates, which run left to right whatever the reading direction.
    QRectF frame;
    RegionMargins margins;

    bool operator==(const ReservedRegion &) const = default;
};

// Decides which regions a container of a given size reserves. The program asks the desktop's
// rule; tests install a provider of their own that feeds divisions and occlusions. GUI thread only.
class ReservedRegionProvider : public QObject
{
    Q_OBJECT

public:
    // A division is placed on the channel edge: left for left-to-right text, right otherwise.
    virtual QList<ReservedRegion> reservedRegions(const QSizeF &containerSize, Qt::LayoutDirection direction) const = 0;

    // The provider arrangements made from now on ask: the desktop's, unless a test installed another.
    static ReservedRegionProvider &shared();
    // Test seam: none goes back to the desktop's. The provider must outlive the arrangements made with it.
    static void setSharedForTesting(ReservedRegionProvider *provider);

Q_SIGNALS:
    // The regions changed for reasons of the provider's own, not a change of the container.
    void regionsChanged();
};

// The desktop has no occlusions; it sets a division aside when the window is wide enough for the
// channel shelf beside a 16:9 video of at least 640 by 360 pixels.
class DesktopRegionProvider : public ReservedRegionProvider
{
    Q_OBJECT

public:
    static constexpr qreal kShelfWidth = 360;
    static constexpr qreal kMinimumVideoWidth = 640;
    static constexpr qreal kMinimumVideoHeight = kMinimumVideoWidth * 9 / 16;

    QList<ReservedRegion> reservedRegions(const QSizeF &containerSize, Qt::LayoutDirection direction) const override;
};

} // namespace platform
