// The notices behind the licences page's disclosure: loaded off the GUI thread when opened, a page at
// a time with a pager, and a load overtaken by a collapse never reaches the screen.
#include "Screens/Information/InformationPagesFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QProgressBar>
#include <QScrollBar>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(InformationPagesTest, PagerStopsAtBothEndsAndCountsInTheInterfaceLanguage)
{
    // Three pages of numbered lines; the interface starts in Italian, as the labels below show.
    useTexts(threePagesOfNotices());
    showLicenses();
    ThirdPartyNoticesContent *notices = expandNotices();
    ASSERT_NE(notices, nullptr);
    auto *previous = find<QToolButton>("noticesPreviousPage");
    auto *next = find<QToolButton>("noticesNextPage");
    auto *counter = find<QLabel>("noticesPageCounter");
    auto *text = find<NoticesTextView>("thirdPartyNoticesText");
    ASSERT_TRUE(previous && next && counter && text);
    EXPECT_EQ(previous->accessibleName(), QStringLiteral("Pagina precedente"));
    EXPECT_EQ(next->accessibleName(), QStringLiteral("Pagina successiva"));
    // The pager buttons have a fixed 44 × 44 size.
    EXPECT_EQ(previous->size(), QSize(44, 44));
    EXPECT_EQ(text->accessibleName(), QStringLiteral("Componenti di terze parti"));

    // Each step may press a button, then checks the counter, the first line shown and which
    // buttons are enabled.
    const struct
    {
        QToolButton *press;
        const char *counter;
        const char *firstLine;
        bool previousEnabled, nextEnabled;
    } steps[] = {
        {nullptr, "Pagina 1 di 3", "line 0000", false, true},
        {previous, "Pagina 1 di 3", "line 0000", false, true}, // disabled: nothing happens
        {next, "Pagina 2 di 3", "line 0200", true, true},
        {next, "Pagina 3 di 3", "line 0400", true, false},
        {next, "Pagina 3 di 3", "line 0400", true, false},
        {previous, "Pagina 2 di 3", "line 0200", true, true},
    };
    for (const auto &step : steps) {
        // A click on a disabled button is ignored, so the second step must leave the page as it
        // was.
        if (step.press)
            QTest::mouseClick(step.press, Qt::LeftButton);
        EXPECT_EQ(counter->text(), QString::fromLatin1(step.counter));
        EXPECT_TRUE(text->toPlainText().startsWith(QLatin1String(step.firstLine))) << step.counter;
        EXPECT_EQ(previous->isEnabled(), step.previousEnabled) << step.counter;
        EXPECT_EQ(next->isEnabled(), step.nextEnabled) << step.counter;
    }
    // Each page holds whole lines: 200 of them on page 2.
    EXPECT_EQ(text->text(), notices->pages()->at(1));
    EXPECT_EQ(text->text().count(u'\n'), 200);

    // Arabic writes the numbers with its own digits, right to left.
    chooseLanguage("ar");
    const QString arabic = counter->text();
    // The pager was left on page 2 of 3, so the counter must show the Arabic-Indic digits two and
    // three.
    EXPECT_TRUE(arabic.contains(QStringLiteral("٢")) && arabic.contains(QStringLiteral("٣"))) << arabic.toStdString();
    // No ASCII digit may be left in the Arabic counter.
    EXPECT_FALSE(arabic.contains(QRegularExpression(QStringLiteral("[0-9]")))) << arabic.toStdString();
    EXPECT_NE(previous->accessibleName(), QStringLiteral("Pagina precedente"));
    EXPECT_EQ(notices->layoutDirection(), Qt::RightToLeft);
}

