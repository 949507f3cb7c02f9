// What the probe learns from real servers on 127.0.0.1: byte ranges, and whether a playlist ends.
#include "Playback/SourceProbe.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using testsupport::HttpResponse;
using Answer = SourceProbe::Answer;

// gtest uses this PrintTo to print Answer values in failed EXPECT_EQ messages, as ranges, playlist
// and ends, in that field order.
void PrintTo(const Answer &answer, std::ostream *out);
void PrintTo(const Answer &answer, std::ostream *out)
{
    *out << "{ranges " << answer.byteRanges << ", playlist " << answer.isPlaylist << ", ends " << answer.playlistEnds
         << "}";
}

namespace {

TEST(SourceProbeTest, TellsFilmsWithAndWithoutRangesAndLiveOrFinishedPlaylistsApart)
{
    testsupport::TestHttpServer server;
    testsupport::serveMedia(server);
    testsupport::serveMediaWithoutRanges(server, "/plain");
    // Playlists are served with the HLS content type on every route below.
    const QByteArray playlist = "application/vnd.apple.mpegurl";
    // A master playlist names its variants relative to itself; the first one decides.
    server.route("/media/hls-live/master.m3u8",
                 HttpResponse::text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000\nlive.m3u8\n"
                                    "#EXT-X-STREAM-INF:BANDWIDTH=100000\nframe.m3u8\n",
                                    playlist));
    // This master names its variant by an absolute path, so the probe has to resolve it against
    // the server, not against the master's folder.
    server.route("/media/hls-vod/master.m3u8",
                 HttpResponse::text("\xEF\xBB\xBF#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000\n"
                                    "/media/hls-vod/index.m3u8\n",
                                    playlist));
    // The redirect points at the copy without ranges, so the expected answer is that of its
    // target.
    server.route("/moved.mp4", HttpResponse::redirect(server.url(QStringLiteral("/plain/film.mp4")).toEncoded()));
    server.route("/missing.mp4", HttpResponse::withStatus(404));
    // What the headers say, not whether they are there: a refusal by name, and a part sent without a word.
    const QByteArray film(4096, '\x42');
    // Accept-Ranges: none is a refusal; the 206 response with a Content-Range counts as ranges
    // although it sends no Accept-Ranges header.
    server.route("/refused.mp4", HttpResponse::text(film, "video/mp4").setHeader("Accept-Ranges", "none"));
    server.route("/part.mp4",
                 HttpResponse::text(film, "video/mp4", 206).setHeader("Content-Range", "bytes 0-4095/4096"));

    // Each Answer reads {byteRanges, isPlaylist, playlistEnds}; std::nullopt means no answer. For
    // example, index.m3u8 fetched directly gives ranges true, while the same playlist reached
    // through its master gives false: only playlist and ends come from the variant.
    const struct
    {
        const char *path;
        std::optional<Answer> expected;
    } cases[] = {
        {"/media/film.mp4", Answer{true, false, false}},
        {"/plain/film.mp4", Answer{false, false, false}},
        {"/moved.mp4", Answer{false, false, false}},
        {"/media/hls-vod/index.m3u8", Answer{true, true, true}},
        {testsupport::kLivePlaylistPath, Answer{false, true, false}},
        {"/media/hls-live/master.m3u8", Answer{false, true, false}},
        {"/media/hls-vod/master.m3u8", Answer{false, true, true}},
        {"/missing.mp4", std::nullopt},
        {"/refused.mp4", Answer{false, false, false}},
        {"/part.mp4", Answer{true, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        SourceProbe probe(server.url(QString::fromUtf8(c.path)));
        QSignalSpy finished(&probe, &SourceProbe::finished);
        // Each probe has 5 s to finish and must emit finished exactly once.
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe.isFinished(); }, 5000));
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(probe.answer(), c.expected);
    }
}

TEST(SourceProbeTest, AServerThatNeverAnswersLeavesNoAnswerInTime)
{
    // A refused port fails at once; a server that holds its headers fails at the deadline.
    testsupport::TestHttpServer server;
    server.route("/silent.mp4", [](const testsupport::RecordedRequest &) {
        HttpResponse response = HttpResponse::generated(1024);
        response.headerDelay = std::chrono::milliseconds(5'000);
        return response;
    });
    for (const QUrl &url :
         {testsupport::refusingURL(QStringLiteral("/film.mp4")), server.url(QStringLiteral("/silent.mp4"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        // The 500 ms deadline is well under the silent server's 5 s header delay, so the 3 s wait
        // can only succeed if the deadline ends the probe.
        SourceProbe probe(url, std::chrono::milliseconds(500));
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe.isFinished(); }, 3'000));
        // Both the refused connection and the timeout leave answer() empty.
        EXPECT_FALSE(probe.answer());
    }
    server.stop();
}

} // namespace
