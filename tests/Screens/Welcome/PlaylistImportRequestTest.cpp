// An import request from the panel, a drop or the command line: asked about only when it would
// replace the user's playlist, with the source and the favourites at stake named; a "keep" changes
// nothing, not even a request to the server; and it waits for work already running.
#include "Screens/Welcome/PlaylistImportRequest.h"

#include "App/InterfaceLanguage.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

class PlaylistImportRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary folder must exist before the catalog is created on its path below.
        ASSERT_TRUE(m_root.isValid());
        // Italian is selected and applied before anything is shown, so the question's texts can be
        // compared word for word with the Italian strings below.
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::apply(AppLanguage::shared());
        // The seed playlist has 5 numbered entries and the other has 3, so a count of 3 after a
        // replace shows which playlist took over.
        m_server.route("/seed.m3u", HttpResponse::text(testsupport::numberedPlaylist("Seed", 5), "audio/x-mpegurl"));
        m_server.route("/other.m3u", HttpResponse::text(testsupport::numberedPlaylist("Other", 3), "audio/x-mpegurl"));
        m_library = std::make_unique<LibraryModel>(m_root.path());
        // The catalog must have finished starting before any test loads into it or asks it
        // questions.
        awaitTask(m_library->start());
        m_window.resize(500, 400);
        // The window is shown so that a question can open as a window-modal sheet over it.
        m_window.show();
    }

    void TearDown() override
    {
        // A test that stops before answering leaves its question open, and closing it here keeps
        // that box from hanging over the next test.
        if (QMessageBox *question = PlaylistImportRequest::openQuestion())
            question->close();
        // Work still running when the catalog is destroyed would outlive it, so the fixture waits
        // up to 10 s for it to go idle.
        ASSERT_TRUE(waitUntil([this] { return !m_library->isBusy(); }, 10'000));
    }

    QString address(const char *path) const { return m_server.url(QString::fromLatin1(path)).toString(); }

    // Counts the server's recorded requests for one path. A count of 0 shows that a "keep" fetched
    // nothing.
    int requestsFor(const QByteArray &path) const
    {
        int count = 0;
        for (const auto &request : m_server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // The request's question once it shows; none when the request ended without asking.
    QMessageBox *question(const QCoro::Task<void> &request) const
    {
        // The wait's own result is ignored. The checks below decide between a question, an ended
        // request, or neither after 10 s.
        waitUntil([&] { return PlaylistImportRequest::openQuestion() || request.isReady(); }, 10'000);
        // Readiness is checked first, so a request that ended without asking yields null even if
        // some other box happens to be open.
        return request.isReady() ? nullptr : PlaylistImportRequest::openQuestion();
    }

    // Waits for the request to end. QCoro's waitFor never returns for a task that already ended.
    static void finish(QCoro::Task<void> request)
    {
        if (!request.isReady())
            awaitTask(std::move(request));
    }

    QTemporaryDir m_root;
    testsupport::TestHttpServer m_server;
    std::unique_ptr<LibraryModel> m_library;
    QWidget m_window;
};

} // namespace

TEST_F(PlaylistImportRequestTest, ReplacingAnAddressPlaylistNamesItsHostAndTheFavouritesAtStake)
{
    // Loads the 5-entry seed and marks as favourites each channel of a two-row query, the count
    // the question reports as "Preferiti salvati: 2".
    awaitTask(m_library->refresh(address("/seed.m3u")));
    for (const Channel &channel :
         awaitTask(m_library->database()->channels(std::nullopt, std::nullopt, QString(), false, 2, 0)))
        awaitTask(m_library->toggleFavorite(channel));
    // A "keep" must leave this revision as it is, and a replace must raise it by exactly one.
    const qint64 revision = m_library->revision();

    QCoro::Task<void> request = PlaylistImportRequest::openAddress(m_library.get(), address("/other.m3u"), &m_window);
    QMessageBox *asked = question(request);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->parentWidget(), &m_window);
    EXPECT_EQ(asked->windowModality(), Qt::WindowModal);
    EXPECT_EQ(asked->text(), QStringLiteral("Sostituire la playlist attuale?"));
    EXPECT_EQ(asked->informativeText(),
              QStringLiteral("Il catalogo scaricato da 127.0.0.1 e il suo indirizzo salvato saranno sostituiti dalla "
                             "nuova playlist.\n\nPreferiti salvati: 2. Quelli che la nuova playlist non contiene non "
                             "saranno più mostrati."));
    auto *keep = asked->findChild<QPushButton *>(QStringLiteral("keepPlaylist"));
    EXPECT_EQ(asked->defaultButton(), keep) << "a stray Enter keeps what is there";
    EXPECT_EQ(asked->findChild<QPushButton *>(QString::fromLatin1(PlaylistImportRequest::kReplaceButtonName))->text(),
              QStringLiteral("Sostituisci"));

    // Kept: nothing asked of the server, nothing changed.
    QTest::keyClick(asked, Qt::Key_Escape);
    finish(std::move(request));
    // Zero requests for /other.m3u show that the question comes before any download.
    EXPECT_EQ(requestsFor("/other.m3u"), 0);
    EXPECT_EQ(m_library->revision(), revision);
    EXPECT_EQ(m_library->sourceURL(), testsupport::webURL(m_server.url(QStringLiteral("/seed.m3u"))));

    // Replaced.
    request = PlaylistImportRequest::openAddress(m_library.get(), address("/other.m3u"), &m_window);
    asked = question(request);
    ASSERT_NE(asked, nullptr);
    asked->findChild<QPushButton *>(QString::fromLatin1(PlaylistImportRequest::kReplaceButtonName))->click();
    finish(std::move(request));
    EXPECT_EQ(m_library->revision(), revision + 1);
    // The revision rose by one, and the 3 channels come from /other.m3u, not the 5 of the seed.
    EXPECT_EQ(m_library->snapshot().channelCount, 3);
}

TEST_F(PlaylistImportRequestTest, OnlyAnImportThatReplacesThePlaylistAsks)
{
    const QString file = m_root.filePath(QStringLiteral("list.m3u"));
    ASSERT_TRUE(testsupport::writeFile(file, testsupport::numberedPlaylist("File", 2)));
    awaitTask(m_library->refresh(address("/seed.m3u")));
    const struct
    {
        const char *name;
        std::function<QCoro::Task<void>()> request;
        bool asks;
    } cases[] = {
        {"the saved address again",
         [&] { return PlaylistImportRequest::openAddress(m_library.get(), address("/seed.m3u"), &m_window); }, false},
        {"text that is no address",
         [&] { return PlaylistImportRequest::openAddress(m_library.get(), QStringLiteral("la mia lista"), &m_window); },
         false},
        {"another address",
         [&] { return PlaylistImportRequest::openAddress(m_library.get(), address("/other.m3u"), &m_window); }, true},
        {"a file",
         [&] { return PlaylistImportRequest::openFile(m_library.get(), QUrl::fromLocalFile(file), &m_window); }, true},
    };
    // The error message is cleared for each case, so a message from an earlier case cannot carry
    // into the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_library->setErrorMessage(std::nullopt);
        QCoro::Task<void> request = c.request();
        QMessageBox *asked = question(request);
        EXPECT_EQ(asked != nullptr, c.asks);
        // Every question is answered with "keep", so the catalog stays the seed for the cases that
        // follow.
        if (asked)
            asked->findChild<QPushButton *>(QStringLiteral("keepPlaylist"))->click();
        finish(std::move(request));
    }
    // The invalid text went on to the catalog, which said what is wrong with it.
    EXPECT_EQ(requestsFor("/seed.m3u"), 2);
    EXPECT_EQ(requestsFor("/other.m3u"), 0);
}

TEST_F(PlaylistImportRequestTest, ARequestWaitsForTheWorkAlreadyRunning)
{
    auto slow = HttpResponse::text(testsupport::numberedPlaylist("Slow", 2), "audio/x-mpegurl");
    // A 300 ms delay keeps the first load busy long enough for the file request to start while it
    // is still running.
    slow.headerDelay = 300ms;
    m_server.route("/slow.m3u", slow);
    const QString file = m_root.filePath(QStringLiteral("list.m3u"));
    ASSERT_TRUE(testsupport::writeFile(file, testsupport::numberedPlaylist("File", 4)));

    // An empty catalog being filled: once it is in, the file would replace it, so the file asks.
    QCoro::Task<void> running = m_library->refresh(address("/slow.m3u"));
    QCoro::Task<void> request = PlaylistImportRequest::openFile(m_library.get(), QUrl::fromLocalFile(file), &m_window);
    // No question yet: the request is still waiting, and at this point the catalog is empty.
    EXPECT_EQ(PlaylistImportRequest::openQuestion(), nullptr);
    awaitTask(std::move(running));
    // The slow playlist has now put 2 channels in, so the file would replace them and the question
    // appears.
    QMessageBox *asked = question(request);
    ASSERT_NE(asked, nullptr);
    asked->findChild<QPushButton *>(QString::fromLatin1(PlaylistImportRequest::kReplaceButtonName))->click();
    finish(std::move(request));
    EXPECT_EQ(m_library->snapshot().channelCount, 4);
    // The 4 channels come from the file, and a file leaves no saved address behind.
    EXPECT_FALSE(m_library->sourceURL());
}
