#pragma once

#include "Core/MediaKind.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;
class QLineEdit;

// The interface's colours, text styles and the look of the whole program. Screens take every
// colour and font from here, so one change reaches all of them.
namespace Theme {

// sRGB, opacity 1.
QColor background(); // (0.035, 0.052, 0.08): every screen, list, information page, the tab bar, the shelf
QColor surface(); // (0.07, 0.095, 0.135): cards, channel tiles, the paste control
QColor mint(); // (0.53, 0.94, 0.76): the tint and the accents of symbols, badges and marks
QColor destructive(); // #da4453, the desktop's red for buttons that delete

// Text colours of the dark appearance.
QColor primaryText();
QColor secondaryText();
// Search and filter fields: a capsule lighter than every background it stands on, with a
// placeholder that reads on it.
QColor fieldFill(); // (0.15, 0.16, 0.19)
QColor fieldPlaceholder(); // (0.58, 0.59, 0.63)
// Gives a text field drawn on such a capsule no fill of its own, and the text and placeholder
// colours that read on it.
void useFieldColours(QLineEdit *field);

// The text styles the screens name, at the sizes of the default text size.
enum class TextStyle {
    LargeTitle,
    Title,
    Title2,
    Title3,
    Headline,
    Body,
    Callout,
    Subheadline,
    Footnote,
    Caption,
    Caption2,
};

int pixelSize(TextStyle style);
// The style's font; `weight` replaces the style's own (Headline is semibold by itself).
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// A system font of an exact size, for the few places that give one.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The same font with digits of one width, for counters and clocks that must not jitter: the font
// itself when its digits (Latin, Arabic-Indic and Bengali alike) already share one width, as most
// do, else the same text in a common family whose digits do. Letters keep their own widths.
QFont monospacedDigits(QFont font);
// A font whose every character has one width, for texts laid out in columns (licences, notices):
// the first of the common fixed-width families that this machine really draws fixed-width.
QFont fixedPitchFont(int pixelSize);
// Where to put the baseline of text in `font` that stands beside a symbol centred at `middle`: the
// weight of the glyphs `texts` draws is centred on the symbol. Centring the line itself would set
// scripts whose fonts keep much room below the line (Devanagari, Bengali) higher than the symbol.
// `texts` holds every title of a row, so the whole row keeps one line.
qreal baselineBesideSymbol(const QFont &font, const QString &texts, qreal middle);
// The fixed-width font of notices and licence texts, at the caption's size in proportion to the
// application's font, so the text follows the size the user gives the program.
QFont noticeFont();

// The family the desktop's font configuration gives the interface's text in `language`. Asked
// for that language, not for the one of the environment the program started in, so a start in a
// language and a switch to it draw the same fonts.
QString interfaceFamily(const QLocale &language);
// Makes `language`'s family the application's; every font from here follows it.
void useFontOf(const QLocale &language);

// Dark palette with the mint tint in Highlight, filled in all three colour groups.
QPalette palette();
// Palette, default font, symbol theme and the desktop's button keys for the whole program; the
// program and screen tests call it once.
void apply(QApplication &application);

} // namespace Theme

// What each kind shows on screen. Titles and taglines are Italian keys translated on every call,
// so they follow the language of the moment; the icon is a symbol name and never translated.
namespace MediaKinds {

QString title(MediaKind kind);
QString icon(MediaKind kind);
QString subtitle(MediaKind kind);

} // namespace MediaKinds
