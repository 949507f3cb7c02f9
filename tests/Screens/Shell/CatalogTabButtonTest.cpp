// The tabs as they are drawn: only the tab on show wears the tint, the keyboard's focus is a light
// ring that never looks like it, and in every script the titles sit level with their symbols.
#include "Screens/Shell/CatalogTabButton.h"

#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/Theme.h"
#include "Screens/Shell/CatalogTabs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each of the red, green and blue channels must lie within the tolerance; alpha is never compared.
// For example, (100,100,100) against (120,80,100) passes with a tolerance of 24, because no
// channel differs by more than 20.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
        qAbs(a.blue() - b.blue()) <= tolerance;
}

class CatalogTabButtonTest : public ::testing::Test
{
protected:
    // The theme is applied once, before any tab is built, so Theme::mint() is the same tint that
    // the tabs paint.
    static void SetUpTestSuite() { Theme::apply(*qApp); }

    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_library = std::make_unique<LibraryModel>(m_data.path());
    }

    void TearDown() override
    {
        // The tabs are dropped first, then the language goes back to Italian, so the next test
        // starts from one known language whichever one the script loop left behind.
        m_tabs.reset();
        setLanguage("it");
    }

    static void setLanguage(const char *code)
    {
        AppLanguage::shared().setSelection(QString::fromLatin1(code));
        InterfaceLanguage::apply(AppLanguage::shared());
    }

    CatalogTabs &showTabs()
    {
        // Each call builds a new CatalogTabs, and the assignment destroys the old one. The script
        // loop relies on this so that every language is measured on tabs laid out in that
        // language.
        m_tabs = std::make_unique<CatalogTabs>(*m_library);
        m_tabs->resize(900, 500);
        m_tabs->show();
        m_tabs->activateWindow();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function
        // that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_tabs.get()));
        return *m_tabs;
    }

    // The tab as drawn on its bar.
    QImage drawn(CatalogTabs::Tab tab) const
    {
        QWidget *button = m_tabs->tabButton(tab);
        // The parent bar is grabbed and then cropped to the button's geometry, which is in the
        // bar's coordinates, so the button is seen over the bar's own background. RGB32 drops
        // alpha, so each pixel compares as an opaque colour.
        const QImage bar = button->parentWidget()->grab().toImage();
        return bar.copy(button->geometry()).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir m_data;
    std::unique_ptr<LibraryModel> m_library;
    std::unique_ptr<CatalogTabs> m_tabs;
};

// Pixels of the tint, and light pixels along the tab's edge.
struct Marks
{
    int tinted = 0;
    int ring = 0;
};

// A pixel can count both as tint and as ring. Tint is anything within 24 of Theme::mint() anywhere
// in the image; ring is only in the outer band.
Marks marksOf(const QImage &image)
{
    Marks marks;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (near(pixel, Theme::mint(), 24))
                ++marks.tinted;
            // The band is 4 pixels deep on every side: in a 100-pixel-wide image, columns 0 to 3
            // and 96 to 99.
            const bool edge = x < 4 || y < 4 || x >= image.width() - 4 || y >= image.height() - 4;
            if (edge && pixel.lightness() > 170)
                ++marks.ring;
        }
    }
    return marks;
}

// Where the ink between two columns has its weight, from top to bottom: a few long strokes above
// or below move it less than they move the ink's outer edges.
qreal inkMiddle(const QImage &image, int fromX, int toX)
{
    // The top-left pixel is taken as the background, so the corner must be clear of ink.
    const QColor background = image.pixelColor(0, 0);
    qreal weighted = 0;
    qreal total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = qMax(0, fromX); x < qMin(image.width(), toX); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The weight is the largest single-channel distance from the background, 0 to 255, so
            // faint anti-aliased edges weigh little.
            const int difference =
                qMax(qAbs(pixel.red() - background.red()),
                     qMax(qAbs(pixel.green() - background.green()), qAbs(pixel.blue() - background.blue())));
            // This gives the weighted mean row. Equal ink in rows 10 and 20 yields (10·w + 20·w) /
            // 2w = 15.
            weighted += qreal(y) * difference;
            total += difference;
        }
    }
    // -1 means the columns held no ink at all; callers assert the title's value is not negative.
    return total > 0 ? weighted / total : -1;
}

} // namespace

