// The player's times are numbers like any other on screen: written in the digits of the interface
// language, as its counts and dates are.
#include "Screens/Player/PlayerScreen.h"

#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"

#include <gtest/gtest.h>

namespace {

class PlayerTimeLabelTest : public ::testing::Test
{
protected:
    void TearDown() override { AppLanguage::shared().setSelection(QStringLiteral("it")); }
};

} // namespace

TEST_F(PlayerTimeLabelTest, TimesAreWrittenInTheDigitsOfTheInterfaceLanguage)
{
    const struct
    {
        const char *code;
        const char *film;
        const char *clip;
    } cases[] = {
        {"it", "1:15:00", "0:05"}, {"de", "1:15:00", "0:05"}, {"hi", "1:15:00", "0:05"},
        {"ar", "١:١٥:٠٠", "٠:٠٥"}, {"bn", "১:১৫:০০", "০:০৫"}, {"ur", "1:15:00", "0:05"},
    };
    for (const auto &c : cases) {
        AppLanguage::shared().setSelection(QString::fromLatin1(c.code));
        EXPECT_EQ(PlayerScreen::timeLabel(4500).toStdString(), c.film) << c.code;
        EXPECT_EQ(PlayerScreen::timeLabel(5.7).toStdString(), c.clip) << c.code;
        // The same digits as the language's counts beside them.
        EXPECT_EQ(PlayerScreen::timeLabel(5).back(), L10n::number(5).back()) << c.code;
    }
}
