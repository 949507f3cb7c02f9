// The licences page: what it says about the playback engine is true of the library in use, its
// licence and notices are the system's own texts compiled in at build time, and the notices exist
// only while their disclosure is open.
#include "Screens/Information/InformationPagesFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QPushButton>

#include <vlc/libvlc.h>

namespace {

// Receives the links the page opens through QDesktopServices, so a click is recorded instead of
// starting a browser.
class OpenedAddresses : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> addresses;

public Q_SLOTS:
    // Must be a slot, because setUrlHandler invokes it by name, which is why the file ends by
    // including its moc output.
    void open(const QUrl &address) { addresses.append(address); }
};

// Returns an empty string if the file cannot be opened, which the callers assert against.
QString systemFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(InformationPagesTest, EngineLicenceIsTheSystemLgplBuiltIntoTheProgram)
{
    const QString lgpl = systemFile("/usr/share/common-licenses/LGPL-2.1");
    // The expected text is read from the build machine, so the test fails outright if that file is
    // missing.
    ASSERT_FALSE(lgpl.isEmpty()) << "the build machine ships the LGPL 2.1 text";
    LicensesView &page = showLicenses();
    EXPECT_EQ(page.navigationTitle(), QStringLiteral("Licenze"));
    EXPECT_EQ(page.objectName(), QStringLiteral("licensesScreen"));

    auto *license = find<QLabel>("vlcLicenseText");
    ASSERT_NE(license, nullptr);
    EXPECT_EQ(license->text(), lgpl);
    EXPECT_EQ(LicensesView::licenseText(), lgpl);
    EXPECT_TRUE(license->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // The font must really draw every character at one width, not only claim a fixed-pitch family.
    EXPECT_TRUE(drawsFixedWidth(license->font())) << QFontInfo(license->font()).family().toStdString();
}

TEST_F(InformationPagesTest, MissingEngineLicenceSaysSoInTheInterfaceLanguage)
{
    // The texts folder holds only a notices file, so no engine licence is found.
    useTexts(QByteArray("notices"));
    showLicenses();
    auto *license = find<QLabel>("vlcLicenseText");
    EXPECT_EQ(LicensesView::licenseText(), std::nullopt);
    EXPECT_EQ(license->text(), QStringLiteral("Licenza non disponibile."));
    chooseLanguage("en");
    // The placeholder is retranslated when the language changes.
    EXPECT_EQ(license->text(), QStringLiteral("License unavailable."));
}

TEST_F(InformationPagesTest, EngineCreditAndSourceLinkNameTheLibraryInUse)
{
    showLicenses();
    const QString reported = QString::fromUtf8(libvlc_get_version());
    const QString version = AppInformationTexts::engineVersion();
    // The version the page names must be a plain 3.0.x number.
    ASSERT_TRUE(QRegularExpression(QStringLiteral(R"(^3\.0\.\d+$)")).match(version).hasMatch())
        << version.toStdString();
    // libvlc may report extra words after the number, separated by a space, so a prefix match is
    // accepted as well as an exact one.
    EXPECT_TRUE(reported.startsWith(version + u' ') || reported == version);

    EXPECT_EQ(find<QLabel>("vlcCredit")->text(),
              QStringLiteral("Motore di riproduzione: libVLC %1 di VideoLAN").arg(version));
    EXPECT_FALSE(find<QLabel>("vlcBuildNote")->text().contains(QStringLiteral("modificata")));

    OpenedAddresses opened;
    // The https handler is replaced only for the click and removed at once, so it does not outlast
    // this test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    auto *link = find<QPushButton>("vlcSourceLink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Licenza e codice sorgente di libVLC"));
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The link leads to the download folder for exactly the version in use.
    EXPECT_EQ(opened.addresses,
              QList<QUrl>{QUrl(QStringLiteral("https://download.videolan.org/pub/videolan/vlc/%1/").arg(version))});
}

TEST_F(InformationPagesTest, BuiltNoticesNameEveryLinkedComponentAndLiveOnlyWhileExpanded)
{
    LicensesView &page = showLicenses();
    EXPECT_FALSE(page.isNoticesExpanded());
    // While the disclosure is closed, no notices content exists under the page.
    EXPECT_EQ(page.findChild<ThirdPartyNoticesContent *>(), nullptr);
    EXPECT_EQ(disclosure()->accessibleName(), QStringLiteral("Componenti di terze parti"));

    ThirdPartyNoticesContent *notices = expandNotices();
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(page.isNoticesExpanded());
    const QStringList pages = notices->pages().value_or(QStringList());
    const QString all = pages.join(QString());
    for (const char *component : {"libvlc5", "libqt6core6", "libqt6multimedia6", "libqt6svg6", "libsqlite3-0",
                                  "libqcoro6core0", "libgstreamer1.0-0"})
        EXPECT_TRUE(all.contains(QLatin1String(component))) << component;
    EXPECT_TRUE(all.contains(systemFile("/usr/share/doc/libsqlite3-0/copyright")));
    // The notices are split into more than one page, and none is longer than
    // kNoticesPageCharacters.
    EXPECT_GT(pages.size(), 1);
    for (const QString &text : pages)
        EXPECT_LE(text.size(), AppInformationTexts::kNoticesPageCharacters);

    // Collapsing destroys the notices content again.
    QTest::mouseClick(disclosure(), Qt::LeftButton);
    EXPECT_FALSE(page.isNoticesExpanded());
    EXPECT_EQ(page.findChild<ThirdPartyNoticesContent *>(), nullptr);
}

TEST_F(InformationPagesTest, TheNoticesDisclosureIsAnExpandableButtonThatSaysWhetherItIsOpen)
{
    LicensesView &page = showLicenses();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(disclosure());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Componenti di terze parti"));
    // The first press opens the disclosure and the second closes it. Each time, the accessible
    // state must report expandable, with expanded and collapsed matching the page.
    for (const bool expanded : {true, false}) {
        ASSERT_NE(accessible->actionInterface(), nullptr);
        // Pressed as a screen reader presses it.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_EQ(page.isNoticesExpanded(), expanded);
        const QAccessible::State state = accessible->state();
        EXPECT_TRUE(state.expandable);
        EXPECT_EQ(bool(state.expanded), expanded);
        EXPECT_EQ(bool(state.collapsed), !expanded);
        EXPECT_FALSE(state.checkable) << "a disclosure, not a check box";
    }
}

#include "LicensesViewTest.moc"
