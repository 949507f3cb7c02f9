// The warnings over the window: their text laid out at a readable width rather than in a tall narrow
// column, wide enough for the title the window frame draws, and a destructive button that looks it.
#include "Look/WindowModalWarning.h"
#include "Look/Theme.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("Sostituire la playlist attuale?");
const QString kParagraph =
    QStringLiteral("La riproduzione verrà interrotta e il catalogo, l’indirizzo salvato e i preferiti saranno rimossi. "
                   "Potrai importare una nuova playlist in seguito.");

class WindowModalWarningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Theme::apply(*qApp);
        window.resize(1100, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // How many lines the box's informative text takes as laid out.
    static int lineCount(const QMessageBox *box)
    {
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        if (!label)
            return 0;
        const QRect laidOut = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                                                                Qt::TextWordWrap, label->text());
        return qRound(qreal(laidOut.height()) / label->fontMetrics().lineSpacing());
    }

    QWidget window;
};

} // namespace

TEST_F(WindowModalWarningTest, TheBoxGrowsWithItsTextUpToAReadableWidth)
{
    const struct
    {
        const char *name;
        QString text;
        int maximumLines;
    } cases[] = {
        {"a few words", QStringLiteral("Il file non è leggibile."), 1},
        {"a paragraph", kParagraph, 4},
        {"a long paragraph", kParagraph + u' ' + kParagraph + u' ' + kParagraph, 9},
    };
    int previousWidth = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox *box = windowModalWarning("warning", &window);
        box->setWindowTitle(kTitle);
        box->setText(kTitle);
        box->setInformativeText(c.text);
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QCoreApplication::processEvents();

        EXPECT_LE(lineCount(box), c.maximumLines);
        EXPECT_GE(box->width(), previousWidth);
        // Never wider than a readable measure of the text's own size, with the icon and margins.
        EXPECT_LE(box->width(), 32 * QFontInfo(box->font()).pixelSize() + 200);
        // The frame's title fits beside the frame's own buttons.
        QFont bold = box->font();
        bold.setBold(true);
        EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(kTitle) + 150);
        previousWidth = box->width();
        box->close();
    }
}

TEST_F(WindowModalWarningTest, TextSetAfterTheBoxOpensIsLaidOutAsWide)
{
    // An alert opens first and is told its message afterwards, and again when the message changes.
    QMessageBox *box = windowModalWarning("errorAlert", &window);
    box->setWindowTitle(QStringLiteral("Attenzione"));
    box->setText(QStringLiteral("Attenzione"));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    box->setInformativeText(kParagraph);
    EXPECT_TRUE(testsupport::waitUntil([&] { return lineCount(box) <= 4; }, 2000)) << lineCount(box);
    box->setInformativeText(kParagraph + u' ' + kParagraph);
    EXPECT_TRUE(testsupport::waitUntil([&] { return lineCount(box) <= 6; }, 2000)) << lineCount(box);
    box->close();
}

TEST_F(WindowModalWarningTest, ADestructiveButtonIsDrawnInTheDesktopsDestructiveColour)
{
    QMessageBox *box = windowModalWarning("removalConfirmation", &window);
    box->setText(QStringLiteral("Rimuovere la playlist?"));
    QPushButton *remove = box->addButton(QStringLiteral("Rimuovi playlist"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Annulla"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QCoreApplication::processEvents();

    // The button's face, below its text: a red one for the removal, the usual one for Cancel.
    const auto face = [](QPushButton *button) {
        const QImage drawn = button->grab().toImage();
        return QColor(drawn.pixel(button->width() / 2, button->height() - 6));
    };
    const QColor removal = face(remove);
    EXPECT_GT(removal.red(), removal.green() + 80) << removal.name().toStdString();
    const QColor plain = face(cancel);
    EXPECT_LT(plain.red(), plain.green() + 30) << plain.name().toStdString();
    box->close();
}
