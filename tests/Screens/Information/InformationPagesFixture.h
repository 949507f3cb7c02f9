#pragma once

// Shared set-up of the information pages' tests: the program's look, the language followed by every
// widget, bundled texts read from a folder of the test's own, and a licences page on screen.

#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"
#include "Look/Theme.h"
#include "Screens/Information/AppInformationTexts.h"
#include "Screens/Information/LicensesView.h"
#include "Screens/Information/NoticesTextView.h"
#include "Screens/Information/ThirdPartyNoticesContent.h"

#include "support/TestHelpers.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

class InformationPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Theme::apply(*qApp);
        InterfaceLanguage::follow(AppLanguage::shared());
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        ASSERT_TRUE(m_texts.isValid());
    }

    void TearDown() override
    {
        m_page.reset();
        ThirdPartyNoticesContent::loaderPool().waitForDone(5000);
        AppInformationTexts::setResourceRoot(QStringLiteral(":"));
        AppLanguage::shared().setSelection(QStringLiteral("it"));
    }

    // Every character one width, as the font really draws them, not only as its family claims.
    static bool drawsFixedWidth(const QFont &font)
    {
        const QFontMetricsF metrics(font);
        return QFontInfo(font).fixedPitch() &&
            metrics.horizontalAdvance(QStringLiteral("iiii")) == metrics.horizontalAdvance(QStringLiteral("MMMM")) &&
            metrics.horizontalAdvance(QStringLiteral("....")) == metrics.horizontalAdvance(QStringLiteral("WWWW"));
    }

    // The application posts the language change to its windows: deliver it before looking.
    static void chooseLanguage(const char *code)
    {
        AppLanguage::shared().setSelection(QString::fromLatin1(code));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

    // Bundled texts come from this folder: `notices` is written as the notices file when given.
    QString useTexts(const std::optional<QByteArray> &notices, const QString &folder = QString())
    {
        const QString root = m_texts.filePath(folder.isEmpty() ? QStringLiteral("texts") : folder);
        QDir().mkpath(root);
        if (notices) {
            EXPECT_TRUE(
                testsupport::writeFile(root + u'/' + QLatin1String(AppInformationTexts::kNoticesName), *notices));
        }
        AppInformationTexts::setResourceRoot(root);
        return root;
    }

    LicensesView &showLicenses()
    {
        m_page = std::make_unique<LicensesView>();
        m_page->resize(560, 900);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        return *m_page;
    }

    QToolButton *disclosure() const
    {
        return m_page->findChild<QToolButton *>(QStringLiteral("thirdPartyNoticesDisclosure"));
    }

    // Opens the notices by pressing their disclosure and waits for the pages.
    ThirdPartyNoticesContent *expandNotices()
    {
        QTest::mouseClick(disclosure(), Qt::LeftButton);
        ThirdPartyNoticesContent *notices = m_page->noticesContent();
        if (!notices || !testsupport::waitUntil([notices] { return notices->pages().has_value(); }))
            return nullptr;
        return notices;
    }

    template<typename T> T *find(const char *objectName) const
    {
        return m_page->findChild<T *>(QString::fromLatin1(objectName));
    }

    QTemporaryDir m_texts;
    std::unique_ptr<LicensesView> m_page;
};

// Three pages of 200, 200 and 50 numbered lines of 100 characters.
inline QByteArray threePagesOfNotices()
{
    QByteArray text;
    for (int line = 0; line < 450; ++line)
        text += QByteArray("line ") + QByteArray::number(line).rightJustified(4, '0') + QByteArray(90, '.') + '\n';
    return text;
}
