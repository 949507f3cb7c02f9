/*
 * Creates the app's search line edit with a clear button, a 36 px minimum height, a leading
 * magnifying-glass action, and input hints that turn off predictive text and automatic capitals.
 */
#include "Views/SearchField.h"

#include "Platform/Symbols.h"
#include "Views/Theme.h"

QLineEdit *makeSearchField(const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(36);
    field->addAction(platform::Symbols::icon(QStringLiteral("magnifyingglass"), Theme::secondaryText()),
                     QLineEdit::LeadingPosition);
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return field;
}
