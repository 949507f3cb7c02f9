// The loopback server is what every download and playback test stands on, so its framing, ranges
// and drops are checked here against Qt's own HTTP client.
#include "support/TestHttpServer.h"
#include "support/TestHelpers.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using testsupport::HttpFraming;
using testsupport::HttpResponse;
using testsupport::TestHttpServer;

namespace {

// What the tests compare from one reply, copied out before the reply is deleted; status stays 0
// when no HTTP status came back, as with a refused connection.
struct Fetched
{
    bool finished = false;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentRange;
    QByteArray contentType;
    QByteArray acceptRanges;
    bool hasContentLength = false;
    QByteArray location;
};

// Sends one GET through its own manager and waits up to 20 seconds for the reply to finish.
// finished is false if that wait ran out, and the other fields then hold whatever had arrived.
// Redirects are manual, so a 301 comes back as itself instead of being followed to its Location.
// An empty range sends no Range header, so the server answers with the whole body.
Fetched get(const QUrl &url, const QByteArray &range = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // Declared after the manager, so the reply is destroyed before the manager that made it.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    Fetched fetched;
    fetched.finished = testsupport::waitUntil([&] { return reply->isFinished(); }, 20'000);
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.error = reply->error();
    fetched.body = reply->readAll();
    fetched.contentRange = reply->rawHeader("Content-Range");
    fetched.contentType = reply->rawHeader("Content-Type");
    fetched.acceptRanges = reply->rawHeader("Accept-Ranges");
    fetched.hasContentLength = reply->hasRawHeader("Content-Length");
    fetched.location = reply->rawHeader("Location");
    return fetched;
}

// Everything the server sends for one GET, until it closes the connection.
QByteArray rawGet(const TestHttpServer &server, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket.waitForConnected(5'000))
        return {};
    // The client never closes; the loop below ends when the server closes the connection, or after
    // 10 seconds. A failed connect returns an empty array.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 10'000) {
        socket.waitForReadyRead(500);
        received += socket.readAll();
    }
    // Picks up bytes that were still buffered when the state changed and the loop stopped.
    return received + socket.readAll();
}

// 100 bytes cycling through A to Z, so byte i is 'A' + i % 26: byte 26 is 'A' again and byte 99 is
// 'V'. A range from the wrong offset therefore shows up as wrong content.
QByteArray sampleBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 100; ++i)
        bytes.append(char('A' + i % 26));
    return bytes;
}

} // namespace

TEST(TestHttpServer, ServesFilesWithTypesAndByteRanges)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray bytes = sampleBytes();
    for (const char *name : {"clip.mp4", "live.m3u8", "segment.ts", "film.mkv"})
        ASSERT_TRUE(testsupport::writeFile(folder.filePath(QString::fromLatin1(name)), bytes));
    TestHttpServer server;
    server.serveDirectory("/media", folder.path());

    struct Case
    {
        const char *path;
        QByteArray range;
        int status;
        QByteArray contentRange;
        QByteArray body;
        QByteArray contentType;
    };
    const Case cases[] = {
        {"/media/clip.mp4", {}, 200, {}, bytes, "video/mp4"},
        {"/media/clip.mp4", "bytes=0-9", 206, "bytes 0-9/100", bytes.left(10), "video/mp4"},
        {"/media/clip.mp4", "bytes=90-", 206, "bytes 90-99/100", bytes.mid(90), "video/mp4"},
        {"/media/clip.mp4", "bytes=-5", 206, "bytes 95-99/100", bytes.right(5), "video/mp4"},
        {"/media/clip.mp4", "bytes=95-400", 206, "bytes 95-99/100", bytes.mid(95), "video/mp4"},
        {"/media/clip.mp4", "bytes=100-", 416, "bytes */100", {}, "video/mp4"},
        {"/media/live.m3u8", {}, 200, {}, bytes, "application/vnd.apple.mpegurl"},
        {"/media/segment.ts", "bytes=10-19", 206, "bytes 10-19/100", bytes.mid(10, 10), "video/mp2t"},
        {"/media/film.mkv", {}, 200, {}, bytes, "video/x-matroska"},
        {"/media/absent.mp4", {}, 404, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range.toStdString());
        const Fetched fetched = get(server.url(QString::fromLatin1(c.path)), c.range);
        ASSERT_TRUE(fetched.finished);
        EXPECT_EQ(fetched.status, c.status);
        EXPECT_EQ(fetched.contentRange, c.contentRange);
        // Every served answer, including the 416 one, must advertise byte ranges; a 404 is checked
        // only for status and Content-Range.
        if (c.status != 404) {
            EXPECT_EQ(fetched.body, c.body);
            EXPECT_EQ(fetched.contentType, c.contentType);
            EXPECT_EQ(fetched.acceptRanges, "bytes");
        }
    }
}

