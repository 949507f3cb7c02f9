// The information sheet and the privacy page: each page opens in a window-modal sheet that "Chiudi"
// or Escape closes for good, and the privacy page says what it must, in the interface language.
#include "Screens/Information/InformationPagesFixture.h"

#include "Screens/Information/AppInformationSheet.h"
#include "Screens/Information/PrivacyInformationView.h"

#include <QPushButton>

namespace {

// Collects the non-empty label texts in the order findChildren returns them, which is what the
// expected list is compared against.
QStringList labelTexts(const QWidget &page)
{
    QStringList texts;
    for (const QLabel *label : page.findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

TEST_F(InformationPagesTest, SheetShowsItsPageAndClosesForGood)
{
    // The sheet needs a visible parent window to be window-modal against.
    QWidget host;
    host.resize(900, 800);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    const struct
    {
        AppInformationPage page;
        const char *screen;
        const char *title;
        bool byEscape;
    } cases[] = {
        {AppInformationPage::privacy, "privacyInformationScreen", "Privacy", false},
        {AppInformationPage::licenses, "licensesScreen", "Licenze", false},
        {AppInformationPage::licenses, "licensesScreen", "Licenze", true},
    };
    for (const auto &c : cases) {
        // A QPointer so the test can tell when the sheet object has been destroyed.
        QPointer<AppInformationSheet> sheet = AppInformationSheet::present(c.page, &host);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), &host);
        EXPECT_EQ(sheet->pageView()->objectName(), QLatin1String(c.screen));
        EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("appInformationTitle"))->text(), QLatin1String(c.title));
        auto *close = sheet->findChild<QPushButton *>(QStringLiteral("closeAppInformation"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QStringLiteral("Chiudi"));

        // Escape and the "Chiudi" button must lead to the same end.
        if (c.byEscape)
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
        else
            QTest::mouseClick(close, Qt::LeftButton);
        // Closing for good means the sheet object is deleted, which the test waits up to 2 seconds
        // for.
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.isNull(); }, 2000)) << c.screen;
    }
}

// The four sections each give a title and text. The backup section adds a second paragraph, and a
// settings entry with its own text closes the page.
TEST_F(InformationPagesTest, PrivacyPageGivesItsFourSectionsInOrder)
{
    PrivacyInformationView page;
    EXPECT_EQ(page.objectName(), QStringLiteral("privacyInformationScreen"));
    EXPECT_EQ(page.navigationTitle(), QStringLiteral("Privacy"));
    const QStringList expected{
        QStringLiteral("Dati sul dispositivo"),
        QStringLiteral("Il catalogo, gli indirizzi della playlist e i preferiti sono salvati sul dispositivo. Gli "
                       "indirizzi possono contenere le credenziali del servizio che hai scelto."),
        QStringLiteral("Servizi esterni"),
        QStringLiteral("Per scaricare playlist, loghi e video, l’app contatta i server indicati dalle tue sorgenti. "
                       "Questi server ricevono le richieste di rete, il tuo indirizzo IP e le eventuali credenziali "
                       "incluse negli indirizzi. Il trattamento di questi dati dipende dai rispettivi gestori."),
        QStringLiteral("Nessun tracciamento"),
        QStringLiteral("Tolvarind IPTV non include pubblicità, analytics o un servizio backend proprio. Non richiede "
                       "un account Tolvarind IPTV e non invia il catalogo allo sviluppatore."),
        QStringLiteral("Backup e rimozione"),
        QStringLiteral("Il catalogo, l’indirizzo salvato e i preferiti sono segnati come esclusi dai backup, dove il "
                       "file system lo consente. La preferenza della lingua è salvata nelle impostazioni dell’app, "
                       "nella tua cartella personale."),
        QStringLiteral("Il catalogo rimane sul dispositivo. Dopo 15 giorni l’app prova ad aggiornarlo alla "
                       "riapertura; se il server non risponde, conserva la copia precedente. La cache contiene la "
                       "lista, non i video."),
        QStringLiteral("Impostazioni"),
        QStringLiteral("Rimuovi playlist"),
        QStringLiteral("Rimuove il catalogo, l’indirizzo salvato e i preferiti da questo dispositivo."),
    };
    EXPECT_EQ(labelTexts(page), expected);

    // chooseLanguage delivers the posted language change, so the labels are already retranslated
    // when read.
    chooseLanguage("en");
    EXPECT_EQ(page.navigationTitle(), QStringLiteral("Privacy"));
    const QStringList english = labelTexts(page);
    // The English page has the same number of labels, and none of them keeps an Italian text.
    ASSERT_EQ(english.size(), expected.size());
    EXPECT_EQ(english.first(), QStringLiteral("Data on your device"));
    for (const QString &italian : expected)
        EXPECT_FALSE(english.contains(italian)) << italian.toStdString();
}

TEST_F(InformationPagesTest, SheetTitleFollowsTheLanguage)
{
    QWidget host;
    host.show();
    QPointer<AppInformationSheet> sheet = AppInformationSheet::present(AppInformationPage::licenses, &host);
    // After the switch to German, the sheet's title must match the page's own title, and neither
    // the title nor the button may keep its Italian text.
    chooseLanguage("de");
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("appInformationTitle"))->text(),
              qobject_cast<LicensesView *>(sheet->pageView())->navigationTitle());
    EXPECT_NE(sheet->findChild<QLabel *>(QStringLiteral("appInformationTitle"))->text(), QStringLiteral("Licenze"));
    EXPECT_NE(sheet->findChild<QPushButton *>(QStringLiteral("closeAppInformation"))->text(), QStringLiteral("Chiudi"));
    sheet->close();
}
