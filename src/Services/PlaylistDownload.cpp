#include "Services/PlaylistDownload.h"

#include "Localization/L10n.h"
#include "Platform/Cancellation.h"
#include "Platform/Storage/FileSystemError.h"
#include "Platform/Storage/PosixFile.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "Platform/Web/URLError.h"

#include <QFile>
#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace PlaylistDownload {

namespace {

// A chain of redirects longer than this is a loop: it fails now rather than at the overall time-out.
constexpr int kMaxRedirects = 50;
constexpr long kReceiveBufferBytes = 256 * 1024;

// A finished download: the file, or what went wrong. The error travels in the value because a
// QFuture holding an exception counts as cancelled before it counts as finished.
struct Outcome
{
    QString path;
    std::exception_ptr error;
};

std::atomic<qint64> g_idleTimeoutMs = kIdleTimeout.count();
std::atomic<qint64> g_overallTimeoutMs = kOverallTimeout.count();
std::atomic<qint64> g_stallWindowMs = kStallWindow.count();
std::atomic<qint64> g_stallBytesPerSecond = kStallBytesPerSecond;
std::mutex g_certificateAuthoritiesMutex;
std::optional<QString> g_certificateAuthorities;

bool isTrimmed(QChar c)
{
    switch (c.unicode()) {
    case 0xFEFF:
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
        return true;
    default:
        return c.isSpace();
    }
}

QString trimmed(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmed(text.at(first)))
        ++first;
    while (last > first && isTrimmed(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

struct CurlHandleDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

bool isRedirect(long status)
{
    return status >= 300 && status <= 399;
}

QString schemeOf(const QByteArray &address)
{
    const qsizetype colon = address.indexOf(':');
    return colon < 0 ? QString() : QString::fromLatin1(address.left(colon)).toLower();
}

// What one download needs from the caller's thread, read once when it starts.
struct Settings
{
    std::chrono::milliseconds idle;
    std::chrono::milliseconds overall;
    std::chrono::milliseconds stallWindow;
    qint64 stallBytesPerSecond;
    std::optional<QString> certificateAuthorities;
};

// One download from its first request to its file, run to its end on a thread of its own. libcurl
// tracks the framing of every body it reads: a transfer that ends before the announced length,
// before the last chunk or inside a chunk is an error (CURLE_PARTIAL_FILE), never a short success.
class Transfer
{
public:
    Transfer(WebURL address, std::stop_token cancellation, Settings settings, ProgressHandler progress)
        : m_address(std::move(address)), m_cancellation(std::move(cancellation)), m_settings(std::move(settings)),
          m_progress(std::move(progress))
    {
    }

    Outcome run();

private:
    using Clock = std::chrono::steady_clock;

    QString download();
    void prepare(CURL *handle);
    // Writes the whole piece to the file, or throws FileSystemError with the system's error number.
    void store(const char *data, size_t length);
    // Throws DownloadError::stalled() when the playlist's body has come too slowly over the last window.
    void checkSpeed(Clock::time_point now, curl_off_t downloaded);
    // Ends the transfer from inside a callback; the first reason given is the one reported.
    void stopWith(std::exception_ptr failure);

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t);

    WebURL m_address;
    std::stop_token m_cancellation;
    Settings m_settings;
    ProgressHandler m_progress;
    Progress m_reported;
    CURL *m_handle = nullptr;
    int m_fd = -1;
    QString m_partPath;
    char m_errorText[CURL_ERROR_SIZE] = {};
    Clock::time_point m_lastActivity;
    curl_off_t m_lastDownloaded = 0;
    // The low-speed rule's window over the playlist's body: where it began, and the bytes by then.
    std::optional<Clock::time_point> m_windowStart;
    curl_off_t m_windowBytes = 0;
    // Of the response being read: its status, once its header block has ended, and its framing.
    long m_status = 0;
    bool m_encoded = false;
    qint64 m_received = 0;
    std::exception_ptr m_failure;
};

Outcome Transfer::run()
{
    try {
        return Outcome{download(), nullptr};
    } catch (...) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // The partial body may hold a playlist with credentials: it never outlives the failure.
        if (!m_partPath.isEmpty())
            QFile::remove(m_partPath);
        return Outcome{QString(), std::current_exception()};
    }
}

QString Transfer::download()
{
    platform::checkCancellation(m_cancellation);
    const QString partPath = platform::TemporaryFolder::newFilePath(QStringLiteral(".part"));
    m_fd = platform::openRetrying(QFile::encodeName(partPath), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        const int error = errno;
        throw platform::FileSystemError(partPath, QString::fromLocal8Bit(std::strerror(error)), error);
    }
    m_partPath = partPath;

    const CurlHandle handle(curl_easy_init());
    if (!handle)
        throw platform::URLError(int(CURLE_FAILED_INIT), QStringLiteral("cannot start a transfer"));
    m_handle = handle.get();
    prepare(m_handle);

    const Clock::time_point deadline = Clock::now() + m_settings.overall;
    QByteArray address = m_address.absoluteString().toUtf8();
    // Redirects are followed here rather than by libcurl, so that each one is judged before any
    // request goes to its target.
    for (int redirects = 0;; ++redirects) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            throw platform::URLError(int(CURLE_OPERATION_TIMEDOUT), QStringLiteral("the download took too long"));
        curl_easy_setopt(m_handle, CURLOPT_URL, address.constData());
        curl_easy_setopt(m_handle, CURLOPT_TIMEOUT_MS, long(remaining.count()));
        curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(remaining, m_settings.idle).count()));
        m_status = 0;
        m_encoded = false;
        m_lastDownloaded = 0;
        m_windowStart.reset();
        m_lastActivity = Clock::now();
        m_errorText[0] = '\0';

        const CURLcode result = curl_easy_perform(m_handle);
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (result != CURLE_OK) {
            const QString detail =
                m_errorText[0] ? QString::fromUtf8(m_errorText) : QString::fromUtf8(curl_easy_strerror(result));
            throw platform::URLError(int(result), detail);
        }

        long status = 0;
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
        char *location = nullptr;
        curl_easy_getinfo(m_handle, CURLINFO_REDIRECT_URL, &location);
        if (isRedirect(status) && location) {
            const QByteArray target(location);
            // Never from https to plain http, as the platform's session refuses it.
            if (schemeOf(address) == u"https" && schemeOf(target) != u"https")
                throw platform::URLError(int(CURLE_UNSUPPORTED_PROTOCOL),
                                         QStringLiteral("refused a redirect from https to ") + schemeOf(target));
            if (redirects >= kMaxRedirects)
                throw platform::URLError(int(CURLE_TOO_MANY_REDIRECTS), QStringLiteral("too many redirects"));
            address = target;
            continue;
        }
        if (status == 0)
            throw DownloadError::server(0);
        if (!isSuccess(status))
            throw DownloadError::server(int(status));
        break;
    }

    if (m_received == 0)
        throw DownloadError::size();
    // Some file systems report a full disk only when the file is closed.
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR) {
        const int error = errno;
        throw platform::FileSystemError(m_partPath, QString::fromLocal8Bit(std::strerror(error)), error);
    }
    const QString finalPath = platform::TemporaryFolder::newFilePath(QStringLiteral(".m3u"));
    if (!QFile::rename(m_partPath, finalPath))
        throw platform::FileSystemError(finalPath, QStringLiteral("cannot move the downloaded playlist"));
    return finalPath;
}

