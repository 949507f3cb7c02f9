#include "Services/PlaylistDownload.h"

#include "App/L10n.h"
#include "Platform/FileSystemError.h"
#include "Platform/TemporaryFolder.h"
#include "Platform/URLError.h"

#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <memory>

namespace PlaylistDownload {

namespace {

// The read buffer of a reply is unbounded by default; the body goes to disk as it arrives.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// A finished download: the file, or what went wrong. The error travels in the value because a
// QFuture holding an exception counts as cancelled before it counts as finished.
struct Outcome
{
    QString path;
    std::exception_ptr error;
};

std::atomic<qint64> g_idleTimeoutMs = kIdleTimeout.count();
std::atomic<qint64> g_overallTimeoutMs = kOverallTimeout.count();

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

// Lives on the download's own thread from creation to deletion, with everything it owns: the
// network manager (so the session ends with the download), the reply, the timer and the file.
class DownloadJob : public QObject
{
public:
    DownloadJob(WebURL address, std::shared_ptr<QPromise<Outcome>> promise)
        : m_address(std::move(address)), m_promise(std::move(promise))
    {
    }

    void start();

private:
    std::optional<int> httpStatus() const;
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void complete();
    void fail(std::exception_ptr error);
    void end();

    WebURL m_address;
    std::shared_ptr<QPromise<Outcome>> m_promise;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer m_overallTimer;
    QFile m_file;
    QString m_partPath;
    qint64 m_received = 0;
    bool m_done = false;
    bool m_timedOut = false;
};

void DownloadJob::start()
{
    try {
        m_partPath = platform::TemporaryFolder::newFilePath(QStringLiteral(".part"));
        m_file.setFileName(m_partPath);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw platform::FileSystemError(m_partPath, m_file.errorString());
    } catch (...) {
        m_partPath.clear();
        fail(std::current_exception());
        return;
    }

    m_manager = new QNetworkAccessManager(this);
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkRequest request(m_address.toQUrl());
    request.setRawHeader("User-Agent", kUserAgent);
    request.setTransferTimeout(int(g_idleTimeoutMs.load()));
    // No cache is installed, so nothing is read from one; saving and cookies are switched off too.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &DownloadJob::onMetaData);
    connect(m_reply, &QIODevice::readyRead, this, &DownloadJob::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadJob::onFinished);

    m_overallTimer.setSingleShot(true);
    m_overallTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_overallTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_reply->abort();
    });
    m_overallTimer.start(int(g_overallTimeoutMs.load()));
}

std::optional<int> DownloadJob::httpStatus() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

void DownloadJob::onMetaData()
{
    const std::optional<int> status = httpStatus();
    if (!status || *status < 200 || *status > 299)
        return;
    // A server that announces more than the limit is refused before a byte is stored.
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > kMaxBytes)
        fail(std::make_exception_ptr(DownloadError::size()));
}

void DownloadJob::onReadyRead()
{
    if (m_done)
        return;
    const std::optional<int> status = httpStatus();
    if (status && (*status < 200 || *status > 299)) {
        // A redirect's body is of no use, and whether it is followed is known only at the end.
        if (*status >= 300 && *status <= 399)
            m_reply->readAll();
        else
            fail(std::make_exception_ptr(DownloadError::server(*status)));
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    // Checked as the bytes arrive, so neither an unannounced nor a lying length can fill the disk.
    if (m_received > kMaxBytes) {
        fail(std::make_exception_ptr(DownloadError::size()));
        return;
    }
    if (m_file.write(chunk) != chunk.size())
        fail(std::make_exception_ptr(platform::FileSystemError(m_partPath, m_file.errorString())));
}

void DownloadJob::onFinished()
{
    if (m_done)
        return;
    const std::optional<int> status = httpStatus();
    const QNetworkReply::NetworkError error = m_reply->error();
    // A redirect refused by the policy (https to http) is the transfer's failure, not the server's.
    const bool refusedRedirect =
        error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError;
    if (status && (*status < 200 || *status > 299) && !refusedRedirect) {
        fail(std::make_exception_ptr(DownloadError::server(*status)));
    } else if (error != QNetworkReply::NoError) {
        const int code = m_timedOut ? int(QNetworkReply::TimeoutError) : int(error);
        fail(std::make_exception_ptr(platform::URLError(code, m_reply->errorString())));
    } else if (!status) {
        fail(std::make_exception_ptr(DownloadError::server(0)));
    } else {
        onReadyRead();
        if (!m_done)
            complete();
    }
}

void DownloadJob::complete()
{
    if (m_received == 0) {
        fail(std::make_exception_ptr(DownloadError::size()));
        return;
    }
    // Qt's client may send a request again after its connection dropped and now and then reports
    // the cut-off body as complete. Qt removes the length of a body it decompresses, so a length
    // that is there is the one the bytes must reach.
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != m_received) {
        fail(std::make_exception_ptr(platform::URLError(int(QNetworkReply::RemoteHostClosedError),
                                                        QStringLiteral("the body ended before its announced length"))));
        return;
    }
    if (!m_file.flush()) {
        fail(std::make_exception_ptr(platform::FileSystemError(m_partPath, m_file.errorString())));
        return;
    }
    m_file.close();
    try {
        const QString finalPath = platform::TemporaryFolder::newFilePath(QStringLiteral(".m3u"));
        if (!QFile::rename(m_partPath, finalPath))
            throw platform::FileSystemError(finalPath, QStringLiteral("cannot move the downloaded playlist"));
        m_done = true;
        m_overallTimer.stop();
        m_promise->addResult(Outcome{finalPath, nullptr});
        m_promise->finish();
        end();
    } catch (...) {
        fail(std::current_exception());
    }
}

void DownloadJob::fail(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    m_overallTimer.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_file.close();
    // The partial body may hold a playlist with credentials: it never outlives the failure.
    if (!m_partPath.isEmpty())
        QFile::remove(m_partPath);
    m_promise->addResult(Outcome{QString(), std::move(error)});
    m_promise->finish();
    end();
}

void DownloadJob::end()
{
    deleteLater();
    thread()->quit();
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

QCoro::Task<QString> fetch(WebURL url)
{
    const WebURL address = validatedURL(url.absoluteString());

    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> result = promise->future();
    promise->start();

    auto *thread = new QThread();
    thread->setObjectName(QStringLiteral("PlaylistDownload"));
    // Emitted on the new thread: the job and everything it makes belong to that thread.
    QObject::connect(thread, &QThread::started, [address, promise] { (new DownloadJob(address, promise))->start(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();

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
}

} // namespace PlaylistDownload
