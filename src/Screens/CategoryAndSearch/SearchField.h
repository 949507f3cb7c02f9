#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>

class ChannelResultsView;

// The search field of a navigation bar: a magnifying glass, a clear button, no completion.
QLineEdit *makeSearchField(const QString &objectName, QWidget *parent);

// Down in the field goes on into the rows found: `results` answers the list on show, if any.
void enterResultsOnDown(QLineEdit *field, std::function<ChannelResultsView *()> results);
