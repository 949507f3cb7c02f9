#pragma once

#include <QString>

class QScrollArea;
class QWidget;

// Puts `content` in a frameless area that scrolls vertically and fills `page`, over the page's own
// background: the frame of every form-like screen (welcome, settings, information pages, catalog).
QScrollArea *makeVerticalScrollPage(QWidget *page, QWidget *content, const QString &objectName);
