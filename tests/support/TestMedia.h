#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// Media made for the tests with ffmpeg, into the build tree. Each item is generated once per
// process and kept across runs once its file exists; a missing ffmpeg or a failed encode throws
// std::runtime_error with the reason, which GoogleTest reports as the failure of the test.
namespace testsupport {

// Length of the film and of every item derived from it.
inline constexpr int kFilmSeconds = 20;
inline constexpr int kFilmWidth = 320;
inline constexpr int kFilmHeight = 240;

// The folder all generated media live in.
QString mediaDirectory();

// H.264/AAC MP4, faststart: audio tracks "ita" named "Italiano" and "eng" named "English", then a
// mov_text subtitle track "ita".
QString filmMp4();
// A film long enough to jump back and forth in: kLongFilmSeconds of H.264/AAC in MP4, one audio track.
inline constexpr int kLongFilmSeconds = 90;
QString longFilmMp4();
// kHeavyFilmSeconds of noisy H.264 at about 6 Mbit/s in MP4, some 40 MB: more than libVLC reads
// ahead and keeps (16 MiB), so a place far enough behind is no longer in its hands.
inline constexpr int kHeavyFilmSeconds = 60;
QString heavyFilmMp4();
// The same streams in Matroska, the subtitles as SRT.
QString filmMkv();
// kFilmSeconds of video alone in Matroska, a key frame about every half second, whose timestamps leap
// kLeapSeconds ahead from kLeapAtSeconds of the picture on: more than libVLC's clock takes for a
// pause, so it plays straight on and its clock jumps. Its length reads kFilmSeconds + kLeapSeconds.
inline constexpr int kLeapAtSeconds = 8;
inline constexpr int kLeapSeconds = 100;
QString leapingFilmMkv();
// The film's video and both audio tracks in an MPEG transport stream (no subtitles: TS cannot carry text).
QString filmTs();
// A VOD HLS folder ("index.m3u8" and 2-second TS segments) of the film.
QString hlsVodDirectory();
QString hlsVodPlaylist();

// A longer stream cut into 2-second segments for a server to publish as a sliding live window.
struct LiveHls
{
    QString directory;
    QStringList segments; // file names inside directory, in play order
    double segmentSeconds = 0;
};
const LiveHls &liveHls();
// The live playlist whose window starts at `mediaSequence`: no end tag, `windowSize` segments,
// wrapping around the segment list with a discontinuity where it restarts.
QByteArray liveHlsPlaylist(qint64 mediaSequence, int windowSize = 3);

// kFilmSeconds of a tone in AAC (ADTS), with no picture at all, as a radio sends it.
QString soundOnlyAac();

// 256 KiB of fixed pseudo-random bytes that no demuxer recognises.
QString randomBytes();

class TestHttpServer;

// Serves the media folder at `prefix` the way a plain server without byte ranges does: every
// request for one of the MP4 or Matroska films made so far, "Range" or not, gets the whole file with 200.
void serveMediaWithoutRanges(TestHttpServer &server, const QByteArray &prefix);

// Serves the MP4 film at `path` trickling out like a stream, which stops after about five seconds
// of it for `stallFor` and then goes on: a server that stalls in the middle.
void serveStallingFilm(TestHttpServer &server, const QByteArray &path, std::chrono::milliseconds stallFor);

// Makes every item above and serves the media folder at "/media", with the live window, moving
// as the clock goes from this call on, at kLivePlaylistPath, and a live window that never moves
// (its stream runs dry after three segments) at kFrozenLivePlaylistPath.
void serveMedia(TestHttpServer &server);
inline constexpr auto kLivePlaylistPath = "/media/hls-live/live.m3u8";
inline constexpr auto kFrozenLivePlaylistPath = "/media/hls-live/frozen.m3u8";

// How long a real player may take to open served media and start playing, on a loaded machine.
inline constexpr int kOpenMs = 15'000;

// What serveMedia offers that the platform player plays, with the duration it reports (0: live).
struct ServedMedia
{
    const char *path;
    double duration;
};
inline constexpr ServedMedia kPlayableMedia[] = {
    {"/media/film.mp4", kFilmSeconds},
    {"/media/hls-vod/index.m3u8", kFilmSeconds},
    {kLivePlaylistPath, 0},
};

} // namespace testsupport
