#pragma once

class QMessageBox;
class QWidget;

// A warning over the window that blocks only the window, and deletes itself once closed. Its text
// is laid out as wide as it needs, up to a readable measure (32 em), rather than wrapped under its
// first line; the window is never narrower than its title with the frame's buttons beside it. A
// button of the destructive role is drawn in the desktop's destructive colour.
QMessageBox *windowModalWarning(const char *objectName, QWidget *parent);
