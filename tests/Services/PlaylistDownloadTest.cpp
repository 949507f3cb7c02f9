#include "Services/PlaylistDownload.h"

#include "App/L10n.h"
#include "Platform/TemporaryFolder.h"
#include "Platform/URLError.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>

using PlaylistDownload::DownloadError;
using testsupport::HttpFraming;
using testsupport::HttpResponse;
using testsupport::permissionsOf;
using testsupport::TestHttpServer;
using testsupport::webURL;
using namespace std::chrono_literals;

namespace {

const QString kInvalidURLText = QStringLiteral("Inserisci un indirizzo completo che inizi con http:// o https://.");

struct Outcome
{
    QString path; // set on success
    std::optional<DownloadError> downloadError;
    std::optional<platform::URLError> urlError;
    bool otherError = false;
};

Outcome download(const QUrl &url)
{
    Outcome outcome;
    try {
        outcome.path = testsupport::awaitTask(PlaylistDownload::fetch(webURL(url)));
    } catch (const DownloadError &error) {
        outcome.downloadError = error;
    } catch (const platform::URLError &error) {
        outcome.urlError = error;
    } catch (...) {
        outcome.otherError = true;
    }
    return outcome;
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

// Makes this process trust the loopback certificate for as long as it lives.
class TrustedLoopbackCertificate
{
public:
    TrustedLoopbackCertificate() : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_saved;
        trusting.addCaCertificate(QSslCertificate(fixture("loopback.crt")));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedLoopbackCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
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
        // Not listed: a chunked body cut off by the server. Qt's HTTP client re-sends the request
        // after the drop and now and then reports the cut-off body as complete; nothing in its
        // reply tells the two apart, so that case cannot be asserted until the client can.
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
