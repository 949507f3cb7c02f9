#pragma once

#include "Look/Theme.h"

#include <QLabel>

namespace carplay {

// The car screen's texts: plain text that wraps, in the car's type sizes and a colour of its own.
inline QLabel *makeCarLabel(const QString &objectName, int pixelSize, QFont::Weight weight, const QColor &colour,
                            QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(Theme::systemFont(pixelSize, weight));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace carplay
