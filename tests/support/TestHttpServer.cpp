#include "TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

// readRequest gives up on a client once this many bytes have arrived without the blank line that
// ends the head.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
// A larger Content-Length is capped here: only this many body bytes are awaited, and anything
// beyond stays unread.
constexpr qint64 kMaxRequestBodyBytes = 16 * 1024 * 1024;
// Upper bound for a response's chunkSize, which also bounds the send buffer each connection
// allocates.
constexpr qint64 kMaxChunkBytes = 8 * 1024 * 1024;
// Timeout of every poll and hold wait, so loops notice `stopping` within about this long; request
// patience is counted in these slices.
constexpr int kPollSliceMs = 50;
// A client that connects and says nothing for this long is dropped.
constexpr int kRequestPatienceMs = 10'000;

// Repeats a partial read or write (`step` takes the bytes done so far) until `length` bytes are
// through; false on an error or an early end. Each pass moves something or fails, so the bound
// only guards against a broken descriptor.
template<typename Step> bool transferAll(qint64 length, Step step)
{
    qint64 done = 0;
    // The attempt cap does not limit progress: a step that moves bytes or fails ends the loop well
    // before it.
    for (qint64 attempt = 0; done < length && attempt < 100'000'000; ++attempt) {
        const ssize_t n = step(done);
        // An interrupted call moves nothing and is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as an early end: the peer closed the socket, or pread reached the end of the
        // file.
        if (n <= 0)
            return false;
        // Example: length 10 with steps returning 4 and then 6 makes done 4, then 10, and the loop
        // returns true.
        done += n;
    }
    return done == length;
}

// Sole owner of a descriptor: it is closed on destruction or on reset, and copying is deleted so
// no two owners close the same number.
class OwnedFd
{
public:
    explicit OwnedFd(int fd = -1) : m_fd(fd) { }
    ~OwnedFd() { reset(); }
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Relies on the caller keeping offset + length within size(); serve keeps its reads inside the
// body's length.
class BytesBody : public HttpBody
{
public:
    explicit BytesBody(QByteArray bytes) : m_bytes(std::move(bytes)) { }
    qint64 size() const override { return m_bytes.size(); }
    bool read(qint64 offset, char *out, qint64 length) const override
    {
        std::copy_n(m_bytes.constData() + offset, length, out);
        return true;
    }

private:
    QByteArray m_bytes;
};

class PatternBody : public HttpBody
{
public:
    PatternBody(qint64 size, QByteArray pattern) : m_size(size), m_pattern(std::move(pattern))
    {
        // An empty pattern would make the period zero and the modulo below undefined, so it falls
        // back to one byte.
        if (m_pattern.isEmpty())
            m_pattern = "x";
    }
    qint64 size() const override { return m_size; }
    bool read(qint64 offset, char *out, qint64 length) const override
    {
        const qint64 period = m_pattern.size();
        for (qint64 i = 0; i < length; ++i)
            out[i] = m_pattern.at((offset + i) % period);
        return true;
    }

private:
    qint64 m_size;
    QByteArray m_pattern;
};

// pread keeps no file position, so one descriptor serves concurrent range requests.
class FileBody : public HttpBody
{
public:
    // Takes ownership of `fd`, which closes when the last shared_ptr to this body goes, possibly
    // after many responses share it.
    FileBody(int fd, qint64 size) : m_fd(fd), m_size(size) { }
    qint64 size() const override { return m_size; }
    bool read(qint64 offset, char *out, qint64 length) const override
    {
        return transferAll(length, [&](qint64 done) {
            return ::pread(m_fd.get(), out + done, size_t(length - done), off_t(offset + done));
        });
    }

private:
    OwnedFd m_fd;
    qint64 m_size;
};

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {416, "Range Not Satisfiable"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    // A code missing from the table still gets a phrase, so the status line stays well formed.
    return phrases.value(status, "Status");
}

// For these statuses serve sends neither a Content-Length nor body bytes.
bool statusForbidsBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

struct ByteRange
{
    qint64 first = 0;
    qint64 length = 0;
};

// A single "bytes=" range: none when the header is to be ignored (absent, malformed or several
// ranges), a zero-length range when it cannot be satisfied.
std::optional<ByteRange> parseRange(const QByteArray &header, qint64 size)
{
    // Several ranges are not supported, so the header is ignored and the whole body goes out as a
    // 200.
    if (!header.startsWith("bytes=") || header.contains(','))
        return std::nullopt;
    const QByteArray range = header.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArray startText = range.left(dash).trimmed();
    const QByteArray endText = range.mid(dash + 1).trimmed();
    bool ok = true;
    // Suffix form "bytes=-N", meaning the last N bytes. With size 100, "-30" gives first 70 and
    // length 30, and "-500" gives first 0 and length 100.
    if (startText.isEmpty()) {
        const qint64 suffix = endText.toLongLong(&ok);
        if (!ok || suffix < 0)
            return std::nullopt;
        // "-0", or any suffix of an empty body, cannot be satisfied, and serve answers it with
        // 416.
        if (suffix == 0 || size == 0)
            return ByteRange{};
        const qint64 first = std::max<qint64>(0, size - suffix);
        return ByteRange{first, size - first};
    }
    const qint64 first = startText.toLongLong(&ok);
    if (!ok || first < 0)
        return std::nullopt;
    // Open-ended "bytes=N-" runs to the last byte.
    qint64 last = size - 1;
    if (!endText.isEmpty()) {
        last = endText.toLongLong(&ok);
        if (!ok || last < first)
            return std::nullopt;
        // An end past the body is clamped. With size 100, "bytes=90-200" gives first 90, last 99
        // and length 10.
        last = std::min(last, size - 1);
    }
    // Tested after parsing, so "bytes=200-100" is malformed and ignored, while "bytes=150-" on 100
    // bytes is unsatisfiable.
    if (first >= size)
        return ByteRange{};
    return ByteRange{first, last - first + 1};
}

} // namespace

