/*
 * Sends one GET, with a Range header on the first request only, and checks the first bytes past a
 * byte order mark and blank space for the HLS header. Anything else finishes from the status and
 * Accept-Ranges headers alone. A playlist is collected to its end, up to kMaximumPlaylistBytes. A
 * master playlist makes replyFinished request its first variant once, and the last text read
 * decides playlistEnds. Every answer or failure goes through finish(), which takes effect once,
 * stops the deadline, aborts any reply and emits finished.
 */
#include "Playback/SourceProbe.h"

#include "Services/PlaylistDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

namespace {

constexpr QByteArrayView kPlaylistHeader = "#EXTM3U";

// The start of a body without a byte order mark and leading blank space.
QByteArrayView content(const QByteArray &body)
{
    QByteArrayView view(body);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    while (!view.isEmpty() &&
           (view.front() == ' ' || view.front() == '\t' || view.front() == '\r' || view.front() == '\n'))
        view = view.sliced(1);
    return view;
}

} // namespace

SourceProbe::SourceProbe(const QUrl &url, std::chrono::milliseconds timeout, QObject *parent) : QObject(parent)
{
    m_network = new QNetworkAccessManager(this);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    // When time runs out the probe finishes without an answer; a finish that comes after this is
    // ignored by the m_finished guard.
    connect(m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    m_deadline->start(timeout);
    request(url, true);
}

SourceProbe::~SourceProbe()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool SourceProbe::playlistEnds(const QByteArray &text)
{
    return text.contains("#EXT-X-ENDLIST") || text.contains("#EXT-X-PLAYLIST-TYPE:VOD");
}

std::optional<QUrl> SourceProbe::firstVariant(const QByteArray &text, const QUrl &base)
{
    // Only the first non-comment line after an EXT-X-STREAM-INF tag counts: a line low/index.m3u8
    // under a base ending in /a/master.m3u8 resolves to /a/low/index.m3u8.
    bool variantFollows = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXT-X-STREAM-INF")) {
            variantFollows = true;
            continue;
        }
        if (line.isEmpty() || line.startsWith('#') || !variantFollows)
            continue;
        const QUrl variant = base.resolved(QUrl::fromEncoded(line));
        // An unresolvable first variant ends the search with nothing; later variants are not
        // tried.
        if (!variant.isValid())
            return std::nullopt;
        return variant;
    }
    return std::nullopt;
}

void SourceProbe::request(const QUrl &url, bool askForRange)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(PlaylistDownload::kUserAgent));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The same question libVLC asks when it opens a film: a server that honours it answers 206.
    if (askForRange)
        request.setRawHeader("Range", "bytes=0-");
    // Clearing the body matters for the variant request, so its text is not appended to the master
    // playlist's.
    m_body.clear();
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &SourceProbe::readSome);
    connect(m_reply, &QNetworkReply::finished, this, &SourceProbe::replyFinished);
}

void SourceProbe::readSome()
{
    if (m_finished || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        finish(std::nullopt);
        return;
    }
    // Set once per probe, from the first chunk of the first request: a 206 status or an
    // Accept-Ranges header listing bytes counts as range support, and the variant request keeps
    // that value.
    if (!m_byteRanges) {
        const QByteArray accepted = m_reply->rawHeader("Accept-Ranges").trimmed().toLower();
        m_byteRanges = status == 206 || accepted.split(',').contains("bytes");
    }
    m_body += m_reply->readAll();
    // Once a playlist is recognised, the body is only collected and the decision waits for
    // replyFinished, unless the size cap ends the probe early without an answer.
    if (m_readingPlaylist) {
        if (m_body.size() > kMaximumPlaylistBytes)
            finish(std::nullopt);
        return;
    }
    const QByteArrayView start = content(m_body);
    // A start shorter than the header cannot yet tell a playlist from media, so wait for more data
    // or for the end of the reply.
    if (start.size() < kPlaylistHeader.size())
        return;
    if (start.startsWith(kPlaylistHeader)) {
        m_readingPlaylist = true;
        return;
    }
    // A film or a broadcast: the headers said all there is to know.
    finish(Answer{*m_byteRanges, false, false});
}

void SourceProbe::replyFinished()
{
    if (m_finished || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        finish(std::nullopt);
        return;
    }
    // Whatever came with the end of the body, and the answer of a body too short to tell.
    readSome();
    if (m_finished)
        return;
    // The reply is detached before a variant request can replace m_reply; it stays valid for url()
    // until the event loop deletes it, so the variant resolves against the address actually
    // reached.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    if (!m_readingPlaylist) {
        finish(Answer{m_byteRanges.value_or(false), false, false});
        return;
    }
    // A master playlist names the media playlists; the first one tells whether the stream ends.
    if (!m_followedVariant && m_body.contains("#EXT-X-STREAM-INF")) {
        const std::optional<QUrl> variant = firstVariant(m_body, reply->url());
        if (!variant) {
            finish(std::nullopt);
            return;
        }
        m_followedVariant = true;
        // Resetting the flag lets the variant's first bytes be checked for the header again.
        m_readingPlaylist = false;
        request(*variant, false);
        return;
    }
    finish(Answer{m_byteRanges.value_or(false), true, playlistEnds(m_body)});
}

void SourceProbe::finish(std::optional<Answer> answer)
{
    if (m_finished)
        return;
    m_finished = true;
    m_answer = answer;
    m_deadline->stop();
    m_body.clear();
    // Disconnecting before abort keeps the aborted reply's finished signal from re-entering
    // replyFinished.
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    Q_EMIT finished();
}
