#include "Look/ScrollPage.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A scroll area brings the control that takes the keyboard into sight, as Tab should. But a
// control that is disabled while it has the keyboard (a button that starts work the catalog then
// refuses) hands it on by the same path, and the page would jump under the pointer: then the page
// stays where it is.
class PageScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override
    {
        if (const QWidget *leaving = focusWidget(); leaving && !leaving->isEnabled())
            return QWidget::focusNextPrevChild(next);
        return QScrollArea::focusNextPrevChild(next);
    }
};

} // namespace

QScrollArea *makeVerticalScrollPage(QWidget *page, QWidget *content, const QString &objectName)
{
    auto *area = new PageScrollArea(page);
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    // The page paints the background; the area and its content stay see-through.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    return area;
}
