#include "Services/PlaylistDownload.h"

#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Platform/Cancellation.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "Platform/Web/URLError.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

using PlaylistDownload::DownloadError;
using testsupport::ChunkedDrop;
using testsupport::HttpFraming;
using testsupport::HttpResponse;
using testsupport::permissionsOf;
using testsupport::TestHttpServer;
using testsupport::webURL;
using namespace std::chrono_literals;

namespace {

const QString kInvalidURLText = QStringLiteral("Inserisci un indirizzo completo che inizi con http:// o https://.");
const QString kDownloadFailureText =
    QStringLiteral("Download non riuscito. Controlla la connessione e la disponibilità "
                   "del server. Il catalogo salvato rimane disponibile.");

struct Outcome
{
    QString path; // set on success
    std::optional<DownloadError> downloadError;
    std::optional<platform::URLError> urlError;
    bool cancelled = false;
    bool otherError = false;
};

Outcome download(const QUrl &url, std::stop_token cancellation = {})
{
    Outcome outcome;
    try {
        outcome.path = testsupport::awaitTask(PlaylistDownload::fetch(webURL(url), std::move(cancellation)));
    } catch (const DownloadError &error) {
        outcome.downloadError = error;
    } catch (const platform::URLError &error) {
        outcome.urlError = error;
    } catch (const platform::Cancelled &) {
        outcome.cancelled = true;
    } catch (...) {
        outcome.otherError = true;
    }
    return outcome;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A playlist of `count` entries: any prefix of it cut at a line end is a playlist too, so a body
// taken as complete when it was not would import and replace the catalog.
QByteArray playlistOf(const QByteArray &prefix, int count)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "#EXTINF:-1 group-title=\"" + prefix + "\"," + prefix + " " + n + "\nhttp://example.com/" + prefix +
            "/" + n + ".ts\n";
    }
    return text;
}

// Everything the catalog summary holds, in one comparable text.
std::string summaryOf(const LibrarySnapshot &snapshot)
{
    QString text = snapshot.importedAt ? snapshot.importedAt->toString(Qt::ISODateWithMs) : QStringLiteral("never");
    text += QStringLiteral(", %1 entries:").arg(snapshot.channelCount);
    for (const ChannelCategory &category : snapshot.categories)
        text += QStringLiteral(" %1 (%2)").arg(category.id).arg(category.count);
    return text.toStdString();
}

// The body in chunks of `size` bytes, written out as a server would send it.
QByteArray chunkedFraming(const QByteArray &body, qsizetype size)
{
    QByteArray framed;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray piece = body.mid(at, size);
        framed += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return framed + "0\r\n\r\n";
}

QStringList temporaryFiles()
{
    return testsupport::filesIn(platform::TemporaryFolder::path());
}

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TOLVARIND_SOURCE_DIR "/tests/fixtures/tls/") + QString::fromLatin1(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// An https endpoint answering every request with the same bytes. It runs on the GUI thread, which
// sits in an event loop while the download runs on a thread of its own.
class LoopbackHttpsServer
{
public:
    explicit LoopbackHttpsServer(QByteArray response) : m_response(std::move(response))
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(fixture("loopback.crt")));
        configuration.setPrivateKey(QSslKey(fixture("loopback.key"), QSsl::Ec));
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, request] {
                    request->append(socket->readAll());
                    if (!request->contains("\r\n\r\n"))
                        return;
                    socket->write(m_response);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    QByteArray m_response;
    QSslServer m_server;
};

// Makes downloads trust the loopback certificate for as long as it lives.
class TrustedLoopbackCertificate
{
public:
    TrustedLoopbackCertificate()
    {
        PlaylistDownload::setCertificateAuthoritiesForTesting(
            QStringLiteral(TOLVARIND_SOURCE_DIR "/tests/fixtures/tls/loopback.crt"));
    }
    ~TrustedLoopbackCertificate() { PlaylistDownload::setCertificateAuthoritiesForTesting(std::nullopt); }
};

class PlaylistDownloadTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        PlaylistDownload::setTimeoutsForTesting(std::nullopt);
        for (const QString &name : temporaryFiles())
            QFile::remove(QDir(platform::TemporaryFolder::path()).filePath(name));
    }

    TestHttpServer server;
};

} // namespace