// Neither a cookie engine nor a cache exists on a handle unless asked for, and neither is.
void Transfer::prepare(CURL *handle)
{
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    // Every encoding libcurl can undo is offered, and the file gets the decoded playlist.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (m_settings.certificateAuthorities)
        curl_easy_setopt(handle, CURLOPT_CAINFO, QFile::encodeName(*m_settings.certificateAuthorities).constData());
}

void Transfer::stopWith(std::exception_ptr failure)
{
    if (!m_failure)
        m_failure = std::move(failure);
}

size_t Transfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const size_t length = size * count;
    transfer->m_lastActivity = Clock::now();
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response begins (an interim 1xx, or the next one after it).
        transfer->m_status = 0;
        transfer->m_encoded = false;
        return length;
    }
    if (line.isEmpty()) {
        curl_easy_getinfo(transfer->m_handle, CURLINFO_RESPONSE_CODE, &transfer->m_status);
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // A server that announces more than the limit is refused before a byte is stored; the
        // length of an encoded body is not that of the playlist, whose bytes are counted instead.
        if (isSuccess(transfer->m_status) && !transfer->m_encoded && announced > kMaxBytes) {
            transfer->stopWith(std::make_exception_ptr(DownloadError::size()));
            return 0;
        }
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare("content-encoding", Qt::CaseInsensitive) == 0) {
        const QByteArray coding = line.mid(colon + 1).trimmed().toLower();
        transfer->m_encoded = !coding.isEmpty() && coding != "identity";
    }
    return length;
}