TEST_F(CatalogTabButtonTest, OnlyTheTabOnShowWearsTheTintAndTheFocusRingLooksLikeNoTab)
{
    setLanguage("it");
    CatalogTabs &tabs = showTabs();
    tabs.selectTab(CatalogTabs::Tab::Catalog);
    // Focus arrives as it would from the Tab key, which is how the keyboard reaches a tab.
    tabs.tabButton(CatalogTabs::Tab::Favorites)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabs.tabButton(CatalogTabs::Tab::Favorites)->hasFocus());

    const Marks selected = marksOf(drawn(CatalogTabs::Tab::Catalog));
    const Marks focused = marksOf(drawn(CatalogTabs::Tab::Favorites));
    const Marks plain = marksOf(drawn(CatalogTabs::Tab::Search));
    EXPECT_GT(selected.tinted, 20);
    EXPECT_EQ(selected.ring, 0);
    EXPECT_EQ(focused.tinted, 0) << "a focused tab must not look chosen";
    EXPECT_GT(focused.ring, 40);
    EXPECT_EQ(plain.tinted, 0);
    EXPECT_EQ(plain.ring, 0);
}

TEST_F(CatalogTabButtonTest, TitlesSitLevelWithTheirSymbolsInEveryScript)
{
    for (const QString &code : L10n::supportedLanguages()) {
        SCOPED_TRACE(code.toStdString());
        setLanguage(code.toLatin1().constData());
        CatalogTabs &tabs = showTabs();
        // Settings is the tab on show, so none of the three measured tabs has the tint behind its
        // ink.
        tabs.selectTab(CatalogTabs::Tab::Settings);
        const bool rightToLeft = L10n::isRightToLeft(code);
        for (const auto tab : {CatalogTabs::Tab::Catalog, CatalogTabs::Tab::Search, CatalogTabs::Tab::Favorites}) {
            const QImage image = drawn(tab);
            // The symbol is the first ink on the leading side, the title the rest.
            const QColor background = image.pixelColor(0, 0);
            int leading = -1;
            // Columns are scanned from the leading edge, the left in left-to-right scripts and the
            // right in right-to-left ones. The first column holding a pixel more than 40 away from
            // the background marks the symbol's leading edge.
            for (int i = 0; i < image.width() && leading < 0; ++i) {
                const int x = rightToLeft ? image.width() - 1 - i : i;
                for (int y = 0; y < image.height(); ++y) {
                    if (!near(image.pixelColor(x, y), background, 40)) {
                        leading = x;
                        break;
                    }
                }
            }
            ASSERT_GE(leading, 0);
            // The symbol is taken as kSymbolSize columns from the leading edge, and the title
            // starts 2 columns past it. With leading = 10 and a size of 20 in a left-to-right
            // script, the symbol spans columns 10 to 29 and the title starts at 32.
            const int symbolSide = CatalogTabButton::kSymbolSize;
            const qreal symbol = rightToLeft ? inkMiddle(image, leading - symbolSide + 1, leading + 1)
                                             : inkMiddle(image, leading, leading + symbolSide);
            const qreal title = rightToLeft ? inkMiddle(image, 0, leading - symbolSide - 2)
                                            : inkMiddle(image, leading + symbolSide + 2, image.width());
            ASSERT_GE(title, 0);

            // The two ink centres may differ by at most 2.5 rows.
            EXPECT_NEAR(title, symbol, 2.5) << tabs.tabButton(tab)->text().toStdString();
        }
    }
}
