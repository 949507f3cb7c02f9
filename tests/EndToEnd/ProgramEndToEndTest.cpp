// The program a user runs, end to end: the built `tolvarind` started on a private desktop with a
// data folder of its own, driven only through the accessibility bus the way a screen reader drives
// it (find a control by role and name, press it through its action, type into it), importing from
// the loopback server, then started again on the same folder to see what it kept.
#include "DesktopSession.h"
#include "TolvarindProgram.h"
#include "support/AtSpiClient.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::AtSpiClient;
using testsupport::AtSpiObject;
using testsupport::HttpResponse;
using testsupport::TestHttpServer;

namespace {

// Each step on a loaded machine: a search, an import over loopback, a screen switch.
constexpr int kWaitMs = 20000;
constexpr quint32 kKeyI = 0x69;
constexpr quint32 kKeyReturn = 0xff0d;
const QString kEnglishDevice = QStringLiteral("en_US.UTF-8");

QByteArray logo(Qt::GlobalColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::string text(const QString &value)
{
    return value.toStdString();
}

class ProgramEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_desktop.start());
        const QString base = m_server.url(QString()).toString();
        // Three live channels in two categories, two with logos; the streams are not the subject here.
        const QString playlist = QStringLiteral("#EXTM3U\n"
                                                "#EXTINF:-1 tvg-logo=\"%1/logos/news.png\" group-title=\"Notizie\","
                                                "Rai News 24\n%1/live/news.ts\n"
                                                "#EXTINF:-1 tvg-logo=\"%1/logos/sport.png\" group-title=\"Sport\","
                                                "Sportitalia\n%1/live/sport.ts\n"
                                                "#EXTINF:-1 group-title=\"Sport\",Eurosport 2\n%1/live/euro.ts\n")
                                     .arg(base);
        m_server.route("/playlist.m3u", HttpResponse::text(playlist.toUtf8(), "audio/x-mpegurl"));
        m_server.route("/logos/news.png", HttpResponse::text(logo(Qt::red), "image/png"));
        m_server.route("/logos/sport.png", HttpResponse::text(logo(Qt::green), "image/png"));
    }

    AtSpiClient &at() const { return m_desktop.accessibility(); }
    const AtSpiObject &app() const { return m_program->application(); }
    QString playlistAddress() const { return m_server.url(QStringLiteral("/playlist.m3u")).toString(); }

    // A new run of the program on the same home folder, the device speaking English.
    ::testing::AssertionResult launch()
    {
        m_program = std::make_unique<TolvarindProgram>(m_desktop, m_home.path(), kEnglishDevice);
        return m_program->start();
    }

    void storeLanguageChoice(const QString &code) const
    {
        QSettings settings(TolvarindProgram::settingsFile(m_home.path()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("tolvarind.appLanguage"), code);
    }

    int requestsFor(const QByteArray &path) const
    {
        int count = 0;
        for (const testsupport::RecordedRequest &request : m_server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    ::testing::AssertionResult failure(const QString &what, const AtSpiObject &scope) const
    {
        return ::testing::AssertionFailure() << text(what) << "\nshowing:\n"
                                             << text(at().describe(scope)) << "program output:\n"
                                             << text(m_program->outputTail());
    }

    // Waits for a showing object of that role and name (any name when empty) under `scope` (the
    // whole program when invalid).
    ::testing::AssertionResult shows(const QString &role, const QString &name, AtSpiObject *found = nullptr,
                                     AtSpiObject scope = {}) const
    {
        if (!scope.isValid())
            scope = app();
        const AtSpiObject object = at().waitFor(scope, role, name, kWaitMs);
        if (!object.isValid())
            return failure(QStringLiteral("no %1 \"%2\" shows").arg(role, name), scope);
        if (found)
            *found = object;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult gone(const QString &role, const QString &name) const
    {
        if (!at().waitUntilGone(app(), role, name, kWaitMs))
            return failure(QStringLiteral("the %1 \"%2\" still shows").arg(role, name), app());
        return ::testing::AssertionSuccess();
    }

    // Waits for a showing control of that role and name that offers `action` (a disabled control
    // offers none) and runs it, as a screen reader user presses a control.
    ::testing::AssertionResult press(const QString &role, const QString &name, const QString &action,
                                     AtSpiObject scope = {}) const
    {
        if (!scope.isValid())
            scope = app();
        AtSpiObject control;
        const bool offered = testsupport::waitUntil(
            [&] {
                for (const AtSpiObject &candidate : at().findAll(scope, role, name)) {
                    if (at().actionNames(candidate).contains(action)) {
                        control = candidate;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        if (!offered)
            return failure(QStringLiteral("no %1 \"%2\" offers \"%3\"").arg(role, name, action), scope);
        if (!at().doAction(control, action))
            return failure(QStringLiteral("\"%3\" on the %1 \"%2\" failed").arg(role, name, action), scope);
        return ::testing::AssertionSuccess();
    }

    // Every control showing under `scope` has a name for a screen reader to say.
    ::testing::AssertionResult everyControlNamed(const AtSpiObject &scope) const
    {
        static const QStringList controls = {
            QStringLiteral("push button"),  QStringLiteral("check box"),   QStringLiteral("toggle button"),
            QStringLiteral("radio button"), QStringLiteral("combo box"),   QStringLiteral("text"),
            QStringLiteral("list item"),    QStringLiteral("menu item"),   QStringLiteral("page tab"),
            QStringLiteral("slider"),       QStringLiteral("spin button"), QStringLiteral("link")};
        QStringList nameless;
        for (const AtSpiObject &object : at().findAll(scope, QString())) {
            const QString role = at().roleName(object);
            if (controls.contains(role) && at().name(object).trimmed().isEmpty())
                nameless << role;
        }
        if (!nameless.isEmpty())
            return failure(QStringLiteral("nameless controls: ") + nameless.join(QStringLiteral(", ")), scope);
        return ::testing::AssertionSuccess();
    }

    // No picture under `scope` reaches a screen reader without a name: the symbols that only
    // decorate are not read at all.
    ::testing::AssertionResult noUnnamedPicture(const AtSpiObject &scope) const
    {
        QStringList pictures;
        for (const QString &role : {QStringLiteral("image"), QStringLiteral("icon")}) {
            for (const AtSpiObject &object : at().findAll(scope, role)) {
                if (at().name(object).trimmed().isEmpty())
                    pictures << role;
            }
        }
        if (!pictures.isEmpty())
            return failure(QStringLiteral("unnamed pictures: ") + pictures.join(QStringLiteral(", ")), scope);
        return ::testing::AssertionSuccess();
    }

    // The heart on the same row as `row`: the list lays each row's heart beside it, so the one whose
    // middle lies within the row's height is that row's.
    AtSpiObject heartBeside(const AtSpiObject &row, const QString &name, const AtSpiObject &scope) const
    {
        const QRect rowArea = at().extents(row);
        for (const AtSpiObject &heart : at().findAll(scope, QStringLiteral("push button"), name)) {
            const int middle = at().extents(heart).center().y();
            if (rowArea.isValid() && middle >= rowArea.top() && middle <= rowArea.bottom())
                return heart;
        }
        return {};
    }

    // Types the playlist address into the welcome screen's address field and presses "Carica da URL"; the four
    // tabs replace the welcome screen, on "Catalogo".
    void importFromAddress()
    {
        AtSpiObject field;
        ASSERT_TRUE(shows(QStringLiteral("text"), QStringLiteral("URL della playlist"), &field));
        AtSpiObject load;
        ASSERT_TRUE(shows(QStringLiteral("push button"), QStringLiteral("Carica da URL"), &load));
        EXPECT_FALSE(at().hasState(load, AtSpiClient::State::Enabled)) << "nothing to load before an address";

        ASSERT_TRUE(at().setTextContents(field, playlistAddress()));
        // The address is concealed: a screen reader hears neither it nor any part of it.
        EXPECT_FALSE(at().text(field).contains(QStringLiteral("127.0.0.1"))) << text(at().text(field));
        EXPECT_EQ(at().name(field), QStringLiteral("URL della playlist"));
        ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Carica da URL"), QStringLiteral("Press")));

        ASSERT_TRUE(shows(QStringLiteral("layered pane"), QStringLiteral("Catalogo")));
        for (const char *tab : {"Catalogo", "Cerca", "Preferiti", "Impostazioni"})
            ASSERT_TRUE(shows(QStringLiteral("page tab"), QString::fromUtf8(tab)));
        AtSpiObject catalogTab;
        ASSERT_TRUE(shows(QStringLiteral("page tab"), QStringLiteral("Catalogo"), &catalogTab));
        EXPECT_TRUE(at().hasState(catalogTab, AtSpiClient::State::Selected));
        for (const char *tab : {"Cerca", "Preferiti", "Impostazioni"}) {
            const QList<AtSpiObject> others = at().findAll(app(), QStringLiteral("page tab"), QString::fromUtf8(tab));
            ASSERT_EQ(others.size(), 1) << tab;
            EXPECT_FALSE(at().hasState(others.first(), AtSpiClient::State::Selected)) << tab;
        }
        EXPECT_TRUE(everyControlNamed(app()));
        EXPECT_TRUE(noUnnamedPicture(app()));
    }

    // Searches `query` on "Cerca", expects `channel` alone among the results and makes it a favourite
    // with the heart on its row.
    void searchAndFavourite(const QString &query, const QString &channel, const QString &otherChannel)
    {
        ASSERT_TRUE(press(QStringLiteral("page tab"), QStringLiteral("Cerca"), QStringLiteral("Press")));
        AtSpiObject page;
        ASSERT_TRUE(shows(QStringLiteral("layered pane"), QStringLiteral("Cerca"), &page));
        AtSpiObject search;
        ASSERT_TRUE(shows(QStringLiteral("text"), QStringLiteral("Titolo o categoria"), &search, page));
        ASSERT_TRUE(at().setTextContents(search, query));
        AtSpiObject row;
        ASSERT_TRUE(shows(QStringLiteral("push button"), channel, &row, page));
        EXPECT_TRUE(at().findAll(page, QStringLiteral("push button"), otherChannel).isEmpty())
            << text(at().describe(page));
        EXPECT_TRUE(everyControlNamed(page));

        const AtSpiObject heart = heartBeside(row, QStringLiteral("Aggiungi ai preferiti"), page);
        ASSERT_TRUE(heart.isValid()) << text(at().describe(page));
        ASSERT_TRUE(at().doAction(heart, QStringLiteral("Press")));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return heartBeside(row, QStringLiteral("Rimuovi dai preferiti"), page).isValid(); }, kWaitMs))
            << text(at().describe(page));
    }

    // Opens "Preferiti" and answers the row of `channel` there, checking it is the only favourite
    // and its heart says so.
    AtSpiObject favouriteRow(const QString &channel, AtSpiObject *page)
    {
        AtSpiObject row;
        EXPECT_TRUE(press(QStringLiteral("page tab"), QStringLiteral("Preferiti"), QStringLiteral("Press")));
        EXPECT_TRUE(shows(QStringLiteral("layered pane"), QStringLiteral("Preferiti"), page));
        if (!page->isValid() || !shows(QStringLiteral("push button"), channel, &row, *page))
            return {};
        EXPECT_TRUE(heartBeside(row, QStringLiteral("Rimuovi dai preferiti"), *page).isValid())
            << text(at().describe(*page));
        EXPECT_FALSE(heartBeside(row, QStringLiteral("Aggiungi ai preferiti"), *page).isValid());
        EXPECT_TRUE(everyControlNamed(*page));
        return row;
    }

    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/tolvarind-home-XXXXXX")};
    DesktopSession m_desktop;
    TestHttpServer m_server;
    std::unique_ptr<TolvarindProgram> m_program;
};

TEST_F(ProgramEndToEndTest, ImportSearchFavouritePlayAndRemoveThenRestartOnTheWelcomeScreen)
{
    storeLanguageChoice(QStringLiteral("it"));
    ASSERT_TRUE(launch());

    // A fresh install: the welcome screen, no tabs.
    ASSERT_TRUE(shows(QStringLiteral("frame"), QStringLiteral("Tolvarind IPTV")));
    ASSERT_TRUE(shows(QStringLiteral("label"), QStringLiteral("La tua playlist,\nil tuo spazio.")));
    EXPECT_TRUE(at().findAll(app(), QStringLiteral("page tab"), QStringLiteral("Catalogo")).isEmpty());
    EXPECT_TRUE(everyControlNamed(app()));
    EXPECT_TRUE(noUnnamedPicture(app()));

    ASSERT_NO_FATAL_FAILURE(importFromAddress());
    EXPECT_EQ(requestsFor("/playlist.m3u"), 1);
    // The catalog screen lists the playlist's categories.
    ASSERT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Notizie")));
    ASSERT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Sport")));

    ASSERT_NO_FATAL_FAILURE(searchAndFavourite(QStringLiteral("sportitalia"), QStringLiteral("Sportitalia"),
                                               QStringLiteral("Rai News 24")));
    // The row on screen shows its channel's logo, fetched from the playlist's server.
    EXPECT_TRUE(testsupport::waitUntil([&] { return requestsFor("/logos/sport.png") > 0; }, kWaitMs));

    AtSpiObject favourites;
    const AtSpiObject row = favouriteRow(QStringLiteral("Sportitalia"), &favourites);
    ASSERT_TRUE(row.isValid());
    EXPECT_TRUE(at().findAll(favourites, QStringLiteral("push button"), QStringLiteral("Rai News 24")).isEmpty());

    // The row opens the player over the tabs; its close button takes the tabs back.
    ASSERT_TRUE(at().doAction(row, QStringLiteral("Press")));
    ASSERT_TRUE(shows(QStringLiteral("push button"), QStringLiteral("Chiudi il player")));
    EXPECT_TRUE(shows(QStringLiteral("label"), QStringLiteral("Sportitalia")));
    EXPECT_TRUE(everyControlNamed(app()));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Chiudi il player"), QStringLiteral("Press")));
    ASSERT_TRUE(gone(QStringLiteral("push button"), QStringLiteral("Chiudi il player")));

    ASSERT_TRUE(press(QStringLiteral("page tab"), QStringLiteral("Impostazioni"), QStringLiteral("Press")));
    AtSpiObject settings;
    ASSERT_TRUE(shows(QStringLiteral("layered pane"), QStringLiteral("Impostazioni"), &settings));
    EXPECT_TRUE(everyControlNamed(settings));
    EXPECT_TRUE(noUnnamedPicture(settings));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Rimuovi playlist"), QStringLiteral("Press")));
    AtSpiObject confirmation;
    ASSERT_TRUE(shows(QStringLiteral("alert message"), QStringLiteral("Rimuovere la playlist?"), &confirmation));
    EXPECT_TRUE(everyControlNamed(confirmation));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Rimuovi playlist"), QStringLiteral("Press"),
                      confirmation));

    // Back on the welcome screen, with nothing left to load.
    ASSERT_TRUE(gone(QStringLiteral("page tab"), QStringLiteral("Catalogo")));
    ASSERT_TRUE(shows(QStringLiteral("label"), QStringLiteral("La tua playlist,\nil tuo spazio.")));
    AtSpiObject load;
    ASSERT_TRUE(shows(QStringLiteral("push button"), QStringLiteral("Carica da URL"), &load));
    EXPECT_FALSE(at().hasState(load, AtSpiClient::State::Enabled));
    ASSERT_TRUE(m_program->quitByClosingWindow());

    // Started again on the same folder: the welcome screen once the start-up load is over, no
    // catalog, and the removed address is never asked for again.
    ASSERT_TRUE(launch());
    ASSERT_TRUE(shows(QStringLiteral("label"), QStringLiteral("La tua playlist,\nil tuo spazio.")));
    AtSpiObject field;
    ASSERT_TRUE(shows(QStringLiteral("text"), QStringLiteral("URL della playlist"), &field));
    ASSERT_TRUE(testsupport::waitUntil([&] { return at().hasState(field, AtSpiClient::State::Enabled); }, kWaitMs))
        << "the start-up load never ended";
    EXPECT_TRUE(at().findAll(app(), QStringLiteral("page tab"), QStringLiteral("Catalogo")).isEmpty())
        << text(at().describe(app()));
    EXPECT_EQ(requestsFor("/playlist.m3u"), 1);
    ASSERT_TRUE(m_program->quitByClosingWindow());
}

TEST_F(ProgramEndToEndTest, RestartKeepsTheCatalogItsFavouriteAndTheChosenLanguage)
{
    ASSERT_TRUE(launch());

    // The device speaks English; the user picks Italian in the welcome screen's drop-down. Qt 6.4
    // offers assistive technology no action that picks an entry of a drop-down: a screen reader user
    // opens it and types, and so does the test.
    ASSERT_TRUE(shows(QStringLiteral("text"), QStringLiteral("Playlist URL")));
    AtSpiObject picker;
    ASSERT_TRUE(shows(QStringLiteral("combo box"), QString(), &picker));
    ASSERT_TRUE(at().doAction(picker, QStringLiteral("ShowMenu")));
    ASSERT_TRUE(shows(QStringLiteral("list"), QString(), nullptr, picker));
    ASSERT_TRUE(at().pressKey(kKeyI));
    ASSERT_TRUE(at().pressKey(kKeyReturn));
    ASSERT_TRUE(shows(QStringLiteral("combo box"), QStringLiteral("Italiano")));

    ASSERT_NO_FATAL_FAILURE(importFromAddress());
    ASSERT_NO_FATAL_FAILURE(
        searchAndFavourite(QStringLiteral("rai news"), QStringLiteral("Rai News 24"), QStringLiteral("Sportitalia")));
    ASSERT_TRUE(m_program->quitByClosingWindow());
    // Closed at the quit: the log went into the store, which alone holds the catalog now.
    const QString store = TolvarindProgram::storeFile(m_home.path());
    EXPECT_TRUE(QFile::exists(store));
    EXPECT_FALSE(QFile::exists(store + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(store + QStringLiteral("-shm")));

    // Started again, the device still English: the tabs straight away, in Italian, the catalog read
    // from the store rather than downloaded again, the favourite still a favourite.
    ASSERT_TRUE(launch());
    for (const char *tab : {"Catalogo", "Cerca", "Preferiti", "Impostazioni"})
        ASSERT_TRUE(shows(QStringLiteral("page tab"), QString::fromUtf8(tab)));
    ASSERT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Notizie")));
    AtSpiObject favourites;
    ASSERT_TRUE(favouriteRow(QStringLiteral("Rai News 24"), &favourites).isValid());
    EXPECT_TRUE(at().findAll(favourites, QStringLiteral("push button"), QStringLiteral("Sportitalia")).isEmpty());
    EXPECT_EQ(requestsFor("/playlist.m3u"), 1);
    ASSERT_TRUE(press(QStringLiteral("page tab"), QStringLiteral("Impostazioni"), QStringLiteral("Press")));
    ASSERT_TRUE(shows(QStringLiteral("combo box"), QStringLiteral("Italiano")));
    ASSERT_TRUE(m_program->quitByClosingWindow());
}

TEST_F(ProgramEndToEndTest, APlaylistOnTheCommandLineIsImportedAndALaterRunHandsItsOwnOverToTheRunningProgram)
{
    storeLanguageChoice(QStringLiteral("it"));
    const QDir home(m_home.path());
    const QString first = home.filePath(QStringLiteral("first list.m3u"));
    const QString other = home.filePath(QStringLiteral("other.m3u8"));
    ASSERT_TRUE(testsupport::writeFile(first,
                                       "#EXTM3U\n#EXTINF:-1 group-title=\"Notizie\",Rai News 24\n"
                                       "http://127.0.0.1:9/live/news.ts\n"));
    ASSERT_TRUE(testsupport::writeFile(other,
                                       "#EXTM3U\n#EXTINF:-1 group-title=\"Documentari\",Pianeta\n"
                                       "http://127.0.0.1:9/live/pianeta.ts\n"));

    // What a file manager starts for "Open with": the file on the command line, nothing asked on a
    // fresh install, the catalog tabs once it is in.
    m_program = std::make_unique<TolvarindProgram>(m_desktop, m_home.path(), kEnglishDevice);
    ASSERT_TRUE(m_program->start({first}));
    ASSERT_TRUE(shows(QStringLiteral("page tab"), QStringLiteral("Catalogo")));
    ASSERT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Notizie")));

    // A later run on the same catalog hands its playlist over, as a file URL, and ends.
    ASSERT_TRUE(m_program->handOver({QUrl::fromLocalFile(other).toString()}));
    AtSpiObject question;
    ASSERT_TRUE(shows(QStringLiteral("alert message"), QStringLiteral("Sostituire la playlist attuale?"), &question));
    EXPECT_TRUE(everyControlNamed(question));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Sostituisci"), QStringLiteral("Press"), question));
    ASSERT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Documentari")));
    EXPECT_TRUE(gone(QStringLiteral("list item"), QStringLiteral("Notizie")));
    // The summary line of the import, in the window's activity bar.
    EXPECT_TRUE(shows(QStringLiteral("label"), QStringLiteral("Contenuti importati: 1")));

    // One program, one window.
    EXPECT_EQ(at().findAll(app(), QStringLiteral("frame")).size(), 1) << text(at().describe(app()));
    ASSERT_TRUE(m_program->quitByClosingWindow());
}

TEST_F(ProgramEndToEndTest, AKillDuringADownloadLeavesNothingInTheTemporaryFolderAfterTheRestart)
{
    // A large playlist sent slowly, so the download is still running when the program is killed.
    m_server.route("/large.m3u", [](const testsupport::RecordedRequest &) {
        auto response = HttpResponse::generated(64 * 1024 * 1024, "#EXTINF:-1,Secret\nhttp://h/live/user/pass/1.ts\n");
        response.chunkSize = 16 * 1024;
        response.chunkDelay = std::chrono::milliseconds(20);
        return response;
    });
    storeLanguageChoice(QStringLiteral("it"));
    ASSERT_TRUE(launch());
    AtSpiObject field;
    ASSERT_TRUE(shows(QStringLiteral("text"), QStringLiteral("URL della playlist"), &field));
    ASSERT_TRUE(at().setTextContents(field, m_server.url(QStringLiteral("/large.m3u")).toString()));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Carica da URL"), QStringLiteral("Press")));

    const QString temporary = TolvarindProgram::temporaryFolder(m_home.path());
    const auto filesUnderTemporary = [&] {
        QStringList files;
        QDirIterator it(temporary, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    const auto downloading = [&] {
        for (const QString &file : filesUnderTemporary()) {
            if (file.endsWith(QStringLiteral(".part")) && QFileInfo(file).size() > 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(testsupport::waitUntil(downloading, kWaitMs)) << text(filesUnderTemporary().join(u' '));
    ASSERT_TRUE(m_program->kill());
    ASSERT_TRUE(downloading()) << "the kill left no part of the playlist behind to clear";

    ASSERT_TRUE(launch());
    ASSERT_TRUE(shows(QStringLiteral("text"), QStringLiteral("URL della playlist"), &field));
    ASSERT_TRUE(testsupport::waitUntil([&] { return at().hasState(field, AtSpiClient::State::Enabled); }, kWaitMs))
        << "the start-up load never ended";
    EXPECT_TRUE(filesUnderTemporary().isEmpty()) << text(filesUnderTemporary().join(u' '));
    ASSERT_TRUE(m_program->quitByClosingWindow());
}

// One object a screen reader met and how many children it counted there.
struct Counted
{
    AtSpiObject object;
    int children = 0;
};

// A playlist of live channels, `perGroup(g)` in each of `groups` categories named "Gruppo 00" on.
QByteArray groupedPlaylist(int groups, const std::function<int(int)> &perGroup)
{
    QByteArray playlist = "#EXTM3U\n";
    int channel = 0;
    for (int group = 0; group < groups; ++group) {
        for (int i = 0; i < perGroup(group); ++i, ++channel)
            playlist +=
                QStringLiteral("#EXTINF:-1 group-title=\"Gruppo %1\",Canale %2\nhttp://127.0.0.1:9/live/%3.ts\n")
                    .arg(group, 2, 10, QLatin1Char('0'))
                    .arg(channel, 4, 10, QLatin1Char('0'))
                    .arg(channel)
                    .toUtf8();
    }
    return playlist;
}

TEST_F(ProgramEndToEndTest, AScreenReaderReadingThroughAShrinkingImportNeverBringsTheProgramDown)
{
    // 1,000 channels in 37 categories, then 200 in 5, where the category left open keeps 2 of its 28:
    // the catalog's grid, its page, the open channel list and the car's list all shrink below a screen.
    storeLanguageChoice(QStringLiteral("it"));
    const QDir home(m_home.path());
    const QString large = home.filePath(QStringLiteral("large.m3u"));
    const QString small = home.filePath(QStringLiteral("small.m3u"));
    ASSERT_TRUE(testsupport::writeFile(large, groupedPlaylist(37, [](int group) { return group == 0 ? 28 : 27; })));
    ASSERT_TRUE(testsupport::writeFile(small, groupedPlaylist(5, [](int group) {
                                           return group == 0 ? 2 : group == 4 ? 48 : 50;
                                       })));

    m_program = std::make_unique<TolvarindProgram>(m_desktop, m_home.path(), kEnglishDevice);
    ASSERT_TRUE(m_program->start({QStringLiteral("--car-display"), large}));
    AtSpiObject card;
    ASSERT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Gruppo 00"), &card));
    ASSERT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Gruppo 36")));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Collega l’auto"), QStringLiteral("Press")));
    // The car lists the categories too, each row named with what its detail says.
    const auto carRows = [&] {
        int rows = 0;
        for (const AtSpiObject &row : at().findAll(app(), QStringLiteral("list item")))
            rows += at().name(row).startsWith(QStringLiteral("Gruppo ")) && at().name(row).contains(u',') ? 1 : 0;
        return rows;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return carRows() > 5; }, kWaitMs)) << text(at().describe(app()));
    // The first category opened in the window, its channel list longer than the screen.
    const QStringList cardActions = at().actionNames(card);
    ASSERT_FALSE(cardActions.isEmpty());
    ASSERT_TRUE(at().doAction(card, cardActions.first()));
    ASSERT_TRUE(shows(QStringLiteral("push button"), QStringLiteral("Canale 0000")));

    // A reader walks every object place by place, as screen readers do, and keeps what it counted.
    QList<Counted> counted;
    QElapsedTimer reading;
    reading.start();
    const std::function<void(const AtSpiObject &, int)> walk = [&](const AtSpiObject &object, int depth) {
        const int children = at().childCount(object);
        at().name(object);
        at().roleName(object);
        if (children <= 0 || depth > 40 || counted.size() > 20000 || reading.hasExpired(60000))
            return;
        counted.append({object, children});
        for (int place = 0; place < children; ++place) {
            if (const AtSpiObject child = at().childAt(object, place); child.isValid())
                walk(child, depth + 1);
        }
    };
    walk(app(), 0);
    const QList<Counted> before = counted;
    ASSERT_GT(before.size(), 20);

    ASSERT_TRUE(m_program->handOver({small}));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Sostituisci"), QStringLiteral("Press")));
    // Through the import and for a while after it: the whole tree read afresh, and every place
    // counted before the import asked for again, as a reader whose counts are behind does.
    const auto imported = [&] {
        return !at().findAll(app(), QStringLiteral("label"), QStringLiteral("Contenuti importati: 200")).isEmpty();
    };
    QElapsedTimer afterImport;
    QElapsedTimer rounds;
    rounds.start();
    for (int round = 0; round < 40 && m_program->isRunning() && !rounds.hasExpired(150000); ++round) {
        counted.clear();
        reading.restart();
        walk(app(), 0);
        for (const Counted &stale : before) {
            for (int place = 0; place < stale.children && m_program->isRunning(); ++place) {
                if (const AtSpiObject child = at().childAt(stale.object, place); child.isValid())
                    at().name(child);
            }
        }
        if (!afterImport.isValid() && imported())
            afterImport.start();
        if (afterImport.isValid() && afterImport.hasExpired(3000))
            break;
    }
    ASSERT_TRUE(m_program->isRunning()) << "the program went down under the reader\n" << text(m_program->outputTail());
    ASSERT_TRUE(afterImport.isValid()) << "the import never showed\n" << text(at().describe(app()));

    // What the reader finds now is the new catalog: in the open list, in the car and in the grid.
    EXPECT_TRUE(shows(QStringLiteral("push button"), QStringLiteral("Canale 0001")));
    EXPECT_TRUE(gone(QStringLiteral("push button"), QStringLiteral("Canale 0027")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return carRows() == 5; }, kWaitMs)) << text(at().describe(app()));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Indietro"), QStringLiteral("Press")));
    EXPECT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Gruppo 04")));
    EXPECT_TRUE(gone(QStringLiteral("list item"), QStringLiteral("Gruppo 05")));
    // Both lists count the new rows alone, so a reader counting now asks for no row that is gone.
    QList<int> listed;
    for (const AtSpiObject &list : at().findAll(app(), QStringLiteral("list")))
        listed << at().childCount(list);
    EXPECT_EQ(listed, QList<int>({5, 5})) << text(at().describe(app()));
    EXPECT_TRUE(m_program->isRunning()) << text(m_program->outputTail());
}

} // namespace

TEST_F(ProgramEndToEndTest, AScreenReaderHearsTheImportSummaryAndACancelledReload)
{
    storeLanguageChoice(QStringLiteral("it"));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(at().listenForShowing()) << text(at().error());

    ASSERT_NO_FATAL_FAILURE(importFromAddress());
    // An alert, which a screen reader reads out as it shows, and the event that says it showed.
    AtSpiObject summary;
    ASSERT_TRUE(shows(QStringLiteral("alert message"), QStringLiteral("Contenuti importati: 3"), &summary));
    EXPECT_TRUE(at().waitForShowingEvent(summary, kWaitMs));

    // A reload the server holds half-way, cancelled from the bar below the screens.
    QByteArray body = "#EXTM3U\n";
    for (int n = 0; n < 2000; ++n)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Altro\",Voce %1\nhttp://127.0.0.1:9/%1.ts\n").arg(n).toUtf8();
    auto held = HttpResponse::text(body, "audio/x-mpegurl");
    const auto hold = std::make_shared<testsupport::HttpHold>();
    held.stallAfter = body.size() / 2;
    held.hold = hold;
    m_server.route("/playlist.m3u", held);
    const auto release = qScopeGuard([hold] { hold->release(); });
    ASSERT_TRUE(press(QStringLiteral("page tab"), QStringLiteral("Impostazioni"), QStringLiteral("Press")));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Ricarica ora"), QStringLiteral("Press")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hold->isReached(); }, kWaitMs));
    ASSERT_TRUE(press(QStringLiteral("push button"), QStringLiteral("Annulla"), QStringLiteral("Press")));

    const QString cancelled = QStringLiteral("Importazione annullata. Il catalogo è rimasto com’era.");
    AtSpiObject note;
    ASSERT_TRUE(shows(QStringLiteral("alert message"), cancelled, &note));
    EXPECT_TRUE(at().waitForShowingEvent(note, kWaitMs));
    // Said for a few seconds, then gone; the catalog is the one imported before.
    EXPECT_TRUE(gone(QStringLiteral("alert message"), cancelled));
    ASSERT_TRUE(press(QStringLiteral("page tab"), QStringLiteral("Catalogo"), QStringLiteral("Press")));
    EXPECT_TRUE(shows(QStringLiteral("list item"), QStringLiteral("Notizie")));
    ASSERT_TRUE(m_program->quitByClosingWindow());
}