size_t Transfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const size_t length = size * count;
    transfer->m_lastActivity = Clock::now();
    if (!isSuccess(transfer->m_status)) {
        // A redirect's body is of no use; any other status fails without its body being looked at.
        if (isRedirect(transfer->m_status))
            return length;
        transfer->stopWith(std::make_exception_ptr(DownloadError::server(int(transfer->m_status))));
        return 0;
    }
    transfer->m_received += qint64(length);
    // Checked as the bytes arrive, so neither an unannounced nor a lying length can fill the disk.
    if (transfer->m_received > kMaxBytes) {
        transfer->stopWith(std::make_exception_ptr(DownloadError::size()));
        return 0;
    }
    try {
        transfer->store(data, length);
    } catch (const platform::FileSystemError &) {
        transfer->stopWith(std::current_exception());
        return 0;
    }
    return length;
}

void Transfer::store(const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(m_fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            throw platform::FileSystemError(m_partPath, QString::fromLocal8Bit(std::strerror(error)), error);
        }
        data += written;
        length -= size_t(written);
    }
}

void Transfer::checkSpeed(Clock::time_point now, curl_off_t downloaded)
{
    // Counted from the playlist's own response on: waiting for its headers is the idle rule's.
    if (!isSuccess(m_status))
        return;
    if (!m_windowStart) {
        m_windowStart = now;
        m_windowBytes = downloaded;
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_windowStart);
    if (elapsed < m_settings.stallWindow)
        return;
    if (qint64(downloaded - m_windowBytes) * 1000 < m_settings.stallBytesPerSecond * elapsed.count())
        throw DownloadError::stalled();
    m_windowStart = now;
    m_windowBytes = downloaded;
}

int Transfer::onProgress(void *self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(self);
    if (transfer->m_cancellation.stop_requested()) {
        transfer->stopWith(std::make_exception_ptr(platform::Cancelled()));
        return 1;
    }
    // Only the playlist's own response counts: a redirect's body is not part of it.
    if (transfer->m_progress && isSuccess(transfer->m_status)) {
        const Progress now{qint64(downloaded), qint64(std::max<curl_off_t>(downloadTotal, 0))};
        if (now != transfer->m_reported) {
            transfer->m_reported = now;
            transfer->m_progress(now);
        }
    }
    const Clock::time_point now = Clock::now();
    // Compressed bytes count as activity even before they decode into playlist text.
    if (downloaded != transfer->m_lastDownloaded) {
        transfer->m_lastDownloaded = downloaded;
        transfer->m_lastActivity = now;
    }
    try {
        transfer->checkSpeed(now, downloaded);
    } catch (const DownloadError &) {
        transfer->stopWith(std::current_exception());
        return 1;
    }
    // Once the playlist's body has begun, silence is the low-speed rule's: a stalled server, said as such.
    if (!isSuccess(transfer->m_status) && now - transfer->m_lastActivity > transfer->m_settings.idle) {
        transfer->stopWith(std::make_exception_ptr(platform::URLError(
            int(CURLE_OPERATION_TIMEDOUT), QStringLiteral("nothing arrived within the idle time-out"))));
        return 1;
    }
    return 0;
}

} // namespace

