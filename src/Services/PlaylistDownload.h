#pragma once

#include "Platform/Web/WebURL.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

// Playlists that come from an address: cleaning what the user typed or pasted into an http(s)
// address, downloading it to a private temporary file, and the 15-day freshness rule. No state
// beyond the test seam for the time-outs.
namespace PlaylistDownload {

inline constexpr qint64 kMaxBytes = 268'435'456;
inline constexpr qint64 kFreshSeconds = 1'296'000;
inline constexpr auto kUserAgent = "TolvarindIPTV/1.5.0";
inline constexpr std::chrono::milliseconds kIdleTimeout{60'000};
inline constexpr std::chrono::milliseconds kOverallTimeout{600'000};
// A body that brings less than this many bytes a second over a whole window comes from a stalled
// server: it ends the download then, not at the overall time-out.
inline constexpr std::chrono::milliseconds kStallWindow{60'000};
inline constexpr qint64 kStallBytesPerSecond = 1024;

class DownloadError : public std::exception
{
public:
    enum class Kind { server, invalidURL, size, stalled };

    static DownloadError server(int status) { return DownloadError(Kind::server, status); }
    static DownloadError invalidURL() { return DownloadError(Kind::invalidURL); }
    static DownloadError size() { return DownloadError(Kind::size); }
    static DownloadError stalled() { return DownloadError(Kind::stalled); }

    Kind kind() const { return m_kind; }
    // The HTTP status of a `server` error; 0 when the answer was not HTTP.
    int status() const { return m_status; }
    // Translated into the language of the moment it is read.
    QString description() const;
    const char *what() const noexcept override;

private:
    explicit DownloadError(Kind kind, int status = 0) : m_kind(kind), m_status(status) { }

    Kind m_kind;
    int m_status;
};

// Trims spaces, line breaks and invisible marks, unwraps a Markdown link or angle brackets, and
// accepts only a complete http or https address. Throws DownloadError::invalidURL().
WebURL validatedURL(const QString &text);

// How far the playlist's body has come: bytes received of the length its response announced (0
// when it announced none). Counted as they travel, so an encoded body counts its encoded bytes.
struct Progress
{
    qint64 received = 0;
    qint64 expected = 0;

    friend bool operator==(const Progress &, const Progress &) = default;
};
using ProgressHandler = std::function<void(const Progress &)>;

// Downloads on a worker thread of its own and returns the path of a new ".m3u" file in the app's
// temporary folder; the caller owns it and deletes it. A body is accepted only when its transfer
// ended as HTTP says a complete body ends (its announced length reached, its last chunk received,
// or the server closing a body that had neither). Throws DownloadError (stalled for a body slower
// than the low-speed rule), platform::URLError for a failed transfer, platform::FileSystemError
// (with the system's error number, so a full disk is told apart), or platform::Cancelled once `cancellation` is
// requested. Nothing is left on disk when it throws. `progress`, when given, is called on the
// download's thread as the playlist's body arrives.
QCoro::Task<QString> fetch(WebURL url, std::stop_token cancellation = {}, ProgressHandler progress = {});

bool isFresh(const std::optional<QDateTime> &date, const QDateTime &now = QDateTime::currentDateTimeUtc());

// Test seam: shorter idle and overall time-outs and another low-speed rule; none restores the real ones.
struct Timeouts
{
    std::chrono::milliseconds idle = kIdleTimeout;
    std::chrono::milliseconds overall = kOverallTimeout;
    std::chrono::milliseconds stallWindow = kStallWindow;
    qint64 stallBytesPerSecond = kStallBytesPerSecond;
};
void setTimeoutsForTesting(std::optional<Timeouts> timeouts);
// Test seam: the certificate authorities (a PEM file) that https trusts instead of the system's;
// none restores the system's.
void setCertificateAuthoritiesForTesting(std::optional<QString> pemFile);

} // namespace PlaylistDownload
