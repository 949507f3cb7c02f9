#include "Look/Theme.h"

#include "Localization/L10n.h"
#include "Look/ReturnPressesButtons.h"
#include "Look/Symbols.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <fontconfig/fontconfig.h>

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

QColor destructive()
{
    // Breeze's "negative" colour, which KDE gives its destructive buttons.
    return QColor(0xda, 0x44, 0x53);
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

QColor fieldFill()
{
    return QColor::fromRgbF(0.15f, 0.16f, 0.19f);
}

QColor fieldPlaceholder()
{
    return QColor::fromRgbF(0.58f, 0.59f, 0.63f);
}

void useFieldColours(QLineEdit *field)
{
    QPalette colours = field->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::transparent);
        colours.setColor(group, QPalette::PlaceholderText, fieldPlaceholder());
        colours.setColor(group, QPalette::Text, primaryText());
    }
    field->setPalette(colours);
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
    // The family is left unset, so a widget keeps following the application's when the interface
    // language changes it.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

namespace {

// The zero of each digit system the app's languages write numbers in.
constexpr char16_t kDigitZeros[] = {u'0', u'\u0660', u'\u09E6'};

bool drawsTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    for (const char16_t zero : kDigitZeros) {
        const qreal width = metrics.horizontalAdvance(QChar(zero));
        for (char16_t digit = 1; digit < 10; ++digit) {
            if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(char16_t(zero + digit))), width))
                return false;
        }
    }
    return true;
}

bool drawsFixedWidth(const QFont &font)
{
    // Some families claim a fixed pitch they do not keep; the widths themselves decide.
    const QFontMetricsF metrics(font);
    return QFontInfo(font).fixedPitch() &&
        qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('M')));
}

const QStringList &fixedPitchCandidates()
{
    static const QStringList families{QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                                      QStringLiteral("DejaVu Sans Mono"),
                                      QStringLiteral("Noto Sans Mono"),
                                      QStringLiteral("Noto Mono"),
                                      QStringLiteral("Liberation Mono"),
                                      QStringLiteral("Nimbus Mono PS"),
                                      QStringLiteral("FreeMono"),
                                      QStringLiteral("monospace")};
    return families;
}

} // namespace

QFont monospacedDigits(QFont font)
{
    if (drawsTabularDigits(font))
        return font;
    for (const QString &family : {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Liberation Sans"), QStringLiteral("FreeSans")}) {
        QFont candidate = font;
        candidate.setFamilies({family});
        if (drawsTabularDigits(candidate))
            return candidate;
    }
    return font;
}

QFont fixedPitchFont(int pixelSize)
{
    // The family is the machine's, so it is looked for once.
    static const QString family = [] {
        for (const QString &candidate : fixedPitchCandidates()) {
            QFont font(candidate);
            font.setStyleHint(QFont::TypeWriter);
            font.setPixelSize(Theme::pixelSize(TextStyle::Caption));
            if (drawsFixedWidth(font))
                return candidate;
        }
        return fixedPitchCandidates().constFirst();
    }();
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

qreal baselineBesideSymbol(const QFont &font, const QString &texts, qreal middle)
{
    // The height of the weight of the drawn glyphs above their line, for one font and row of
    // titles; worked out once, since every repaint of a tab asks for it.
    static QHash<QString, qreal> weights;
    const QString key = font.key() + u'|' + texts;
    auto found = weights.constFind(key);
    if (found == weights.cend()) {
        QPainterPath ink;
        ink.addText(0, 0, font, texts);
        qreal weight = (QFontMetricsF(font).ascent() - QFontMetricsF(font).descent()) / 2;
        const QRect box = ink.boundingRect().toAlignedRect();
        if (!box.isEmpty()) {
            QImage drawn(box.size(), QImage::Format_Alpha8);
            drawn.fill(0);
            {
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(-box.topLeft());
                painter.fillPath(ink, Qt::black);
            }
            qreal rows = 0;
            qreal total = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                const uchar *line = drawn.constScanLine(y);
                qint64 coverage = 0;
                for (int x = 0; x < drawn.width(); ++x)
                    coverage += line[x];
                rows += (y + 0.5) * coverage;
                total += coverage;
            }
            if (total > 0)
                weight = -(box.top() + rows / total);
        }
        found = weights.insert(key, weight);
    }
    return middle + *found;
}

QFont noticeFont()
{
    const int application = QFontInfo(QApplication::font()).pixelSize();
    return fixedPitchFont(
        qMax(1, qRound(qreal(pixelSize(TextStyle::Caption)) * application / pixelSize(TextStyle::Body))));
}

QString interfaceFamily(const QLocale &language)
{
    // fontconfig's language tags: the language alone, but Chinese with its region, whose characters
    // are drawn differently in each.
    QString tag = QLocale::languageToCode(language.language(), QLocale::ISO639Part1);
    if (language.language() == QLocale::Chinese)
        tag += u'-' + QLocale::territoryToCode(language.territory()).toLower();
    // The desktop's own font, or the generic family where it names none; fontconfig picks the
    // family it prefers for the language among those it stands for.
    const QByteArray family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toUtf8();
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.constData()));
    FcLangSet *languages = FcLangSetCreate();
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8 *>(tag.toLatin1().constData()));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    FcLangSetDestroy(languages);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    QString chosen;
    FcChar8 *name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        chosen = QString::fromUtf8(reinterpret_cast<const char *>(name));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return chosen;
}

void useFontOf(const QLocale &language)
{
    // Qt's own choice follows the language of the environment the program started in: started in
    // Arabic, it drew every text in Arabic's family; switched to Arabic, in the family of the start.
    const QString family = interfaceFamily(language);
    if (family.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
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
    ReturnPressesButtons::install(application);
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
