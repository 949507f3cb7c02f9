#pragma once

#include <QLineEdit>
#include <QString>

// The search field of a navigation bar: a magnifying glass, a clear button, no completion.
QLineEdit *makeSearchField(const QString &objectName, QWidget *parent);
