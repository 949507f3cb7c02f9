#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace platform {
class Arrangement;
}

// Keeps its one content widget inside the part of its own bounds that no occlusion of the
// arrangement covers: the content gets exactly that rectangle, and so is clipped to it. The owner
// calls updateContentGeometry() after moving the region inside the arranged container.
class PlayerUnobscuredRegion : public QWidget
{
    Q_OBJECT

public:
    PlayerUnobscuredRegion(platform::Arrangement &arrangement, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // In the region's own coordinates.
    QRectF availableFrame() const;
    void updateContentGeometry();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPointer<platform::Arrangement> m_arrangement;
    QPointer<QWidget> m_content;
};