TEST(PlaylistDownloadAddress, CleansPastedTextAndAcceptsOnlyCompleteWebAddresses)
{
    struct Case
    {
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"  https://example.com/list.m3u  ", "https://example.com/list.m3u"},
        {"https://example.com/list.m3u\n", "https://example.com/list.m3u"},
        {"\r\n\thttps://example.com/list.m3u\r\n", "https://example.com/list.m3u"},
        {QString(QChar(0xFEFF)) + "https://example.com/list.m3u", "https://example.com/list.m3u"},
        {QString(QChar(0x200B)) + "https://example.com/a.m3u" + QChar(0x2060) + QChar(0x200D),
         "https://example.com/a.m3u"},
        {"[my playlist](https://example.com/a.m3u)", "https://example.com/a.m3u"},
        {"[x]( https://example.com/a.m3u )", "https://example.com/a.m3u"},
        {"[my playlist](not an address)", std::nullopt},
        {"<https://example.com/a.m3u>", "https://example.com/a.m3u"},
        {" < http://example.com/a.m3u > ", "http://example.com/a.m3u"},
        {"HTTPS://example.com/a.m3u", "HTTPS://example.com/a.m3u"},
        {"http://user:secret@example.com:8080/get.php?username=u&password=p&type=m3u_plus",
         "http://user:secret@example.com:8080/get.php?username=u&password=p&type=m3u_plus"},
        {"https://example.com/get.php?u=a|b&p=\"c\"", "https://example.com/get.php?u=a%7Cb&p=%22c%22"},
        {"https://example.com/my list.m3u", std::nullopt},
        {"https://example.com/a\n.m3u", std::nullopt},
        {"ftp://example.com/a.m3u", std::nullopt},
        {"https:/only/a/path", std::nullopt},
        {"http:relative", std::nullopt},
        {"example.com/a.m3u", std::nullopt},
        {"", std::nullopt},
        {"   \n ", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.expected) {
            EXPECT_EQ(PlaylistDownload::validatedURL(c.text).absoluteString(), *c.expected);
        } else {
            try {
                PlaylistDownload::validatedURL(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const DownloadError &error) {
                EXPECT_EQ(error.kind(), DownloadError::Kind::invalidURL);
                EXPECT_EQ(error.description(), L10n::tr(kInvalidURLText));
            }
        }
    }
}

TEST(PlaylistDownloadFreshness, IsFreshForFifteenDaysAfterTheImport)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case
    {
        std::optional<QDateTime> date;
        bool fresh;
    };
    const Case cases[] = {
        {now.addSecs(-1'296'000 + 1), true},
        {now.addSecs(-1'296'000), false},
        {now.addDays(-14), true},
        {now.addDays(-16), false},
        {now.addDays(3), true},
        {std::nullopt, false},
        {QDateTime(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date ? c.date->toString(Qt::ISODate).toStdString() : "none");
        EXPECT_EQ(PlaylistDownload::isFresh(c.date, now), c.fresh);
    }
    EXPECT_TRUE(PlaylistDownload::isFresh(QDateTime::currentDateTimeUtc().addSecs(-60)));
}

TEST_F(PlaylistDownloadTest, SavesTheBodyInAPrivateFileAndSendsOnlyTheAppUserAgent)
{
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1,One\nhttp://example.com/1.ts\n";
    server.route("/start", [](const testsupport::RecordedRequest &) {
        auto response = HttpResponse::redirect("/list.m3u");
        response.setHeader("Set-Cookie", "session=secret; Path=/");
        return response;
    });
    server.route("/list.m3u", HttpResponse::text(playlist, "audio/x-mpegurl"));

    const Outcome outcome = download(server.url("/start"));
    ASSERT_FALSE(outcome.path.isEmpty());
    EXPECT_TRUE(outcome.path.endsWith(".m3u"));
    EXPECT_EQ(QFileInfo(outcome.path).absolutePath(), platform::TemporaryFolder::path());
    QFile file(outcome.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), playlist);
    EXPECT_EQ(permissionsOf(outcome.path), 0600u);
    EXPECT_EQ(permissionsOf(platform::TemporaryFolder::path()), 0700u);
    EXPECT_EQ(temporaryFiles(), QStringList{QFileInfo(outcome.path).fileName()});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    for (const auto &request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("User-Agent"), "TolvarindIPTV/1.5.0");
        EXPECT_FALSE(request.hasHeader("Cookie"));
        EXPECT_FALSE(request.hasHeader("Cache-Control"));
        EXPECT_FALSE(request.hasHeader("Pragma"));
        EXPECT_FALSE(request.hasHeader("If-Modified-Since"));
        EXPECT_FALSE(request.hasHeader("If-None-Match"));
    }
}

