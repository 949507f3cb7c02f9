#include "Look/Theme.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"

#include <QApplication>
#include <QFontDatabase>

namespace Theme {

QColor background()
{
    return QColor::fromRgbF(0.035f, 0.052f, 0.08f);
}

QColor surface()
{
    return QColor::fromRgbF(0.07f, 0.095f, 0.135f);
}

QColor mint()
{
    return QColor::fromRgbF(0.53f, 0.94f, 0.76f);
}

QColor primaryText()
{
    return QColor(255, 255, 255);
}

QColor secondaryText()
{
    // The platform's secondary label on a dark background: a light grey at 60 % opacity.
    return QColor(235, 235, 245, 153);
}

int pixelSize(TextStyle style)
{
    // The phone's sizes, a step smaller: a desktop is read from further back than a phone but
    // the same texts must fit windows that are often narrower than a tablet.
    switch (style) {
    case TextStyle::LargeTitle:
        return 30;
    case TextStyle::Title:
        return 25;
    case TextStyle::Title2:
        return 20;
    case TextStyle::Title3:
        return 18;
    case TextStyle::Headline:
    case TextStyle::Body:
        return 15;
    case TextStyle::Callout:
        return 14;
    case TextStyle::Subheadline:
        return 13;
    case TextStyle::Footnote:
        return 12;
    case TextStyle::Caption:
        return 11;
    case TextStyle::Caption2:
        return 10;
    }
    return 15;
}

QFont font(TextStyle style, std::optional<QFont::Weight> weight)
{
    const QFont::Weight own = style == TextStyle::Headline ? QFont::DemiBold : QFont::Normal;
    return systemFont(pixelSize(style), weight.value_or(own));
}

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont monospacedDigits(QFont font)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({fixed.family()});
    return font;
}

QPalette palette()
{
    QPalette palette;
    const QColor text = primaryText();
    const QColor disabledText(255, 255, 255, 90);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, background());
        palette.setColor(group, QPalette::Base, background());
        palette.setColor(group, QPalette::AlternateBase, surface());
        palette.setColor(group, QPalette::Button, surface());
        palette.setColor(group, QPalette::ToolTipBase, surface());
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::Text, disabled ? disabledText : text);
        palette.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::BrightText, mint());
        palette.setColor(group, QPalette::PlaceholderText, secondaryText());
        palette.setColor(group, QPalette::Highlight, disabled ? surface() : mint());
        palette.setColor(group, QPalette::HighlightedText, background());
        palette.setColor(group, QPalette::Link, mint());
        palette.setColor(group, QPalette::LinkVisited, mint());
        palette.setColor(group, QPalette::Light, surface().lighter(160));
        palette.setColor(group, QPalette::Midlight, surface().lighter(130));
        palette.setColor(group, QPalette::Mid, surface().lighter(110));
        palette.setColor(group, QPalette::Dark, background().darker(130));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    return palette;
}

void apply(QApplication &application)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    application.setPalette(palette());
    QFont base = QApplication::font();
    base.setPixelSize(pixelSize(TextStyle::Body));
    application.setFont(base);
    Symbols::installIconTheme();
}

} // namespace Theme

namespace MediaKinds {

QString title(MediaKind kind)
{
    switch (kind) {
    case MediaKind::live:
        return L10n::tr(QStringLiteral("TV"));
    case MediaKind::movie:
        return L10n::tr(QStringLiteral("Film"));
    case MediaKind::series:
        return L10n::tr(QStringLiteral("Serie"));
    }
    return {};
}

QString icon(MediaKind kind)
{
    switch (kind) {
    case MediaKind::live:
        return Symbols::name("tv");
    case MediaKind::movie:
        return Symbols::name("film");
    case MediaKind::series:
        return Symbols::name("rectangle.stack");
    }
    return {};
}

QString subtitle(MediaKind kind)
{
    switch (kind) {
    case MediaKind::live:
        return L10n::tr(QStringLiteral("Il mondo, in diretta."));
    case MediaKind::movie:
        return L10n::tr(QStringLiteral("Il tuo prossimo film è qui."));
    case MediaKind::series:
        return L10n::tr(QStringLiteral("Una storia dopo l’altra."));
    }
    return {};
}

} // namespace MediaKinds