TEST(TestHttpServer, FramesGeneratedBodiesDropsAndRedirects)
{
    TestHttpServer server;
    const qint64 size = 300'000;
    // Each pass routes /generated again with another framing, and a pass only passes if the new
    // response replaced the old one. Whatever the framing, all 300,000 bytes of repeated "abc"
    // must arrive with no error. Only length framing may carry Content-Length: chunked and
    // close-delimited bodies end by other means.
    for (const auto framing : {HttpFraming::contentLength, HttpFraming::chunked, HttpFraming::closeDelimited}) {
        auto response = HttpResponse::generated(size, "abc");
        response.framing = framing;
        response.chunkSize = 7'000;
        response.chunkDelay = std::chrono::milliseconds(1);
        server.route("/generated", response);
        const Fetched fetched = get(server.url("/generated"));
        ASSERT_TRUE(fetched.finished);
        EXPECT_EQ(fetched.error, QNetworkReply::NoError);
        EXPECT_EQ(fetched.body.size(), size);
        EXPECT_TRUE(fetched.body.startsWith("abcabc"));
        EXPECT_EQ(fetched.hasContentLength, framing == HttpFraming::contentLength);
    }

    // Read with a plain socket: Qt's client may send the request again after a drop, and now and
    // then reports the cut body as complete, which says nothing about the server.
    auto dropped = HttpResponse::generated(size);
    // The head still promises all 300,000 bytes, but the server stops after the first 1,000 body
    // bytes.
    dropped.dropAfter = 1'000;
    server.route("/dropped", dropped);
    // Cleared so that requests() holds only this request's record.
    server.clearRequests();
    const QByteArray cut = rawGet(server, "/dropped");
    const qsizetype headEnd = cut.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0);
    EXPECT_TRUE(cut.left(headEnd).contains("Content-Length: 300000"));
    // headEnd + 4 skips the blank line's "\r\n\r\n", so what remains is the body alone.
    EXPECT_EQ(cut.size() - (headEnd + 4), 1'000);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().last().responseCompleted);
    EXPECT_EQ(server.requests().last().bodyBytesSent, 1'000);

    // Nothing listens on port 1; because get keeps redirects manual, the 301 and its Location come
    // back without any connection to that address.
    server.route("/moved", HttpResponse::redirect("https://127.0.0.1:1/elsewhere", 301));
    const Fetched moved = get(server.url("/moved"));
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.location, "https://127.0.0.1:1/elsewhere");
}

