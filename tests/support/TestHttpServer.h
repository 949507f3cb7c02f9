#pragma once

// A loopback HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral port, answering on threads of
// its own so the test's GUI thread may sit in an event loop or block in QCoro::waitFor meanwhile.
// Every response is sent with "Connection: close".
//
//   testsupport::TestHttpServer server;
//   using testsupport::HttpResponse;
//   server.route("/list.m3u", HttpResponse::text("#EXTM3U\n", "audio/x-mpegurl"));
//   server.route("/missing", HttpResponse::withStatus(404));
//   server.route("/huge", [](const testsupport::RecordedRequest &) {
//       auto response = HttpResponse::generated(268'435'457); // produced while sending, costs no memory
//       response.framing = testsupport::HttpFraming::chunked;  // no Content-Length
//       response.chunkDelay = std::chrono::milliseconds(5);
//       response.dropAfter = 1024;                             // close the connection mid-body
//       response.chunkedDrop = testsupport::ChunkedDrop::insideSizeLine;
//       return response;
//   });
//   server.route("/moved", HttpResponse::redirect("https://127.0.0.1:1/elsewhere"));
//   auto hold = std::make_shared<testsupport::HttpHold>();  // a body that stops at 10 % ...
//   auto slow = HttpResponse::text(bigPlaylist);
//   slow.stallAfter = bigPlaylist.size() / 10;
//   slow.hold = hold;                                       // ... until hold->release()
//   server.serveDirectory("/media", mediaFolder);             // typed by extension, Range aware
//   QUrl address = server.url("/list.m3u");
//   ... server.requests().front().header("User-Agent") ...
//
// Handlers run on the server's connection threads, possibly several at once: anything they share
// with the test must be thread-safe (an atomic, a mutex).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace testsupport {

// What the server received, in arrival order; the body bytes counters are filled in as it answers.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // as sent: path and query
    QByteArray path; // percent-decoded, without the query
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 bodyBytesSent = 0;
    bool responseCompleted = false; // the whole response went out before the connection closed

    // The first header of that name, compared case-insensitively; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// A body of known size read by offset, so a range or a huge body is produced only as it is sent.
class HttpBody
{
public:
    virtual ~HttpBody() = default;
    virtual qint64 size() const = 0;
    // Fills `out` with `length` bytes from `offset`; false when the bytes cannot be read.
    virtual bool read(qint64 offset, char *out, qint64 length) const = 0;
};

enum class HttpFraming {
    contentLength,
    chunked,
    closeDelimited, // no length at all: the body ends when the connection closes
};

// Where a chunked body stops when `dropAfter` cuts it, as servers that die mid-body leave it.
enum class ChunkedDrop {
    insideData, // the chunk holding byte `dropAfter` announces its whole size, then only the bytes before it come
    insideSizeLine, // the chunks before byte `dropAfter` come whole, then part of the next size line
    beforeNextChunk, // the chunks before byte `dropAfter` come whole and nothing else; with `dropAfter`
                     // at the body's size, that is right before the last chunk
};

// Holds bodies at their `stallAfter` byte until the test lets them go, so a client can be caught mid-transfer at a
// known share of the body. A client that goes away meanwhile, or the server stopping, ends the wait.
class HttpHold
{
public:
    // Sends the rest of every body held here, now and from now on.
    void release();
    // A response has sent everything before its hold and waits there.
    bool isReached() const;

    // The server's side: marks the hold reached and waits up to `slice`; true once released.
    bool waitForRelease(std::chrono::milliseconds slice);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    bool m_isReached = false;
};

struct HttpResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::shared_ptr<const HttpBody> body;
    HttpFraming framing = HttpFraming::contentLength;
    std::chrono::milliseconds headerDelay{0};
    std::chrono::milliseconds chunkDelay{0}; // between two writes of `chunkSize` bytes
    qint64 chunkSize = 64 * 1024;
    std::optional<qint64> dropAfter; // close the connection after this many body bytes
    // Once this many body bytes are out, send nothing for `stallFor`, then go on: a server that
    // stops answering for a while and comes back. The bytes before it go out as one write.
    std::optional<qint64> stallAfter;
    std::chrono::milliseconds stallFor{0};
    // For a chunked body: where the drop falls. Unlike `insideData`, the other two always drop,
    // with `dropAfter` taken as at most the body's size.
    ChunkedDrop chunkedDrop = ChunkedDrop::insideData;
    bool acceptRanges = false; // honour "Range: bytes=..." on a 200 with a body
    // With `stallAfter`: the stall lasts until this is released instead of for `stallFor`.
    std::shared_ptr<HttpHold> hold;
    std::optional<QByteArray> raw; // sent verbatim instead of a response, then the connection closes

    static HttpResponse text(QByteArray body, QByteArray contentType = "text/plain; charset=utf-8", int status = 200);
    static HttpResponse withStatus(int status, QByteArray body = {});
    // `size` bytes repeating `pattern`, generated while they are sent.
    static HttpResponse generated(qint64 size, QByteArray pattern = "0123456789abcdefghijklmnopqrstuvwxyz\n");
    static HttpResponse redirect(const QByteArray &location, int status = 302);
    // A file on disk, typed by extension, with Range support; 404 when it cannot be opened.
    static HttpResponse file(const QString &path);
    static HttpResponse rawBytes(QByteArray bytes);

    HttpResponse &setHeader(const QByteArray &name, const QByteArray &value);
};

using HttpHandler = std::function<HttpResponse(const RecordedRequest &)>;

class TestHttpServer
{
public:
    // Starts listening at once; a server that cannot bind fails the test that made it.
    TestHttpServer();
    ~TestHttpServer();

    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    QUrl url(const QString &pathAndQuery) const;

    // Exact path matches win over directory prefixes; anything unmatched answers 404.
    void route(const QByteArray &path, HttpHandler handler);
    void route(const QByteArray &path, HttpResponse response);
    // Files under `folder` at `prefix`/<relative path>; paths escaping the folder answer 404.
    void serveDirectory(const QByteArray &prefix, const QString &folder);

    QList<RecordedRequest> requests() const;
    void clearRequests();

    // Stops accepting, cuts every open connection and joins the threads; the port then refuses.
    void stop();

    // The Content-Type the server sends for a file name.
    static QByteArray contentTypeFor(const QString &fileName);

private:
    class Private;
    std::unique_ptr<Private> d;
};

// An address on 127.0.0.1 whose port refuses every connection for the whole run: the port stays
// bound but never listens, so no other server started meanwhile (by this process or a test
// running beside it) can take it over, as a stopped server's port could be.
QUrl refusingURL(const QString &pathAndQuery);

} // namespace testsupport
