// The shared look: the three colours, what each kind shows, translated at every read, and the fonts
// of counters and of texts in columns.
#include "Look/Theme.h"
#include "Localization/AppLanguage.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Tests switch the shared language singleton, so TearDown puts Italian back to keep a test that
// ends in English from changing what the next test reads.
class ThemeTest : public ::testing::Test
{
protected:
    void TearDown() override { AppLanguage::shared().setSelection(QStringLiteral("it")); }
};

} // namespace

TEST_F(ThemeTest, ColoursAreTheInterfaceComponents)
{
    // Each case pairs a theme colour with its expected red, green and blue fractions.
    const struct
    {
        QColor colour;
        float red, green, blue;
    } cases[] = {
        {Theme::background(), 0.035f, 0.052f, 0.08f},
        {Theme::surface(), 0.07f, 0.095f, 0.135f},
        {Theme::mint(), 0.53f, 0.94f, 0.76f},
    };
    // Each component may be off by at most 0.002 from its expected fraction, for example 0.035
    // accepts 0.033 to 0.037, but alpha must be exactly 1, so every colour is opaque.
    for (const auto &c : cases) {
        EXPECT_NEAR(c.colour.redF(), c.red, 0.002);
        EXPECT_NEAR(c.colour.greenF(), c.green, 0.002);
        EXPECT_NEAR(c.colour.blueF(), c.blue, 0.002);
        EXPECT_EQ(c.colour.alphaF(), 1.0f);
    }
    // The application palette's Highlight role is expected to use the mint colour.
    EXPECT_EQ(Theme::palette().color(QPalette::Highlight), Theme::mint());
}

TEST_F(ThemeTest, EachKindHasItsTitleIconAndTaglineInTheLanguageOfTheMoment)
{
    // Italian is selected explicitly so the first loop does not rely on the language some earlier
    // code left set.
    AppLanguage::shared().setSelection(QStringLiteral("it"));
    const struct
    {
        MediaKind kind;
        const char *title, *icon, *subtitle, *englishTitle;
    } cases[] = {
        {MediaKind::live, "TV", "tv", "Il mondo, in diretta.", "Live TV"},
        {MediaKind::movie, "Film", "film", "Il tuo prossimo film è qui.", "Movies"},
        {MediaKind::series, "Serie", "rectangle.stack", "Una storia dopo l’altra.", "Series"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MediaKinds::title(c.kind), QString::fromUtf8(c.title));
        EXPECT_EQ(MediaKinds::icon(c.kind), QString::fromUtf8(c.icon));
        EXPECT_EQ(MediaKinds::subtitle(c.kind), QString::fromUtf8(c.subtitle));
    }
    // The MediaKinds texts are read again after the switch, so they must be translated at each
    // call rather than cached; the icon names must not change with the language.
    AppLanguage::shared().setSelection(QStringLiteral("en"));
    for (const auto &c : cases) {
        EXPECT_EQ(MediaKinds::title(c.kind), QString::fromUtf8(c.englishTitle));
        EXPECT_EQ(MediaKinds::icon(c.kind), QString::fromUtf8(c.icon));
    }
}

namespace {

// Widths of every digit of each system the app writes numbers in.
QList<qreal> digitWidths(const QFont &font, char16_t zero)
{
    const QFontMetricsF metrics(font);
    QList<qreal> widths;
    // Adds each offset 0 to 9 to the zero's code point: with U+0660 the digits are U+0660 to
    // U+0669.
    for (char16_t digit = 0; digit < 10; ++digit)
        widths << metrics.horizontalAdvance(QChar(char16_t(zero + digit)));
    return widths;
}

} // namespace

TEST_F(ThemeTest, CountersKeepTheirDigitsOfOneWidthAndTheirLettersProportional)
{
    for (const Theme::TextStyle style : {Theme::TextStyle::Caption, Theme::TextStyle::Subheadline}) {
        const QFont counter = Theme::monospacedDigits(Theme::font(style));
        // ASCII, Arabic-Indic and Bengali digits, each system starting at its own zero.
        for (const char16_t zero : {u'0', u'\u0660', u'\u09E6'}) {
            const QList<qreal> widths = digitWidths(counter, zero);
            // Counting the widths equal to the first one and requiring 10 means every digit has
            // exactly the same advance, with no tolerance.
            EXPECT_EQ(std::count(widths.cbegin(), widths.cend(), widths.first()), 10)
                << "digits from U+" << std::hex << int(zero);
        }
        // "Pagina 1 di 14" stays in the text's own letters: only the digits are of one width.
        const QFontMetricsF metrics(counter);
        // An 'i' narrower than a 'W' shows that letters keep proportional widths in the counter
        // font.
        EXPECT_LT(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
        EXPECT_FALSE(QFontInfo(counter).fixedPitch()) << QFontInfo(counter).family().toStdString();
    }
}

TEST_F(ThemeTest, TheFixedPitchFontReallyDrawsEveryCharacterOneWidth)
{
    // Whatever families the machine has (the URW fonts among them), the one chosen keeps columns.
    for (const int pixels : {11, 15, 22}) {
        const QFont font = Theme::fixedPitchFont(pixels);
        const QFontMetricsF metrics(font);
        EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
        // Four narrow and four wide letters must have exactly the same advance, which a font that
        // only claims to be fixed pitch could fail.
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("MMMM")))
            << QFontInfo(font).family().toStdString();
        // The requested pixel size must be honoured exactly at each of the three sizes.
        EXPECT_EQ(QFontInfo(font).pixelSize(), pixels);
    }
}