TEST(TestHttpServer, CutsChunkedBodiesWhereEachDropFalls)
{
    TestHttpServer server;
    // 10,000 bytes of repeated "abc". In 4,096-byte chunks that makes chunks of 4,096, 4,096 and
    // 8,192 to 10,000, that is 1,808 bytes.
    const QByteArray body = QByteArray("abc").repeated(4'000).left(10'000);
    // One complete chunk on the wire: hex size line, CRLF, data, CRLF. For example, chunk(4'096,
    // 904) is "388\r\n", then 904 bytes, then "\r\n", and 4,096 is written "1000".
    const auto chunk = [&](qsizetype from, qsizetype size) {
        return QByteArray::number(size, 16) + "\r\n" + body.mid(from, size) + "\r\n";
    };
    struct Case
    {
        const char *name;
        testsupport::ChunkedDrop drop;
        qint64 dropAfter;
        QByteArray sent; // the body as it goes out, chunk framing included
        qint64 bodyBytes;
    };
    // Each case is traced to the byte. insideData at 5,000 sends the next full size line "1000"
    // and then 904 data bytes. insideSizeLine at 5,000 closes a chunk shortened to 904 bytes, then
    // sends only "100" of the next size line. At 10,000 it sends the "0" of the last chunk's size
    // line without its CRLF. beforeNextChunk ends right after a whole chunk. bodyBytes counts data
    // bytes only, never framing.
    const Case cases[] = {
        {"inside a chunk's data", testsupport::ChunkedDrop::insideData, 5'000,
         chunk(0, 4'096) + "1000\r\n" + body.mid(4'096, 904), 5'000},
        {"inside a size line", testsupport::ChunkedDrop::insideSizeLine, 5'000,
         chunk(0, 4'096) + chunk(4'096, 904) + "100", 5'000},
        {"inside the last chunk's size line", testsupport::ChunkedDrop::insideSizeLine, 10'000,
         chunk(0, 4'096) + chunk(4'096, 4'096) + chunk(8'192, 1'808) + "0", 10'000},
        {"right before the last chunk", testsupport::ChunkedDrop::beforeNextChunk, 10'000,
         chunk(0, 4'096) + chunk(4'096, 4'096) + chunk(8'192, 1'808), 10'000},
        {"between two chunks", testsupport::ChunkedDrop::beforeNextChunk, 4'096, chunk(0, 4'096), 4'096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto response = HttpResponse::generated(body.size(), "abc");
        response.framing = HttpFraming::chunked;
        response.chunkSize = 4'096;
        response.dropAfter = c.dropAfter;
        response.chunkedDrop = c.drop;
        server.route("/cut", response);
        server.clearRequests();
        const QByteArray received = rawGet(server, "/cut");
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        ASSERT_GT(headEnd, 0);
        EXPECT_TRUE(received.left(headEnd).contains("Transfer-Encoding: chunked"));
        // The comparison is exact, so one extra byte fails the case, such as a CRLF or the
        // terminating zero chunk.
        EXPECT_EQ(received.mid(headEnd + 4), c.sent);
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_FALSE(server.requests().last().responseCompleted);
        EXPECT_EQ(server.requests().last().bodyBytesSent, c.bodyBytes);
    }
}

TEST(TestHttpServer, RecordsRequestsAndRefusesAfterStop)
{
    TestHttpServer server;
    // The route uses the decoded path, and the request below arrives percent-encoded with a query
    // string.
    server.route("/with space", HttpResponse::text("ok"));
    const Fetched fetched = get(server.url("/with%20space?x=1"));
    EXPECT_EQ(fetched.body, "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.front().method, "GET");
    // The record keeps path decoded and without the query, and target exactly as sent.
    EXPECT_EQ(requests.front().path, "/with space");
    EXPECT_EQ(requests.front().target, "/with%20space?x=1");
    // The lowercase name has to find the header Qt's client sent.
    EXPECT_TRUE(requests.front().hasHeader("user-agent"));
    EXPECT_TRUE(requests.front().responseCompleted);

    // Taken before stop, so the second request goes to the port the server had been listening on.
    const QUrl address = server.url("/with%20space");
    server.stop();
    const Fetched refused = get(address);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.error, QNetworkReply::ConnectionRefusedError);
}

TEST(TestHttpServer, HoldsABodyAtItsByteUntilReleasedOrTheClientGoes)
{
    TestHttpServer server;
    const QByteArray body = sampleBytes();
    auto hold = std::make_shared<testsupport::HttpHold>();
    auto held = HttpResponse::text(body);
    // The server sends 40 body bytes, then waits on the shared hold until release; the body is 100
    // bytes long.
    held.stallAfter = 40;
    held.hold = hold;
    server.route("/held", held);

    // Released: the whole body, after exactly 40 bytes before the hold.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url(QStringLiteral("/held")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hold->isReached(); }, 10'000));
    // The client must see exactly the 40 bytes sent before the hold, and the reply must still be
    // open.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply->bytesAvailable() == 40; }, 10'000));
    EXPECT_EQ(server.requests().front().bodyBytesSent, 40);
    EXPECT_FALSE(reply->isFinished());
    // Release lets the remaining 60 bytes go, so the full 100 arrive and the reply finishes.
    hold->release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, 10'000));
    EXPECT_EQ(reply->readAll(), body);

    // A client that goes away while held ends the response where it stood.
    server.clearRequests();
    // A fresh, unreleased hold for the second request.
    auto secondHold = std::make_shared<testsupport::HttpHold>();
    held.hold = secondHold;
    server.route("/held", held);
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(socket.waitForConnected(5'000));
        socket.write("GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(testsupport::waitUntil([&] { return secondHold->isReached(); }, 10'000));
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !server.requests().isEmpty() && server.requests().front().bodyBytesSent == 40; }, 10'000));
    // Gives the server time to act further after the disconnect; the record must still show 40
    // bytes and an unfinished response.
    QTest::qWait(300);
    EXPECT_FALSE(server.requests().front().responseCompleted);
    EXPECT_EQ(server.requests().front().bodyBytesSent, 40);
}
