#pragma once

class QMessageBox;
class QWidget;

// A warning over the window that blocks only the window, and deletes itself once closed.
QMessageBox *windowModalWarning(const char *objectName, QWidget *parent);