TEST_F(PlaylistDownloadTest, ACompressedBodyIsSavedAsItsPlaylist)
{
    // A server compresses when the client offers it; the length it announces is the compressed one.
    const QByteArray playlist = QByteArray("#EXTM3U\n#EXTINF:-1,One\nhttp://example.com/1.ts\n").repeated(200);
    const QByteArray deflated = qCompress(playlist).mid(4); // a zlib stream without Qt's size prefix
    server.route("/list.m3u",
                 HttpResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n"
                                        "Content-Length: " +
                                        QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated));

    const Outcome outcome = download(server.url("/list.m3u"));
    ASSERT_FALSE(outcome.path.isEmpty());
    QFile file(outcome.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), playlist);
}

TEST_F(PlaylistDownloadTest, ABodyEndedAsHttpSaysAnyBodyEndsIsSavedWhole)
{
    const QByteArray playlist = playlistOf("Whole", 400);
    const QByteArray deflated = qCompress(playlist).mid(4);
    auto chunked = HttpResponse::text(playlist);
    chunked.framing = HttpFraming::chunked;
    chunked.chunkSize = 1'000;
    auto closeDelimited = HttpResponse::text(playlist);
    closeDelimited.framing = HttpFraming::closeDelimited;
    closeDelimited.chunkSize = 1'000;
    closeDelimited.chunkDelay = 2ms;
    struct Case
    {
        const char *name;
        HttpResponse response;
    };
    const Case cases[] = {
        {"announced length", HttpResponse::text(playlist)},
        {"last chunk received", chunked},
        {"closed by the server, with neither", closeDelimited},
        {"compressed, in chunks",
         HttpResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                chunkedFraming(deflated, 700))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/list.m3u", c.response);
        const Outcome outcome = download(server.url("/list.m3u"));
        ASSERT_FALSE(outcome.path.isEmpty());
        EXPECT_EQ(contentsOf(outcome.path), playlist);
        QFile::remove(outcome.path);
    }
}