TEST_F(InformationPagesTest, MissingUnreadableOrEmptyNoticesShowOnePage)
{
    const struct
    {
        const char *name;
        std::optional<QByteArray> file;
        const char *shown;
    } cases[] = {
        {"missing", std::nullopt, "Licenza non disponibile."},
        {"not UTF-8", QByteArray("\xff\xfe licence \xc3"), "Licenza non disponibile."},
        {"empty", QByteArray(), ""},
    };
    for (const auto &c : cases) {
        // Each case supplies its own notices file, or none at all.
        useTexts(c.file, QString::fromLatin1(c.name));
        showLicenses();
        ThirdPartyNoticesContent *notices = expandNotices();
        ASSERT_NE(notices, nullptr) << c.name;
        // A missing file and a file that is not UTF-8 both fall back to the same message as a
        // single page. An empty file gives one empty page rather than no pages.
        EXPECT_EQ(notices->pages(), QStringList{QString::fromUtf8(c.shown)}) << c.name;
        EXPECT_EQ(find<NoticesTextView>("thirdPartyNoticesText")->toPlainText(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(find<QLabel>("noticesPageCounter")->text(), QStringLiteral("Pagina 1 di 1")) << c.name;
        EXPECT_FALSE(find<QToolButton>("noticesPreviousPage")->isEnabled()) << c.name;
        EXPECT_FALSE(find<QToolButton>("noticesNextPage")->isEnabled()) << c.name;
    }
}

TEST_F(InformationPagesTest, CollapsingWhileLoadingDropsThatLoadAndExpandingLoadsAgain)
{
    // The first load reads a pipe that stays silent until the test speaks, so it is surely still
    // running when the group collapses and when the second load has finished.
    const QString slow = useTexts(std::nullopt, QStringLiteral("slow"));
    // The FIFO takes the place of the notices file in the "slow" texts, so the loader opens it as
    // if it were the notices.
    const QByteArray pipe = QFile::encodeName(slow + u'/' + QLatin1String(AppInformationTexts::kNoticesName));
    // Opening a FIFO for reading blocks until some writer opens it, so the first load stays stuck
    // in its worker thread.
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    showLicenses();

    // The first click expands the group and starts the load.
    QTest::mouseClick(disclosure(), Qt::LeftButton);
    ThirdPartyNoticesContent *first = m_page->noticesContent();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLoading());
    EXPECT_TRUE(find<QProgressBar>("noticesProgress")->isVisible());
    // While loading, the progress bar stands in for the text view.
    EXPECT_EQ(find<NoticesTextView>("thirdPartyNoticesText")->isVisible(), false);

    // The second click collapses the group. The content object is destroyed, not only hidden, as
    // the two checks below show.
    QTest::mouseClick(disclosure(), Qt::LeftButton);
    EXPECT_FALSE(m_page->isNoticesExpanded());
    EXPECT_EQ(m_page->noticesContent(), nullptr);
    EXPECT_EQ(m_page->findChild<ThirdPartyNoticesContent *>(), nullptr);

    // The second expansion reads ordinary texts that load at once.
    useTexts(QByteArray("second load"), QStringLiteral("fast"));
    ThirdPartyNoticesContent *second = expandNotices();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pages(), QStringList{QStringLiteral("second load")});

    // Now let the first load finish, and give its result every chance to arrive.
    int writer = -1;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // On a FIFO, a non-blocking open for writing fails until a reader has it open. Retrying
        // until it succeeds makes sure the stuck first load is the one receiving the bytes.
        writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }));
    // Ten bytes, the length of "first load". Closing the write end then gives the reader end of
    // file.
    ASSERT_EQ(::write(writer, "first load", 10), 10);
    ::close(writer);
    // Waits up to 5000 ms for every loader thread to finish.
    ASSERT_TRUE(ThirdPartyNoticesContent::loaderPool().waitForDone(5000));
    // The pause lets any result queued to the GUI thread be delivered before the checks.
    QTest::qWait(50);

    // The late result changed neither the content object nor its text.
    EXPECT_EQ(m_page->noticesContent(), second);
    EXPECT_EQ(second->pages(), QStringList{QStringLiteral("second load")});
    EXPECT_EQ(find<NoticesTextView>("thirdPartyNoticesText")->toPlainText(), QStringLiteral("second load"));
}

TEST_F(InformationPagesTest, PagerCannotTurnBeforeThePagesHaveArrived)
{
    // The notices come through a pipe that stays silent until the test speaks: they are surely
    // still loading while the pager is pressed the way assistive technology presses it, which
    // reaches a control whether or not it is on screen.
    const QString slow = useTexts(std::nullopt, QStringLiteral("slow"));
    const QByteArray pipe = QFile::encodeName(slow + u'/' + QLatin1String(AppInformationTexts::kNoticesName));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    showLicenses();
    QTest::mouseClick(disclosure(), Qt::LeftButton);
    ThirdPartyNoticesContent *notices = m_page->noticesContent();
    ASSERT_NE(notices, nullptr);
    // This test only holds if the load has not finished by now.
    ASSERT_TRUE(notices->isLoading());

    for (const char *name : {"noticesPreviousPage", "noticesNextPage"}) {
        auto *button = find<QToolButton>(name);
        ASSERT_NE(button, nullptr) << name;
        // Both pager buttons are disabled while nothing has loaded.
        EXPECT_FALSE(button->isEnabled()) << name;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible && accessible->actionInterface()) << name;
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Even pressed through the accessibility action, neither button moves the page off 0.
        EXPECT_EQ(notices->pageIndex(), 0) << name;
    }

    int writer = -1;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }));
    const QByteArray text = threePagesOfNotices();
    qsizetype written = 0;
    // A non-blocking write to a pipe takes only what fits in its buffer and returns -1 when it is
    // full. The loop writes the rest in turns while the loader drains it, and qMax counts a failed
    // attempt as 0 bytes.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto step = ::write(writer, text.constData() + written, size_t(text.size() - written));
        written += qMax<qsizetype>(step, 0);
        return written == text.size();
    }));
    ::close(writer);
    // The pages exist once the optional holds a value.
    ASSERT_TRUE(testsupport::waitUntil([notices] { return notices->pages().has_value(); }));

    // The arriving load shows page 1, with only "next" enabled.
    EXPECT_EQ(notices->pageIndex(), 0);
    EXPECT_EQ(find<QLabel>("noticesPageCounter")->text(), QStringLiteral("Pagina 1 di 3"));
    EXPECT_TRUE(find<NoticesTextView>("thirdPartyNoticesText")->toPlainText().startsWith(QLatin1String("line 0000")));
    EXPECT_FALSE(find<QToolButton>("noticesPreviousPage")->isEnabled());
    EXPECT_TRUE(find<QToolButton>("noticesNextPage")->isEnabled());
}

