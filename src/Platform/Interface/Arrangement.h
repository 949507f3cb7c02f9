#pragma once

#include "Platform/Interface/ReservedRegions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform {

// The regions reserved for one container widget (the phone's arrangement view and the reserved
// regions of its geometry). It asks its provider again whenever the container changes size or
// reading direction, or the provider announces a change, and tells its observers only when the
// answer differs. GUI thread only.
class Arrangement : public QObject
{
    Q_OBJECT

public:
    explicit Arrangement(QWidget *container, ReservedRegionProvider &provider = ReservedRegionProvider::shared());

    QWidget *container() const { return m_container; }

    // In the container's coordinates.
    QList<ReservedRegion> reservedRegions(ReservedRegion::Kind kind) const;
    // The same regions in the coordinates of `widget`, a descendant of the container.
    QList<ReservedRegion> reservedRegions(ReservedRegion::Kind kind, const QWidget *widget) const;
    bool hasDivision() const { return !reservedRegions(ReservedRegion::Kind::Division).isEmpty(); }

Q_SIGNALS:
    void regionsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QPointer<QWidget> m_container;
    QPointer<ReservedRegionProvider> m_provider;
    QList<ReservedRegion> m_regions;
};

} // namespace platform