TEST_F(PlaylistDownloadTest, ACutOffChunkedPlaylistFailsEveryTimeAndTheCatalogStays)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    LibraryModel model(root.path());
    testsupport::awaitTask(model.start());
    server.route("/saved.m3u", HttpResponse::text(playlistOf("Saved", 3)));
    testsupport::awaitTask(model.refresh(server.url("/saved.m3u").toString()));
    ASSERT_EQ(model.revision(), 1);
    const Channel favourite =
        testsupport::awaitTask(model.database()->channels(std::nullopt, std::nullopt, QString(), false, 10, 0)).at(1);
    testsupport::awaitTask(model.toggleFavorite(favourite));
    const LibrarySnapshot before = model.snapshot();
    const auto favourites = [&] {
        return testsupport::awaitTask(model.database()->channels(std::nullopt, std::nullopt, QString(), true, 10, 0));
    };
    const QList<Channel> favouritesBefore = favourites();
    ASSERT_EQ(favouritesBefore.size(), 1);

    // Each cut leaves a playlist of whole lines or a torn one; either would replace the catalog.
    const QByteArray playlist = playlistOf("Cut", 2'000);
    const qint64 size = playlist.size();
    const struct
    {
        const char *name;
        ChunkedDrop drop;
        std::function<qint64(int run)> dropAfter;
    } places[] = {
        {"inside a size line", ChunkedDrop::insideSizeLine, [&](int run) { return (run * 7'919 + 1) % size; }},
        {"inside a chunk's data", ChunkedDrop::insideData, [&](int run) { return (run * 6'151 + 700) % size; }},
        {"right before the last chunk", ChunkedDrop::beforeNextChunk, [&](int) { return size; }},
        {"between two chunks", ChunkedDrop::beforeNextChunk, [&](int run) { return (run * 4'099 + 4'096) % size; }},
    };
    constexpr int kRuns = 15;
    for (const auto &place : places) {
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(std::string(place.name) + ", run " + std::to_string(run));
            auto response = HttpResponse::text(playlist, "audio/x-mpegurl");
            response.framing = HttpFraming::chunked;
            response.chunkSize = 1'000 + 97 * run;
            response.dropAfter = place.dropAfter(run);
            response.chunkedDrop = place.drop;
            server.route("/cut.m3u", response);
            server.clearRequests();

            testsupport::awaitTask(model.refresh(server.url("/cut.m3u").toString()));

            EXPECT_EQ(model.errorMessage().value_or(QString()).toStdString(),
                      L10n::tr(kDownloadFailureText).toStdString());
            EXPECT_EQ(model.revision(), 1);
            EXPECT_EQ(summaryOf(model.snapshot()), summaryOf(before));
            EXPECT_EQ(model.sourceURL(), webURL(server.url("/saved.m3u")));
            EXPECT_EQ(summaryOf(testsupport::awaitTask(model.database()->snapshot())), summaryOf(before));
            EXPECT_EQ(favourites(), favouritesBefore);
            EXPECT_EQ(server.requests().size(), 1) << "the request was sent again after the drop";
            EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
            if (::testing::Test::HasFailure())
                return;
        }
    }

    // The same body sent to its last chunk replaces the catalog, so the failures above are the cuts.
    auto whole = HttpResponse::text(playlist, "audio/x-mpegurl");
    whole.framing = HttpFraming::chunked;
    whole.chunkSize = 1'000;
    server.route("/cut.m3u", whole);
    testsupport::awaitTask(model.refresh(server.url("/cut.m3u").toString()));
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(model.snapshot().channelCount, 2'000);
    EXPECT_EQ(model.revision(), 2);
}

TEST_F(PlaylistDownloadTest, ACancelledDownloadStopsItsTransferAndLeavesNothingBehind)
{
    auto trickling = HttpResponse::generated(10'000'000, "#EXTINF:-1,Channel\nhttp://example.com/stream.ts\n");
    trickling.chunkSize = 1'000;
    trickling.chunkDelay = 50ms;
    server.route("/slow.m3u", trickling);

    std::stop_source beforeStart;
    beforeStart.request_stop();
    EXPECT_TRUE(download(server.url("/slow.m3u"), beforeStart.get_token()).cancelled);
    EXPECT_TRUE(server.requests().isEmpty());

    std::stop_source midway;
    QCoro::Task<QString> task = PlaylistDownload::fetch(webURL(server.url("/slow.m3u")), midway.get_token());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !server.requests().isEmpty() && server.requests().front().bodyBytesSent >= 5'000; }, 10'000));
    midway.request_stop();
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(testsupport::awaitTask(std::move(task)), platform::Cancelled);
    EXPECT_LT(clock.elapsed(), 5'000);
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
    // The server's writes stop soon after: the connection is gone, not left to trickle on.
    qint64 previous = -1;
    qint64 sent = 0;
    for (int i = 0; i < 25 && sent != previous; ++i) {
        previous = sent;
        QTest::qWait(200);
        sent = server.requests().front().bodyBytesSent;
    }
    EXPECT_EQ(sent, previous);
    EXPECT_FALSE(server.requests().front().responseCompleted);
}

TEST_F(PlaylistDownloadTest, StatusAndEmptyBodyFailuresLeaveNothingBehind)
{
    auto emptyChunked = HttpResponse::text({});
    emptyChunked.framing = HttpFraming::chunked;
    struct Case
    {
        const char *name;
        HttpResponse response;
        DownloadError::Kind kind;
        int status;
    };
    const Case cases[] = {
        {"404 with a body", HttpResponse::withStatus(404, "not here"), DownloadError::Kind::server, 404},
        {"500", HttpResponse::withStatus(500), DownloadError::Kind::server, 500},
        {"301 without a place", HttpResponse::withStatus(301, "moved"), DownloadError::Kind::server, 301},
        {"204", HttpResponse::withStatus(204), DownloadError::Kind::size, 0},
        {"empty 200", HttpResponse::text({}), DownloadError::Kind::size, 0},
        {"empty chunked 200", emptyChunked, DownloadError::Kind::size, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/case", c.response);
        const Outcome outcome = download(server.url("/case"));
        ASSERT_TRUE(outcome.downloadError);
        EXPECT_EQ(outcome.downloadError->kind(), c.kind);
        EXPECT_EQ(outcome.downloadError->status(), c.status);
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
    }

    server.route("/missing", HttpResponse::withStatus(404));
    const Outcome missing = download(server.url("/missing"));
    ASSERT_TRUE(missing.downloadError);
    EXPECT_TRUE(missing.downloadError->description().contains("404"));
    EXPECT_EQ(
        missing.downloadError->description(),
        L10n::tr("Il server ha risposto con errore HTTP %ld. Controlla l’indirizzo e l’accesso alla playlist.", 404));
    EXPECT_EQ(DownloadError::size().description(), L10n::tr("La playlist è vuota oppure supera il limite di 256 MB."));
}

TEST_F(PlaylistDownloadTest, AcceptsExactlyTheSizeLimitAndRefusesOneByteMoreWhileStreaming)
{
    struct Case
    {
        const char *name;
        qint64 size;
        HttpFraming framing;
        bool accepted;
    };
    const Case cases[] = {
        {"limit, announced", PlaylistDownload::kMaxBytes, HttpFraming::contentLength, true},
        {"one more, announced", PlaylistDownload::kMaxBytes + 1, HttpFraming::contentLength, false},
        {"one more, unannounced", PlaylistDownload::kMaxBytes + 1, HttpFraming::chunked, false},
        {"far more, unannounced", PlaylistDownload::kMaxBytes + 64 * 1024 * 1024, HttpFraming::chunked, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto response = HttpResponse::generated(c.size, "#EXTINF:-1,Channel\nhttp://example.com/stream.ts\n");
        response.framing = c.framing;
        response.chunkSize = 1024 * 1024;
        server.clearRequests();
        server.route("/big.m3u", response);
        const Outcome outcome = download(server.url("/big.m3u"));
        if (c.accepted) {
            ASSERT_FALSE(outcome.path.isEmpty());
            EXPECT_EQ(QFileInfo(outcome.path).size(), c.size);
            QFile::remove(outcome.path);
        } else {
            ASSERT_TRUE(outcome.downloadError);
            EXPECT_EQ(outcome.downloadError->kind(), DownloadError::Kind::size);
            // The download stops once past the limit instead of taking the whole body first.
            const auto request = server.requests().value(0);
            EXPECT_LE(request.bodyBytesSent, PlaylistDownload::kMaxBytes + 32 * 1024 * 1024);
        }
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
    }
}

TEST_F(PlaylistDownloadTest, AnAnnouncedOversizeIsRefusedBeforeTheBodyArrives)
{
    auto response = HttpResponse::generated(PlaylistDownload::kMaxBytes + 1);
    response.chunkSize = 64 * 1024;
    response.chunkDelay = 20ms; // the whole body would take minutes
    server.route("/huge.m3u", response);

    const Outcome outcome = download(server.url("/huge.m3u"));
    ASSERT_TRUE(outcome.downloadError);
    EXPECT_EQ(outcome.downloadError->kind(), DownloadError::Kind::size);
    EXPECT_TRUE(temporaryFiles().isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().front().responseCompleted);
}

TEST_F(PlaylistDownloadTest, TransferFailuresAreNetworkErrorsAndLeaveNothingBehind)
{
    PlaylistDownload::setTimeoutsForTesting(PlaylistDownload::Timeouts{300ms, 1'500ms});

    auto silent = HttpResponse::text("#EXTM3U\n");
    silent.headerDelay = 3s;
    auto trickling = HttpResponse::generated(10'000'000, "#EXTM3U\n");
    trickling.chunkSize = 1'000;
    trickling.chunkDelay = 100ms; // never idle long enough for the idle time-out
    auto droppedWithLength = HttpResponse::generated(100'000, "#EXTM3U\n");
    droppedWithLength.dropAfter = 5'000;
    auto droppedChunked = droppedWithLength;
    droppedChunked.framing = HttpFraming::chunked;

    const QUrl refused = testsupport::refusingURL("/list.m3u");

    struct Case
    {
        const char *name;
        std::optional<HttpResponse> response;
    };
    const Case cases[] = {
        {"refused connection", std::nullopt},
        {"no answer within the idle time-out", silent},
        {"still trickling at the overall time-out", trickling},
        {"cut off mid-body with a length", droppedWithLength},
        {"cut off mid-body, chunked", droppedChunked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QUrl address = refused;
        if (c.response) {
            server.route("/case", *c.response);
            address = server.url("/case");
        }
        const Outcome outcome = download(address);
        EXPECT_TRUE(outcome.urlError);
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
    }
}

TEST_F(PlaylistDownloadTest, DownloadsWhileTheGuiThreadIsBlocked)
{
    server.route("/list.m3u", HttpResponse::generated(16 * 1024 * 1024, "#EXTM3U\n"));
    QCoro::Task<QString> task = PlaylistDownload::fetch(webURL(server.url("/list.m3u")));

    // No event is processed here: only a download on another thread can make progress.
    bool completed = false;
    for (int i = 0; i < 200 && !completed; ++i) {
        std::this_thread::sleep_for(25ms);
        const auto requests = server.requests();
        completed = !requests.isEmpty() && requests.front().responseCompleted;
    }
    EXPECT_TRUE(completed);

    const QString path = testsupport::awaitTask(std::move(task));
    EXPECT_EQ(QFileInfo(path).size(), 16 * 1024 * 1024);
    QFile::remove(path);
}

TEST_F(PlaylistDownloadTest, AnHttpsAddressIsNeverRedirectedToPlainHttp)
{
    const TrustedLoopbackCertificate trust;
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1,One\nhttp://example.com/1.ts\n";
    server.route("/list.m3u", HttpResponse::text(playlist));

    LoopbackHttpsServer direct("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(playlist.size()) +
                               "\r\nConnection: close\r\n\r\n" + playlist);
    const Outcome served = download(direct.url("/list.m3u"));
    ASSERT_FALSE(served.path.isEmpty()) << (served.urlError ? served.urlError->detail().toStdString() : "");
    QFile file(served.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), playlist);
    QFile::remove(served.path);

    LoopbackHttpsServer downgrade("HTTP/1.1 302 Found\r\nLocation: " + server.url("/list.m3u").toEncoded() +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const Outcome refused = download(downgrade.url("/list.m3u"));
    EXPECT_TRUE(refused.urlError);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

TEST_F(PlaylistDownloadTest, ReportsTheBytesReceivedOfTheAnnouncedLengthAsTheyArrive)
{
    const QByteArray body = testsupport::numberedPlaylist("Slow", 6'000);
    const struct
    {
        const char *name;
        HttpFraming framing;
        qint64 expected;
    } cases[] = {
        {"announced", HttpFraming::contentLength, body.size()},
        {"chunked, no length", HttpFraming::chunked, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto slow = HttpResponse::text(body, "audio/x-mpegurl");
        slow.framing = c.framing;
        slow.chunkSize = 32 * 1024;
        slow.chunkDelay = 10ms;
        server.route("/slow.m3u", slow);
        // The handler runs on the download's own thread.
        std::mutex mutex;
        QList<PlaylistDownload::Progress> reports;
        const QString path = testsupport::awaitTask(PlaylistDownload::fetch(
            webURL(server.url("/slow.m3u")), {}, [&](const PlaylistDownload::Progress &progress) {
                const std::lock_guard lock(mutex);
                reports << progress;
            }));
        QFile::remove(path);

        ASSERT_GE(reports.size(), 3);
        for (qsizetype i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].expected, c.expected);
            if (i > 0) {
                EXPECT_GT(reports[i].received, reports[i - 1].received);
            }
        }
        EXPECT_EQ(reports.last().received, body.size());
    }
}

TEST_F(PlaylistDownloadTest, ABodyBelowTheLowSpeedForAWholeWindowEndsAsAStalledServer)
{
    // A one-second window at 1 KiB/s, and an idle rule and an overall limit far away: the overall
    // limit would end the download as a transfer failure, not as a stalled server.
    PlaylistDownload::setTimeoutsForTesting(PlaylistDownload::Timeouts{5s, 60s, 1s, 1024});
    const QByteArray playlist = playlistOf("Slow", 2000);
    struct Case
    {
        const char *name;
        qint64 chunkSize;
        std::chrono::milliseconds chunkDelay;
        std::optional<qint64> stallAfter; // then silence until the client goes
        bool stalls;
    };
    const Case cases[] = {
        {"one byte every 200 ms", 1, 200ms, std::nullopt, true},
        {"headers and a first piece, then nothing", 64 * 1024, 0ms, 4096, true},
        // Slow, but some 40 times above the rule: it must complete.
        {"40 KiB/s", 4096, 100ms, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto response = HttpResponse::text(playlist);
        response.chunkSize = c.chunkSize;
        response.chunkDelay = c.chunkDelay;
        if (c.stallAfter) {
            response.stallAfter = *c.stallAfter;
            response.hold = std::make_shared<testsupport::HttpHold>(); // never released
        }
        server.route("/slow.m3u", response);
        const Outcome outcome = download(server.url("/slow.m3u"));
        if (!c.stalls) {
            ASSERT_FALSE(outcome.path.isEmpty());
            EXPECT_EQ(contentsOf(outcome.path), playlist);
            QFile::remove(outcome.path);
            continue;
        }
        ASSERT_TRUE(outcome.downloadError);
        EXPECT_EQ(outcome.downloadError->kind(), DownloadError::Kind::stalled);
        EXPECT_EQ(outcome.downloadError->description(),
                  L10n::tr("Il server ha smesso di inviare la playlist o la invia troppo lentamente. Riprova più "
                           "tardi. Il catalogo salvato rimane disponibile."));
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
    }
}