TEST_F(InformationPagesTest, ANewPageStartsAtTheTopAndTheSamePageKeepsItsPlace)
{
    useTexts(threePagesOfNotices());
    showLicenses();
    ASSERT_NE(expandNotices(), nullptr);
    auto *text = find<NoticesTextView>("thirdPartyNoticesText");
    QScrollBar *scroll = text->verticalScrollBar();
    // The page must be taller than the view for scrolling to mean anything.
    ASSERT_GT(scroll->maximum(), 0);

    scroll->setValue(scroll->maximum() / 2);
    const int place = scroll->value();
    // Drawing the same page again, as a language change does, leaves the reader where they were.
    chooseLanguage("en");
    EXPECT_EQ(find<QLabel>("noticesPageCounter")->text(), QStringLiteral("Page 1 of 3"));
    EXPECT_EQ(scroll->value(), place);

    QTest::mouseClick(find<QToolButton>("noticesNextPage"), Qt::LeftButton);
    EXPECT_TRUE(text->toPlainText().startsWith(QLatin1String("line 0200")));
    // A different page opens at the top.
    EXPECT_EQ(scroll->value(), 0);
}

TEST_F(InformationPagesTest, NoticesTextViewReplacesOnlyADifferentText)
{
    NoticesTextView view;
    view.resize(400, NoticesTextView::kHeight);
    view.show();
    // The first 20000 bytes of the notices, read as Latin-1, enough text to scroll.
    const QString first = QString::fromLatin1(threePagesOfNotices().left(20000));
    view.setText(first);
    QScrollBar *scroll = view.verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);

    scroll->setValue(scroll->maximum());
    // Setting the same text again must keep the view at the bottom.
    view.setText(first);
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // Any different text, even one that only adds to the old, returns to the top.
    view.setText(first + QStringLiteral("more"));
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_TRUE(view.isReadOnly());
    // The view's height is fixed at 360.
    EXPECT_EQ(view.height(), 360);
    EXPECT_TRUE(drawsFixedWidth(view.textFont())) << QFontInfo(view.textFont()).family().toStdString();
}

TEST_F(InformationPagesTest, LicenceAndNoticesFollowTheSizeOfTheProgramsFont)
{
    useTexts(threePagesOfNotices());
    showLicenses();
    ASSERT_NE(expandNotices(), nullptr);
    auto *notices = find<NoticesTextView>("thirdPartyNoticesText");
    auto *license = find<QLabel>("vlcLicenseText");
    ASSERT_NE(notices, nullptr);
    const QFont programFont = QApplication::font();
    // Pixel sizes before the change, to compare with afterwards.
    const int noticesSize = QFontInfo(notices->textFont()).pixelSize();
    const int licenseSize = QFontInfo(license->font()).pixelSize();

    // The user's text size doubles: so do the notices and the licence, still fixed-width.
    QFont larger = programFont;
    // Twice the program font's pixel size.
    larger.setPixelSize(QFontInfo(programFont).pixelSize() * 2);
    QApplication::setFont(larger);
    // Qt posts the change to the widgets.
    QCoreApplication::sendPostedEvents();
    const int largerNotices = QFontInfo(notices->textFont()).pixelSize();
    const int largerLicense = QFontInfo(license->font()).pixelSize();
    const bool noticesFixed = drawsFixedWidth(notices->textFont());
    // The program font is restored before any check, so a failed expectation does not leave later
    // tests with the doubled font.
    QApplication::setFont(programFont);
    QCoreApplication::sendPostedEvents();

    // Within one pixel, to allow for rounding in the derived fonts.
    EXPECT_NEAR(largerNotices, 2 * noticesSize, 1);
    EXPECT_NEAR(largerLicense, 2 * licenseSize, 1);
    EXPECT_TRUE(noticesFixed);
    // The notices go back to their first size with the program font.
    EXPECT_EQ(QFontInfo(notices->textFont()).pixelSize(), noticesSize);
}
