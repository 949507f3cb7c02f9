#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The phone's system symbols, drawn from the Breeze icon theme. Screens name a symbol by its phone
// name ("heart.fill", "chevron.backward") and a colour; one table maps each name to a Breeze icon,
// and a name the table lacks draws a fallback icon. Symbols are monochrome, so every one is drawn
// as a silhouette in the colour asked for. GUI thread only.
namespace Symbols {

// Marks a symbol name written in the sources, so the table test finds every one of them.
constexpr const char *name(const char *symbolName)
{
    return symbolName;
}

// Where the theme lives: the system's icon folders with Breeze's dark variant. Idempotent.
void installIconTheme();

// Every symbol name of the table.
QStringList symbolNames();
// The Breeze icon drawn for `symbol` in a layout direction; empty for a name the table lacks.
QString themeIconName(const QString &symbol, Qt::LayoutDirection direction = Qt::LeftToRight);
// The SVG file drawn for a Breeze icon name; empty when the theme has none.
QString themeIconFile(const QString &breezeName);
// The Breeze icon drawn for names the table lacks.
QString fallbackThemeIconName();

// `symbol` in `color`, `size` logical pixels square, for the application's layout direction.
QPixmap pixmap(const QString &symbol, const QColor &color, int size, qreal devicePixelRatio = 1.0);
// An icon that draws `symbol` in `color` at any size; disabled controls draw it at reduced opacity.
QIcon icon(const QString &symbol, const QColor &color);

} // namespace Symbols
