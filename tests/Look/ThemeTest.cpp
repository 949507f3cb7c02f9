// The shared look: the three colours and what each kind shows, translated at every read.
#include "Look/Theme.h"
#include "Localization/AppLanguage.h"

#include <gtest/gtest.h>

namespace {

class ThemeTest : public ::testing::Test
{
protected:
    void TearDown() override { AppLanguage::shared().setSelection(QStringLiteral("it")); }
};

} // namespace

TEST_F(ThemeTest, ColoursAreTheInterfaceComponents)
{
    const struct
    {
        QColor colour;
        float red, green, blue;
    } cases[] = {
        {Theme::background(), 0.035f, 0.052f, 0.08f},
        {Theme::surface(), 0.07f, 0.095f, 0.135f},
        {Theme::mint(), 0.53f, 0.94f, 0.76f},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.colour.redF(), c.red, 0.002);
        EXPECT_NEAR(c.colour.greenF(), c.green, 0.002);
        EXPECT_NEAR(c.colour.blueF(), c.blue, 0.002);
        EXPECT_EQ(c.colour.alphaF(), 1.0f);
    }
    EXPECT_EQ(Theme::palette().color(QPalette::Highlight), Theme::mint());
}

TEST_F(ThemeTest, EachKindHasItsTitleIconAndTaglineInTheLanguageOfTheMoment)
{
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
    AppLanguage::shared().setSelection(QStringLiteral("en"));
    for (const auto &c : cases) {
        EXPECT_EQ(MediaKinds::title(c.kind), QString::fromUtf8(c.englishTitle));
        EXPECT_EQ(MediaKinds::icon(c.kind), QString::fromUtf8(c.icon));
    }
}
