#include "Look/ScrollPage.h"

#include <QScrollArea>
#include <QVBoxLayout>

QScrollArea *makeVerticalScrollPage(QWidget *page, QWidget *content, const QString &objectName)
{
    auto *area = new QScrollArea(page);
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
