#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Asks an http(s) stream's server once what libVLC 3 does not tell reliably: whether it honours
// byte ranges (libVLC calls a film seekable either way, and a seek on a server that ignores ranges
// loses the stream) and, when the address is an HLS playlist, whether the playlist ends (without
// an end it is a live window, which libVLC calls seekable with the window as its length). One
// short request, two for a master playlist; the body of anything but a playlist is never read.
// GUI thread only.
class SourceProbe : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        bool byteRanges = false;
        bool isPlaylist = false;
        // An HLS playlist with an end tag, or of the VOD type.
        bool playlistEnds = false;

        bool operator==(const Answer &) const = default;
    };

    static constexpr std::chrono::milliseconds kTimeout{10'000};
    // A playlist longer than this is not read to its end.
    static constexpr qint64 kMaximumPlaylistBytes = 1 << 20;

    explicit SourceProbe(const QUrl &url, std::chrono::milliseconds timeout = kTimeout, QObject *parent = nullptr);
    ~SourceProbe() override;

    bool isFinished() const { return m_finished; }
    // None before the answer, and for good when the server could not be asked (an error status, a
    // network failure, no answer in time): then libVLC's own word stands.
    const std::optional<Answer> &answer() const { return m_answer; }

    // What a playlist's text says: whether it ends, and (for a master playlist) the address of its
    // first variant resolved against `base`.
    static bool playlistEnds(const QByteArray &text);
    static std::optional<QUrl> firstVariant(const QByteArray &text, const QUrl &base);

Q_SIGNALS:
    void finished();

private:
    void request(const QUrl &url, bool askForRange);
    void readSome();
    void replyFinished();
    void finish(std::optional<Answer> answer);

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    QByteArray m_body;
    std::optional<bool> m_byteRanges;
    bool m_readingPlaylist = false;
    bool m_followedVariant = false;
    bool m_finished = false;
    std::optional<Answer> m_answer;
};