// Linear scan in arrival order, so the first of several same-named headers wins.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

HttpResponse HttpResponse::text(QByteArray body, QByteArray contentType, int status)
{
    HttpResponse response;
    response.status = status;
    // Default framing is Content-Length, taken from the byte array's size when sent.
    response.body = std::make_shared<BytesBody>(std::move(body));
    response.setHeader("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::withStatus(int status, QByteArray body)
{
    return text(std::move(body), "text/plain; charset=utf-8", status);
}

void HttpHold::release()
{
    {
        // The flag is set under the lock so a waiter cannot miss it. It is never cleared, so every
        // later waitForRelease returns at once.
        std::lock_guard lock(m_mutex);
        m_isReleased = true;
    }
    m_released.notify_all();
}

bool HttpHold::isReached() const
{
    std::lock_guard lock(m_mutex);
    return m_isReached;
}

bool HttpHold::waitForRelease(std::chrono::milliseconds slice)
{
    std::unique_lock lock(m_mutex);
    // Marks the hold reached on every call, before waiting. The predicate also makes a wait after
    // release return immediately and covers spurious wakeups.
    m_isReached = true;
    return m_released.wait_for(lock, slice, [this] { return m_isReleased; });
}

HttpResponse HttpResponse::generated(qint64 size, QByteArray pattern)
{
    HttpResponse response;
    // Status stays 200 and acceptRanges stays off, so Range headers on a generated body are
    // ignored.
    response.body = std::make_shared<PatternBody>(size, std::move(pattern));
    response.setHeader("Content-Type", "application/octet-stream");
    return response;
}

HttpResponse HttpResponse::redirect(const QByteArray &location, int status)
{
    // An empty plain-text body carrying a Location header.
    HttpResponse response = withStatus(status);
    response.setHeader("Location", location);
    return response;
}

HttpResponse HttpResponse::file(const QString &path)
{
    // Opened here, once per call. With the route overload that copies one response, every request
    // reads through this same descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    // Directories and other non-regular files answer 404 like a missing file. The size is fixed at
    // this fstat.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return withStatus(404, "no such file\n");
    }
    HttpResponse response;
    response.body = std::make_shared<FileBody>(fd, qint64(info.st_size));
    response.acceptRanges = true;
    response.setHeader("Content-Type", TestHttpServer::contentTypeFor(path));
    return response;
}

HttpResponse HttpResponse::rawBytes(QByteArray bytes)
{
    HttpResponse response;
    // No status or body is set; serve sends only these bytes.
    response.raw = std::move(bytes);
    return response;
}

HttpResponse &HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Replaces the value of the first case-insensitive match, keeping its spelling and position;
    // otherwise appends. Returns *this for chaining.
    auto existing = std::find_if(headers.begin(), headers.end(), [&](const auto &entry) {
        return entry.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (existing != headers.end())
        existing->second = value;
    else
        headers.emplaceBack(name, value);
    return *this;
}

QByteArray TestHttpServer::contentTypeFor(const QString &fileName)
{
    static const QHash<QString, QByteArray> types = {
        {"m3u8", "application/vnd.apple.mpegurl"},
        {"m3u", "audio/x-mpegurl"},
        {"ts", "video/mp2t"},
        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},
        {"m4a", "audio/mp4"},
        {"mkv", "video/x-matroska"},
        {"webm", "video/webm"},
        {"mp3", "audio/mpeg"},
        {"aac", "audio/aac"},
        {"srt", "application/x-subrip"},
        {"vtt", "text/vtt"},
        {"txt", "text/plain; charset=utf-8"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"svg", "image/svg+xml"},
    };
    // The lower-cased text after the last dot decides, so "LIST.M3U8" is an HLS playlist and
    // "a.tar.gz" falls back to octet-stream.
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

class TestHttpServer::Private
{
public:
    // Kept in a std::list so each element's address stays valid for its thread while others are
    // added or erased.
    struct Connection
    {
        std::thread thread;
        int fd = -1; // guarded by the mutex; -1 once the connection thread closed it
        // Set by the connection thread as its last step. reapFinished joins and erases only
        // entries where it is set.
        std::atomic<bool> finished = false;
    };

    OwnedFd listener;
    quint16 port = 0;
    std::thread acceptor;
    // Read without the mutex by the loops, but set under it so pause's predicate wait cannot miss
    // the change.
    std::atomic<bool> stopping = false;
    // Touched only from the owner's thread by the constructor and stop(); it makes stop() run
    // once.
    bool stopped = false;

    mutable std::mutex mutex;
    std::condition_variable wakeUp;
    QHash<QByteArray, HttpHandler> routes;
    QList<std::pair<QByteArray, QString>> folders;
    // Shared so serve can keep updating its record's send counters after clearRequests drops the
    // list's reference.
    std::vector<std::shared_ptr<RecordedRequest>> records;
    std::list<Connection> connections;

    void acceptLoop();
    void serve(Connection *connection, int fd);
    bool pause(std::chrono::milliseconds delay);
    bool sendAll(int fd, const char *data, qint64 length);
    // False when the client went away or the server stopped before the hold was released.
    bool holdUntilReleased(int fd, HttpHold &hold);
    std::optional<RecordedRequest> readRequest(int fd);
    HttpResponse respond(const RecordedRequest &request);
    void reapFinished();
};

TestHttpServer::TestHttpServer() : d(std::make_unique<Private>())
{
    d->listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then reports the chosen port.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (d->listener.get() < 0 || ::bind(d->listener.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(d->listener.get(), 64) != 0 ||
        ::getsockname(d->listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ADD_FAILURE() << "the test HTTP server cannot listen on 127.0.0.1: " << std::strerror(errno);
        // Marks the server stopped so stop() and the destructor do nothing; port() stays 0.
        d->stopped = true;
        return;
    }
    d->port = ntohs(address.sin_port);
    // Started last, once the port is known, so acceptLoop never sees a half-built server.
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

quint16 TestHttpServer::port() const
{
    return d->port;
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(pathAndQuery));
}

void TestHttpServer::route(const QByteArray &path, HttpHandler handler)
{
    std::lock_guard lock(d->mutex);
    // A second route for the same path replaces the first, for requests whose respond runs
    // afterwards.
    d->routes.insert(path, std::move(handler));
}

void TestHttpServer::route(const QByteArray &path, HttpResponse response)
{
    // The lambda holds a copy of the response, so every request shares its body and hold through
    // the shared pointers.
    route(path, [response](const RecordedRequest &) { return response; });
}

void TestHttpServer::serveDirectory(const QByteArray &prefix, const QString &folder)
{
    QByteArray normalised = prefix;
    // "/media/" and "/media" register the same prefix; respond adds the '/' back when matching.
    while (normalised.endsWith('/'))
        normalised.chop(1);
    std::lock_guard lock(d->mutex);
    // Canonicalised so respond's containment check compares resolved paths on both sides.
    d->folders.emplaceBack(normalised, QFileInfo(folder).canonicalFilePath());
}

QList<RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    // A snapshot: counters the server updates later do not reach copies already returned.
    QList<RecordedRequest> copies;
    copies.reserve(qsizetype(d->records.size()));
    for (const auto &record : d->records)
        copies.append(*record);
    return copies;
}

void TestHttpServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->records.clear();
}

void TestHttpServer::stop()
{
    if (d->stopped)
        return;
    d->stopped = true;
    {
        std::lock_guard lock(d->mutex);
        // Set under the mutex so acceptLoop's re-check under the same lock either sees it or has
        // already listed its connection for shutdown here.
        d->stopping = true;
        for (auto &connection : d->connections) {
            if (connection.fd >= 0)
                ::shutdown(connection.fd, SHUT_RDWR);
        }
    }
    d->wakeUp.notify_all();
    if (d->acceptor.joinable())
        d->acceptor.join();
    // Joined only after the acceptor, so no connection can be added to the list during this loop.
    for (auto &connection : d->connections) {
        if (connection.thread.joinable())
            connection.thread.join();
    }
    d->connections.clear();
    // Closed last; the port refuses connections from then on.
    d->listener.reset();
}

void TestHttpServer::Private::acceptLoop()
{
    while (!stopping) {
        pollfd waiting = {listener.get(), POLLIN, 0};
        // The timeout lets the loop notice `stopping` even when no client connects.
        if (::poll(&waiting, 1, kPollSliceMs) <= 0)
            continue;
        const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex);
        // Checked again under the lock, pairing with stop(), so no thread starts after stop() has
        // begun shutting connections down.
        if (stopping) {
            ::close(fd);
            break;
        }
        // Called while the mutex is held; it joins finished threads here, so they do not pile up
        // over a long test.
        reapFinished();
        Connection &connection = connections.emplace_back();
        connection.fd = fd;
        // Capturing the list element by reference is sound because list elements never move.
        connection.thread = std::thread([this, &connection, fd] { serve(&connection, fd); });
    }
}

void TestHttpServer::Private::reapFinished()
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->finished) {
            it->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

bool TestHttpServer::Private::pause(std::chrono::milliseconds delay)
{
    // No delay takes no lock and only reports whether the server is still running.
    if (delay.count() <= 0)
        return !stopping;
    std::unique_lock lock(mutex);
    // Returns false when stop() woke the wait, true when the whole delay passed.
    return !wakeUp.wait_for(lock, delay, [this] { return stopping.load(); });
}

bool TestHttpServer::Private::holdUntilReleased(int fd, HttpHold &hold)
{
    while (!stopping) {
        if (hold.waitForRelease(std::chrono::milliseconds(kPollSliceMs)))
            return true;
        // The client sends nothing more: readable now means it closed (or reset) the connection.
        pollfd watch{fd, POLLIN, 0};
        // Zero timeout: only a check between slices of the hold wait.
        if (::poll(&watch, 1, 0) > 0) {
            char byte;
            // Peeking consumes nothing. 0 means an orderly close and a negative value a reset or
            // error, while bytes the client sent leave the wait going.
            if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return false;
        }
    }
    return false;
}

bool TestHttpServer::Private::sendAll(int fd, const char *data, qint64 length)
{
    return transferAll(length,
                       [&](qint64 done) { return ::send(fd, data + done, size_t(length - done), MSG_NOSIGNAL); });
}

std::optional<RecordedRequest> TestHttpServer::Private::readRequest(int fd)
{
    QByteArray buffer;
    char chunk[8192];
    qsizetype headEnd = -1;
    int waitedMs = 0;
    // One patient read: bytes appended (true), nothing yet (false), or the connection is over (none).
    const auto receiveInto = [&](QByteArray &into) -> std::optional<bool> {
        pollfd waiting = {fd, POLLIN, 0};
        // Only idle slices count toward patience, so a client that trickles bytes is never
        // dropped. A poll error falls through to recv, which reports it.
        if (::poll(&waiting, 1, kPollSliceMs) == 0) {
            waitedMs += kPollSliceMs;
            return false;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            return false;
        if (n <= 0)
            return std::nullopt;
        into.append(chunk, n);
        return true;
    };
    while (headEnd < 0) {
        // Checked before every read: the head cap, the patience and stop() all end the read here.
        if (stopping || buffer.size() > kMaxHeadBytes || waitedMs > kRequestPatienceMs)
            return std::nullopt;
        const std::optional<bool> received = receiveInto(buffer);
        if (!received)
            return std::nullopt;
        if (*received)
            headEnd = buffer.indexOf("\r\n\r\n");
    }

    RecordedRequest request;
    // Splitting on '\n' and trimming each line also drops the '\r' of CRLF endings.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // At least a method and a target are needed; the protocol version is ignored.
    if (requestLine.size() < 2)
        return std::nullopt;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    const qsizetype query = request.target.indexOf('?');
    // Decoded without the query: target "/a%20b?x=1" gives path "/a b".
    request.path = QUrl::fromPercentEncoding(query < 0 ? request.target : request.target.left(query)).toUtf8();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no name before its colon is dropped.
        if (colon > 0)
            request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }

    // Bytes already read past the blank line are the start of the body.
    request.body = buffer.mid(headEnd + 4);
    // A missing or non-numeric Content-Length reads as 0, so no body is awaited; chunked request
    // bodies are not decoded.
    const qint64 expected = std::min(request.header("Content-Length").toLongLong(), kMaxRequestBodyBytes);
    // The body phase gets its own patience.
    waitedMs = 0;
    while (request.body.size() < expected) {
        // Only a closed connection (nullopt) ends this; an idle slice returns false inside the
        // optional and the loop goes on.
        if (stopping || waitedMs > kRequestPatienceMs || !receiveInto(request.body))
            return std::nullopt;
    }
    return request;
}

HttpResponse TestHttpServer::Private::respond(const RecordedRequest &request)
{
    HttpHandler handler;
    QString file;
    {
        std::lock_guard lock(mutex);
        // An exact route wins before any folder is tried.
        handler = routes.value(request.path);
        if (!handler) {
            qsizetype longest = -1;
            for (const auto &[prefix, folder] : folders) {
                // The longest matching prefix wins: for "/m/x/a.ts", "/m/x" beats "/m". The added
                // '/' keeps "/media" from matching "/mediafoo/a".
                if (!request.path.startsWith(prefix + '/') || prefix.size() <= longest)
                    continue;
                const QString relative = QString::fromUtf8(request.path.mid(prefix.size() + 1));
                // Resolves "..", "." and symlinks; a file that does not exist gives an empty path,
                // which fails the check below.
                const QString candidate = QFileInfo(QDir(folder).filePath(relative)).canonicalFilePath();
                // A path resolving outside the folder, as "/media/../secret" would, is skipped and
                // so answers 404.
                if (!candidate.startsWith(folder + QLatin1Char('/')))
                    continue;
                longest = prefix.size();
                file = candidate;
            }
        }
    }
    // Called outside the lock, so a handler may call route or requests, or block, without stalling
    // other connections.
    if (handler)
        return handler(request);
    if (!file.isEmpty())
        return HttpResponse::file(file);
    return HttpResponse::withStatus(404, "no route\n");
}

void TestHttpServer::Private::serve(Connection *connection, int fd)
{
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            // Cleared under the lock before the close, so stop() never shuts down a descriptor
            // number the system has since reused.
            connection->fd = -1;
        }
        ::close(fd);
        connection->finished = true;
    };

    std::optional<RecordedRequest> received = readRequest(fd);
    if (!received) {
        finish();
        return;
    }
    auto record = std::make_shared<RecordedRequest>(*received);
    {
        std::lock_guard lock(mutex);
        // Recorded before responding, so requests() already shows a request whose response is
        // delayed or held.
        records.push_back(record);
    }
    HttpResponse response = respond(*received);

    const auto markSent = [&](qint64 bytes, bool completed) {
        // Under the lock because requests() may copy this record at the same moment.
        std::lock_guard lock(mutex);
        record->bodyBytesSent = bytes;
        record->responseCompleted = completed;
    };

    if (response.raw) {
        const bool sent = pause(response.headerDelay) && sendAll(fd, response.raw->constData(), response.raw->size());
        markSent(0, sent);
        ::shutdown(fd, SHUT_WR);
        finish();
        return;
    }

    int status = response.status;
    const qint64 bodySize = response.body ? response.body->size() : 0;
    qint64 offset = 0;
    qint64 length = bodySize;
    QList<std::pair<QByteArray, QByteArray>> headers = response.headers;
    // Ranges apply only to a 200 response with a body whose acceptRanges is set.
    if (response.acceptRanges && response.body && status == 200) {
        headers.emplaceBack("Accept-Ranges", "bytes");
        if (const auto range = parseRange(received->header("Range"), bodySize)) {
            if (range->length == 0) {
                status = 416;
                headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(bodySize));
                length = 0;
            } else {
                status = 206;
                offset = range->first;
                length = range->length;
                // Example: first 10 and length 20 of 100 bytes give "bytes 10-29/100".
                headers.emplaceBack("Content-Range",
                                    "bytes " + QByteArray::number(offset) + '-' +
                                        QByteArray::number(offset + length - 1) + '/' + QByteArray::number(bodySize));
            }
        }
    }
    // A HEAD request still gets the Content-Length of the body it would have received.
    const bool sendsBody = !statusForbidsBody(status) && received->method != "HEAD";
    if (statusForbidsBody(status))
        length = 0;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    if (!statusForbidsBody(status)) {
        // Close-delimited framing adds neither header; the client reads until the connection
        // closes.
        if (response.framing == HttpFraming::contentLength)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        else if (response.framing == HttpFraming::chunked)
            head += "Transfer-Encoding: chunked\r\n";
    }
    head += "Connection: close\r\n\r\n";

    // A stop during headerDelay sends nothing at all.
    if (!pause(response.headerDelay) || !sendAll(fd, head.constData(), head.size())) {
        markSent(0, false);
        finish();
        return;
    }

    qint64 sent = 0;
    bool completed = true;
    if (sendsBody) {
        // chunkSize 0 becomes 1. The buffer is never larger than the body, yet has at least one
        // byte.
        const qint64 piece = std::clamp<qint64>(response.chunkSize, 1, kMaxChunkBytes);
        std::vector<char> buffer(size_t(std::min(piece, std::max<qint64>(length, 1))));
        const bool chunked = response.framing == HttpFraming::chunked;
        // A drop between chunks or in a size line needs a chunk to end exactly where it falls.
        const bool dropAtChunkEnd = chunked && response.dropAfter && response.chunkedDrop != ChunkedDrop::insideData;
        // Example: length 100 with dropAfter 150 gives chunkEnd 100, so beforeNextChunk stops just
        // before the terminating "0\r\n\r\n".
        const qint64 chunkEnd = dropAtChunkEnd ? std::clamp<qint64>(*response.dropAfter, 0, length) : length;
        while (true) {
            // Tested before the end-of-body check so a drop placed at the body's size still
            // happens.
            if (dropAtChunkEnd && sent == chunkEnd) {
                if (response.chunkedDrop == ChunkedDrop::insideSizeLine) {
                    // The next size line without its last digit and line end ("0" for the last chunk).
                    const QByteArray next = QByteArray::number(std::min<qint64>(piece, length - sent), 16);
                    // Example: with 16-byte pieces and 40 bytes left, the next size line is "10"
                    // and only "1" is sent.
                    sendAll(fd, next.constData(), std::max<qsizetype>(1, next.size() - 1));
                }
                completed = false;
                break;
            }
            if (sent >= length)
                break;
            // A chunk announces its whole size even when the drop cuts it short, as a dying server
            // would: the client must see the body end inside a chunk.
            qint64 whole = std::min<qint64>(qint64(buffer.size()), chunkEnd - sent);
            if (response.stallAfter && sent < *response.stallAfter)
                whole = std::min(whole, *response.stallAfter - sent);
            qint64 n = whole;
            if (response.dropAfter && !dropAtChunkEnd)
                n = std::min(n, *response.dropAfter - sent);
            // Reached when the drop point is hit by a non-chunked or insideData body.
            if (n <= 0) {
                completed = false;
                break;
            }
            if (!response.body->read(offset + sent, buffer.data(), n)) {
                completed = false;
                break;
            }
            const QByteArray prefix = chunked ? QByteArray::number(whole, 16) + "\r\n" : QByteArray();
            if ((chunked && !sendAll(fd, prefix.constData(), prefix.size())) || !sendAll(fd, buffer.data(), n) ||
                (chunked && n == whole && !sendAll(fd, "\r\n", 2))) {
                completed = false;
                break;
            }
            sent += n;
            // Progress is published after each write, so a test can watch a partial transfer.
            markSent(sent, false);
            if (response.stallAfter && sent == *response.stallAfter &&
                !(response.hold ? holdUntilReleased(fd, *response.hold) : pause(response.stallFor))) {
                completed = false;
                break;
            }
            // No delay after the last write.
            if (sent < length && !pause(response.chunkDelay)) {
                completed = false;
                break;
            }
        }
        if (completed && chunked)
            completed = sendAll(fd, "0\r\n\r\n", 5);
    }
    markSent(sent, completed);
    // Only a completed response gets the orderly write shutdown before close.
    if (completed)
        ::shutdown(fd, SHUT_WR);
    finish();
}

QUrl refusingURL(const QString &pathAndQuery)
{
    // Initialised once per process, on first use; C++ makes this initialisation thread-safe.
    static const quint16 port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // Bound but never listening, so connections to this port are refused. On failure the port
        // is 0.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot reserve a refusing port: " << std::strerror(errno);
            return quint16(0);
        }
        // Never closed: the port must keep refusing until the process ends.
        return quint16(ntohs(address.sin_port));
    }();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery));
}

} // namespace testsupport
