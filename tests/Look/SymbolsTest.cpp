// The symbol layer: every phone symbol the sources name has a Breeze icon behind it, and symbols are
// drawn as silhouettes in the colour asked for.
#include "Look/Symbols.h"
#include "support/TestHelpers.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Symbol names written as literals in the sources, with a file that uses each.
QMap<QString, QString> symbolsUsedBySources()
{
    static const QRegularExpression call(
        QStringLiteral(R"re(Symbols::(?:name|icon|pixmap)\(\s*(?:QStringLiteral\(\s*)?"([^"\\]*)")re"));
    QMap<QString, QString> names;
    for (const auto &[fileName, text] : testsupport::programSources()) {
        for (const auto &match : call.globalMatch(text))
            names.insert(match.captured(1), fileName);
    }
    return names;
}

class SymbolsTest : public ::testing::Test
{
protected:
    void SetUp() override { Symbols::installIconTheme(); }
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

} // namespace

TEST_F(SymbolsTest, EveryNameTheSourcesUseIsInTheTable)
{
    const QStringList table = Symbols::symbolNames();
    const QMap<QString, QString> used = symbolsUsedBySources();
    ASSERT_FALSE(used.isEmpty());
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        EXPECT_TRUE(table.contains(it.key())) << it.key().toStdString() << " used in " << it.value().toStdString();
}

TEST_F(SymbolsTest, EveryEntryResolvesToAnInstalledBreezeIcon)
{
    for (const QString &symbol : Symbols::symbolNames()) {
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            const QString breeze = Symbols::themeIconName(symbol, direction);
            EXPECT_FALSE(Symbols::themeIconFile(breeze).isEmpty())
                << symbol.toStdString() << " -> " << breeze.toStdString();
        }
    }
    EXPECT_FALSE(Symbols::themeIconFile(Symbols::fallbackThemeIconName()).isEmpty());
}

TEST_F(SymbolsTest, SymbolsAreSilhouettesInTheColourAskedFor)
{
    const QColor mint = QColor::fromRgbF(0.53f, 0.94f, 0.76f);
    const QImage heart = Symbols::pixmap(QStringLiteral("heart"), mint, 44).toImage();
    const QImage filled = Symbols::pixmap(QStringLiteral("heart.fill"), mint, 44).toImage();
    ASSERT_EQ(heart.size(), QSize(44, 44));

    // The outline's inside is empty; the filled variant covers it.
    const QPoint inside(22, 20);
    EXPECT_EQ(qAlpha(heart.pixel(inside)), 0);
    EXPECT_EQ(qAlpha(filled.pixel(inside)), 255);
    EXPECT_EQ(QColor(filled.pixel(inside)).rgb(), mint.rgb());
    // Outside the heart stays clear in both.
    EXPECT_EQ(qAlpha(filled.pixel(0, 43)), 0);

    int opaque = 0;
    for (int y = 0; y < heart.height(); ++y) {
        for (int x = 0; x < heart.width(); ++x) {
            const QRgb pixel = heart.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ++opaque;
                EXPECT_EQ(QColor(pixel).rgb(), mint.rgb());
            }
        }
    }
    EXPECT_GT(opaque, 0);
}

TEST_F(SymbolsTest, DirectionalSymbolsFollowTheLayoutAndUnknownNamesDrawTheFallback)
{
    EXPECT_EQ(Symbols::themeIconName(QStringLiteral("chevron.backward"), Qt::LeftToRight),
              QStringLiteral("go-previous-symbolic"));
    EXPECT_EQ(Symbols::themeIconName(QStringLiteral("chevron.backward"), Qt::RightToLeft),
              QStringLiteral("go-previous-rtl-symbolic"));

    const QImage ltr = Symbols::pixmap(QStringLiteral("chevron.backward"), Qt::white, 32).toImage();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage rtl = Symbols::pixmap(QStringLiteral("chevron.backward"), Qt::white, 32).toImage();
    EXPECT_NE(rtl, ltr);

    EXPECT_TRUE(Symbols::themeIconName(QStringLiteral("no.such.symbol")).isEmpty());
    const QImage fallback = Symbols::pixmap(QStringLiteral("no.such.symbol"), Qt::white, 32).toImage();
    bool drawn = false;
    for (int y = 0; y < fallback.height() && !drawn; ++y) {
        for (int x = 0; x < fallback.width() && !drawn; ++x)
            drawn = qAlpha(fallback.pixel(x, y)) > 0;
    }
    EXPECT_TRUE(drawn);
}

TEST_F(SymbolsTest, IconsDrawDisabledStatesFainter)
{
    const QIcon icon = Symbols::icon(QStringLiteral("heart.fill"), Qt::white);
    const QImage normal = icon.pixmap(QSize(32, 32), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
    const QPoint inside(16, 14);
    EXPECT_EQ(qAlpha(normal.pixel(inside)), 255);
    EXPECT_GT(qAlpha(disabled.pixel(inside)), 0);
    EXPECT_LT(qAlpha(disabled.pixel(inside)), 255);
}

TEST_F(SymbolsTest, TheCircleSymbolsAreFilledDiscsWithTheirSignCutOutAndTheArrowPointsUpAndAway)
{
    // A play sign or a cross in the middle, cut out of a filled disc: the middle lets the row's
    // background through, the ring around it is the colour asked for.
    for (const char *symbol : {"play.circle.fill", "xmark.circle.fill"}) {
        SCOPED_TRACE(symbol);
        const QImage image = Symbols::pixmap(QString::fromLatin1(symbol), Qt::white, 48).toImage();
        EXPECT_EQ(qAlpha(image.pixel(25, 24)), 0) << "the sign is cut out";
        EXPECT_EQ(qAlpha(image.pixel(24, 8)), 255) << "the disc above the sign is filled";
        EXPECT_EQ(qAlpha(image.pixel(24, 40)), 255) << "the disc below the sign is filled";
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "outside the disc stays clear";
    }

    // An arrow from the lower leading corner to the upper trailing one, with nothing at the other two.
    const QImage arrow = Symbols::pixmap(QStringLiteral("arrow.up.right"), Qt::white, 48).toImage();
    const auto inked = [&](int x0, int y0) {
        for (int y = y0; y < y0 + 12; ++y) {
            for (int x = x0; x < x0 + 12; ++x) {
                if (qAlpha(arrow.pixel(x, y)) > 128)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inked(36, 0));
    EXPECT_TRUE(inked(18, 18));
    EXPECT_FALSE(inked(0, 0));
    EXPECT_FALSE(inked(36, 36));
}

TEST_F(SymbolsTest, EverySymbolDrawsAPictureOfItsOwn)
{
    // Two controls side by side (the audio output and the mute button) once drew one loudspeaker:
    // a symbol that looks like another tells the user nothing about what it does.
    const QStringList names = Symbols::symbolNames();
    QList<QImage> pictures;
    for (const QString &symbol : names)
        pictures << Symbols::pixmap(symbol, Qt::white, 32).toImage();
    for (qsizetype a = 0; a < names.size(); ++a) {
        for (qsizetype b = a + 1; b < names.size(); ++b)
            EXPECT_NE(pictures.at(a), pictures.at(b))
                << names.at(a).toStdString() << " and " << names.at(b).toStdString();
    }
}