QString DownloadError::description() const
{
    switch (m_kind) {
    case Kind::server:
        return L10n::tr("Il server ha risposto con errore HTTP %ld. Controlla l’indirizzo e l’accesso alla playlist.",
                        m_status);
    case Kind::invalidURL:
        return L10n::tr("Inserisci un indirizzo completo che inizi con http:// o https://.");
    case Kind::size:
        return L10n::tr("La playlist è vuota oppure supera il limite di 256 MB.");
    case Kind::stalled:
        return L10n::tr("Il server ha smesso di inviare la playlist o la invia troppo lentamente. Riprova più tardi. "
                        "Il catalogo salvato rimane disponibile.");
    }
    return {};
}

const char *DownloadError::what() const noexcept
{
    switch (m_kind) {
    case Kind::server:
        return "playlist server answered with an error status";
    case Kind::invalidURL:
        return "not a complete http or https address";
    case Kind::size:
        return "playlist empty or over the size limit";
    case Kind::stalled:
        return "playlist server stalled below the low-speed limit";
    }
    return "playlist download error";
}

WebURL validatedURL(const QString &text)
{
    QString candidate = trimmed(text);

    if (candidate.startsWith(u'[') && candidate.endsWith(u')')) {
        const qsizetype separator = candidate.indexOf(QStringLiteral("]("));
        if (separator >= 0) {
            const qsizetype start = separator + 2;
            candidate = trimmed(candidate.mid(start, candidate.size() - 1 - start));
        }
    }
    if (candidate.size() >= 2 && candidate.startsWith(u'<') && candidate.endsWith(u'>'))
        candidate = trimmed(candidate.mid(1, candidate.size() - 2));

    if (std::any_of(candidate.cbegin(), candidate.cend(), [](QChar c) { return c.isSpace(); }))
        throw DownloadError::invalidURL();

    const std::optional<WebURL> url = WebURL::fromString(candidate);
    if (!url)
        throw DownloadError::invalidURL();
    const QString scheme = url->scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url->host().isEmpty())
        throw DownloadError::invalidURL();
    return *url;
}

QCoro::Task<QString> fetch(WebURL url, std::stop_token cancellation, ProgressHandler progress)
{
    const WebURL address = validatedURL(url.absoluteString());
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Settings settings{std::chrono::milliseconds(g_idleTimeoutMs.load()),
                      std::chrono::milliseconds(g_overallTimeoutMs.load()),
                      std::chrono::milliseconds(g_stallWindowMs.load()), g_stallBytesPerSecond.load(), std::nullopt};
    {
        const std::lock_guard lock(g_certificateAuthoritiesMutex);
        settings.certificateAuthorities = g_certificateAuthorities;
    }

    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> result = promise->future();
    promise->start();
    // The transfer blocks its thread until it ends; it owns everything it touches, so a process
    // that quits meanwhile never waits for it.
    std::thread([promise,
                 transfer = std::make_shared<Transfer>(address, std::move(cancellation), std::move(settings),
                                                       std::move(progress))] {
        promise->addResult(transfer->run());
        promise->finish();
    }).detach();

    const Outcome outcome = co_await result;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.path;
}

bool isFresh(const std::optional<QDateTime> &date, const QDateTime &now)
{
    if (!date || !date->isValid() || !now.isValid())
        return false;
    return date->msecsTo(now) < kFreshSeconds * 1000;
}

void setTimeoutsForTesting(std::optional<Timeouts> timeouts)
{
    const Timeouts chosen = timeouts.value_or(Timeouts{});
    g_idleTimeoutMs = chosen.idle.count();
    g_overallTimeoutMs = chosen.overall.count();
    g_stallWindowMs = chosen.stallWindow.count();
    g_stallBytesPerSecond = chosen.stallBytesPerSecond;
}

void setCertificateAuthoritiesForTesting(std::optional<QString> pemFile)
{
    const std::lock_guard lock(g_certificateAuthoritiesMutex);
    g_certificateAuthorities = std::move(pemFile);
}

} // namespace PlaylistDownload
