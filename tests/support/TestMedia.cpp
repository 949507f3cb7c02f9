/*
 * Makes the tests' media with ffmpeg the first time each item is asked for and publishes it
 * through a TestHttpServer. Every getter hands a recipe to produce, which returns the item if it
 * already sits in the versioned media folder, or else runs the recipe into a scratch path and
 * renames the result into place. The Matroska, TS and HLS VOD items first ask for the MP4 film and
 * copy its streams. One recursive mutex guards produce and the cached live HLS description, and
 * every failure throws std::runtime_error.
 */
#include "support/TestMedia.h"

#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <functional>
#include <mutex>
#include <stdexcept>

namespace testsupport {

namespace {

// Bump when the recipes change, so a build tree never serves media made by an older recipe.
constexpr auto kMediaFolder = "media-v1";
// Two minutes per encode, so a slow machine still finishes while a hung ffmpeg fails the test.
constexpr int kFfmpegTimeoutMs = 120'000;
// Cut into 2-second segments, the 60 seconds of live stream give the segment list that
// liveHlsPlaylist loops over.
constexpr int kLiveSeconds = 60;
constexpr int kLiveSegmentSeconds = 2;
// 256 KiB, filled four bytes at a time by randomBytes.
constexpr qsizetype kRandomBytes = 256 * 1024;

// Recursive because liveHls holds it while calling produce, which locks it again.
std::recursive_mutex g_mutex;

[[noreturn]] void failWith(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

void runFfmpeg(const QStringList &arguments)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        failWith(QStringLiteral("ffmpeg is not installed: the tests generate their media with it "
                                "(scripts/setup installs it)"));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // -y lets ffmpeg overwrite the scratch path, -nostdin keeps it from waiting on input, and
    // error-level logging leaves only errors on stderr for the failure message.
    process.start(ffmpeg,
                  QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                              QStringLiteral("-loglevel"), QStringLiteral("error")} +
                      arguments);
    if (!process.waitForStarted(10'000))
        failWith(QStringLiteral("ffmpeg did not start: %1").arg(process.errorString()));
    if (!process.waitForFinished(kFfmpegTimeoutMs)) {
        // Kill, then reap the process briefly so no ffmpeg outlives the failed test.
        process.kill();
        process.waitForFinished(5'000);
        failWith(QStringLiteral("ffmpeg did not finish within %1 s: %2")
                     .arg(kFfmpegTimeoutMs / 1000)
                     .arg(arguments.join(u' ')));
    }
    // A crash counts as failure even when the exit code reads 0.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        failWith(QStringLiteral("ffmpeg failed (%1): %2\n%3")
                     .arg(process.exitCode())
                     .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError())));
}

// Makes `name` in the media folder through `make`, which writes to a scratch path of the same
// suffix; the final rename means a half-written item from an interrupted run is never taken as done.
// Test processes run side by side, so whoever renames first wins and the others drop their copy.
QString produce(const QString &name, bool isFolder, const std::function<void(const QString &scratch)> &make)
{
    const std::lock_guard lock(g_mutex);
    const QDir folder(mediaDirectory());
    const QString target = folder.filePath(name);
    // An item already on disk is finished, because only the final rename puts it there.
    if (QFileInfo::exists(target))
        return target;

    // The process id keeps the scratch names of test processes running side by side apart, for
    // example ".partial-4312-film.mp4".
    const QString scratch =
        folder.filePath(QStringLiteral(".partial-%1-%2").arg(QCoreApplication::applicationPid()).arg(name));
    // Clears what an earlier interrupted run of this same process id may have left.
    if (isFolder) {
        QDir(scratch).removeRecursively();
        if (!QDir().mkpath(scratch))
            failWith(QStringLiteral("cannot create %1").arg(scratch));
    } else {
        QFile::remove(scratch);
    }
    try {
        make(scratch);
    } catch (...) {
        // A failed recipe leaves no scratch behind, and the exception still reaches the test.
        isFolder ? QDir(scratch).removeRecursively() : QFile::remove(scratch);
        throw;
    }
    if (!QFile::rename(scratch, target)) {
        // If the rename failed but the target now exists, another process won the race: drop our
        // copy and use theirs.
        isFolder ? QDir(scratch).removeRecursively() : QFile::remove(scratch);
        if (!QFileInfo::exists(target))
            failWith(QStringLiteral("cannot move generated media to %1").arg(target));
    }
    return target;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        failWith(QStringLiteral("cannot write %1").arg(path));
}

// The recipes read best as command lines; none of their words holds a space.
QStringList words(const QString &commandLine)
{
    return commandLine.split(u' ', Qt::SkipEmptyParts);
}

QStringList encodeOptions(int keyframeEverySeconds)
{
    // The sources run at 25 frames a second, so a key frame every 2 seconds means a GOP of 50
    // frames. A fixed GOP with scene-cut detection off puts key frames exactly on segment
    // boundaries.
    const int gop = 25 * keyframeEverySeconds;
    return words(QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g %1 -keyint_min %1 -sc_threshold 0 "
                                "-b:v 200k -c:a aac -b:a 48k -ac 1")
                     .arg(gop));
}

QStringList lavfiSources(int seconds, const QList<int> &toneFrequencies)
{
    // Input 0 is always the picture, and each tone becomes the next input: 1, 2 and so on.
    QStringList arguments = words(QStringLiteral("-f lavfi -i testsrc=size=%1x%2:rate=25:duration=%3")
                                      .arg(kFilmWidth)
                                      .arg(kFilmHeight)
                                      .arg(seconds));
    for (int frequency : toneFrequencies)
        arguments << words(
            QStringLiteral("-f lavfi -i sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds));
    return arguments;
}

// Matroska reads the "title" tag; MP4 keeps a track's name only as its handler name.
QStringList trackNames()
{
    return words(QStringLiteral("-metadata:s:a:0 language=ita -metadata:s:a:0 title=Italiano "
                                "-metadata:s:a:0 handler_name=Italiano -metadata:s:a:1 language=eng "
                                "-metadata:s:a:1 title=English -metadata:s:a:1 handler_name=English "
                                "-metadata:s:s:0 language=ita -metadata:s:s:0 title=Italiano "
                                "-metadata:s:s:0 handler_name=Italiano"));
}

} // namespace

QString mediaDirectory()
{
    // Made on each call, so a deleted folder comes back.
    const QString path = QStringLiteral(TOLVARIND_TEST_BINARY_DIR "/") + QLatin1String(kMediaFolder);
    if (!QDir().mkpath(path))
        failWith(QStringLiteral("cannot create %1").arg(path));
    return path;
}

QString filmMp4()
{
    return produce(QStringLiteral("film.mp4"), false, [](const QString &scratch) {
        // The subtitles go next to the scratch file and are removed on success and on failure
        // alike.
        const QString subtitles = scratch + QStringLiteral(".srt");
        writeFile(subtitles,
                  "1\n00:00:01,000 --> 00:00:04,000\nPrimo sottotitolo\n\n"
                  "2\n00:00:06,000 --> 00:00:09,000\nSecondo sottotitolo\n");
        QStringList arguments = lavfiSources(kFilmSeconds, {440, 660});
        arguments << QStringLiteral("-i") << subtitles;
        // Inputs are 0 picture, 1 a 440 Hz tone, 2 a 660 Hz tone and 3 the SRT, giving one video,
        // two audio and one subtitle track.
        arguments << words(QStringLiteral("-map 0:v -map 1:a -map 2:a -map 3:s")) << encodeOptions(1);
        arguments << words(QStringLiteral("-c:s mov_text")) << trackNames();
        arguments << words(QStringLiteral("-movflags +faststart -f mp4")) << scratch;
        try {
            runFfmpeg(arguments);
        } catch (...) {
            QFile::remove(subtitles);
            throw;
        }
        QFile::remove(subtitles);
    });
}

QString longFilmMp4()
{
    return produce(QStringLiteral("film-long.mp4"), false, [](const QString &scratch) {
        QStringList arguments = lavfiSources(kLongFilmSeconds, {440});
        arguments << encodeOptions(1) << words(QStringLiteral("-movflags +faststart -f mp4")) << scratch;
        runFfmpeg(arguments);
    });
}

QString heavyFilmMp4()
{
    return produce(QStringLiteral("film-heavy.mp4"), false, [](const QString &scratch) {
        // Noise on every frame keeps the encoder from compressing the picture away, so the bit
        // rate holds near 6 Mbit/s.
        QStringList arguments =
            words(QStringLiteral("-f lavfi -i testsrc2=size=%1x%2:rate=25:duration=%3,noise=alls=60:allf=t")
                      .arg(kFilmWidth)
                      .arg(kFilmHeight)
                      .arg(kHeavyFilmSeconds));
        arguments << words(
            QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=%1").arg(kHeavyFilmSeconds));
        arguments << words(QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -keyint_min 25 "
                                          "-sc_threshold 0 -b:v 6M -maxrate 6M -bufsize 2M -c:a aac -b:a 48k -ac 1"));
        arguments << words(QStringLiteral("-movflags +faststart -f mp4")) << scratch;
        runFfmpeg(arguments);
    });
}

QString filmMkv()
{
    // Made before produce runs, because the recipe copies this film's streams.
    const QString source = filmMp4();
    return produce(QStringLiteral("film.mkv"), false, [&](const QString &scratch) {
        // Stream copy keeps the picture and sound as they are; only the subtitles change from
        // mov_text to SRT.
        runFfmpeg(QStringList{QStringLiteral("-i"), source} << words(QStringLiteral("-map 0 -c copy -c:s srt"))
                                                            << trackNames() << words(QStringLiteral("-f matroska"))
                                                            << scratch);
    });
}

QString leapingFilmMkv()
{
    return produce(QStringLiteral("film-leap.mkv"), false, [](const QString &scratch) {
        QStringList arguments = lavfiSources(kFilmSeconds, {});
        // From 8 s of picture time on, every frame's timestamp moves 100 s later, so a frame at 10
        // s is stamped 110 s. The escaped comma keeps the filter graph from splitting the
        // expression.
        arguments << QStringLiteral("-vf")
                  << QStringLiteral("setpts=PTS+gte(T\\,%1)*%2/TB").arg(kLeapAtSeconds).arg(kLeapSeconds);
        arguments << words(QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -sc_threshold 0 "
                                          "-g 12 -keyint_min 12 -b:v 200k -f matroska"))
                  << scratch;
        runFfmpeg(arguments);
    });
}

QString filmTs()
{
    const QString source = filmMp4();
    return produce(QStringLiteral("film.ts"), false, [&](const QString &scratch) {
        // Only video and audio are mapped, since the subtitle track cannot go into TS.
        runFfmpeg(QStringList{QStringLiteral("-i"), source}
                  << words(QStringLiteral("-map 0:v -map 0:a -c copy -f mpegts")) << scratch);
    });
}

QString hlsVodDirectory()
{
    const QString source = filmMp4();
    return produce(QStringLiteral("hls-vod"), true, [&](const QString &scratch) {
        // The segment pattern and the playlist both point into the scratch folder, so the rename
        // moves them together.
        runFfmpeg(QStringList{QStringLiteral("-i"), source}
                  << words(QStringLiteral("-map 0:v -map 0:a -c copy -f hls -hls_time 2 -hls_playlist_type vod "
                                          "-hls_segment_filename"))
                  << scratch + QStringLiteral("/segment%03d.ts") << scratch + QStringLiteral("/index.m3u8"));
    });
}

QString hlsVodPlaylist()
{
    return hlsVodDirectory() + QStringLiteral("/index.m3u8");
}

const LiveHls &liveHls()
{
    const std::lock_guard lock(g_mutex);
    // The description is built once per process, under the lock, and an empty segment list means
    // it has not been built yet.
    static LiveHls live;
    if (!live.segments.isEmpty())
        return live;
    const QString directory = produce(QStringLiteral("hls-live"), true, [](const QString &scratch) {
        QStringList arguments = lavfiSources(kLiveSeconds, {550});
        arguments << encodeOptions(kLiveSegmentSeconds);
        arguments << words(QStringLiteral("-f hls -hls_time %1 -hls_list_size 0 -hls_segment_filename")
                               .arg(kLiveSegmentSeconds))
                  << scratch + QStringLiteral("/live%03d.ts") << scratch + QStringLiteral("/recorded.m3u8");
        runFfmpeg(arguments);
    });
    // Sorted by name, the zero-padded numbers put the segments in play order.
    const QStringList segments = QDir(directory).entryList({QStringLiteral("live*.ts")}, QDir::Files, QDir::Name);
    if (segments.isEmpty())
        failWith(QStringLiteral("no live segments in %1").arg(directory));
    live.directory = directory;
    live.segments = segments;
    live.segmentSeconds = kLiveSegmentSeconds;
    return live;
}

QByteArray liveHlsPlaylist(qint64 mediaSequence, int windowSize)
{
    const LiveHls &live = liveHls();
    const qint64 count = live.segments.size();
    // Every restart of the segment list is a discontinuity; the sequence counts those already slid out.
    const qint64 discontinuities = mediaSequence > 0 ? (mediaSequence - 1) / count : 0;
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number(kLiveSegmentSeconds) +
        "\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(mediaSequence) +
        "\n#EXT-X-DISCONTINUITY-SEQUENCE:" + QByteArray::number(discontinuities) + "\n";
    // With 30 segments, sequence 29 and a window of 3 give indexes 29, 0 and 1, with a
    // discontinuity tag before 0. Sequence 31 gives 1, 2 and 3, with a discontinuity count of (31
    // - 1) / 30 = 1.
    for (qint64 n = mediaSequence; n < mediaSequence + windowSize; ++n) {
        const qint64 index = n % count;
        if (index == 0 && n > 0)
            text += "#EXT-X-DISCONTINUITY\n";
        text += "#EXTINF:" + QByteArray::number(live.segmentSeconds, 'f', 6) + ",\n" +
            live.segments.at(index).toUtf8() + "\n";
    }
    return text;
}

QString soundOnlyAac()
{
    return produce(QStringLiteral("sound.aac"), false, [](const QString &scratch) {
        runFfmpeg(words(QStringLiteral("-f lavfi -i sine=frequency=660:sample_rate=44100:duration=%1 "
                                       "-c:a aac -b:a 48k -ac 1 -f adts")
                            .arg(kFilmSeconds))
                  << scratch);
    });
}

QString randomBytes()
{
    return produce(QStringLiteral("random.bin"), false, [](const QString &scratch) {
        QByteArray bytes(kRandomBytes, Qt::Uninitialized);
        QRandomGenerator generator(0x70176a);
        // 262144 bytes make 65536 words; the fixed seed gives the same bytes on every run.
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / sizeof(quint32));
        writeFile(scratch, bytes);
    });
}

void serveMediaWithoutRanges(TestHttpServer &server, const QByteArray &prefix)
{
    const QString folder = mediaDirectory();
    // The folder serves everything, ranges included; the exact routes below override it for the
    // films.
    server.serveDirectory(prefix, folder);
    // A route per generated file: exact routes win over the folder, which would honour ranges.
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.mkv")}, QDir::Files)) {
        server.route(prefix + '/' + name.toUtf8(), [path = QDir(folder).filePath(name)](const RecordedRequest &) {
            HttpResponse response = HttpResponse::file(path);
            response.acceptRanges = false;
            return response;
        });
    }
}

void serveStallingFilm(TestHttpServer &server, const QByteArray &path, std::chrono::milliseconds stallFor)
{
    server.route(path, [film = filmMp4(), stallFor](const RecordedRequest &) {
        HttpResponse response = HttpResponse::file(film);
        // Sixteen KiB every 40 ms; after 12 chunks, 192 KiB reached in about half a second, the
        // stream pauses for stallFor.
        response.chunkSize = 16 * 1024;
        response.chunkDelay = std::chrono::milliseconds(40);
        response.stallAfter = 12 * 16 * 1024;
        response.stallFor = stallFor;
        return response;
    });
}

void serveMedia(TestHttpServer &server)
{
    // Made up front so the first request never waits for an encode.
    filmMp4();
    filmMkv();
    filmTs();
    hlsVodDirectory();
    randomBytes();
    const double segmentMs = liveHls().segmentSeconds * 1000;
    // The live window moves from this moment on.
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    server.serveDirectory("/media", mediaDirectory());
    server.route(kLivePlaylistPath, [startedAt, segmentMs](const RecordedRequest &) {
        // Elapsed time in whole segments: 5000 ms after the call with 2-second segments, the
        // sequence is 2.
        const auto sequence = qint64((QDateTime::currentMSecsSinceEpoch() - startedAt) / segmentMs);
        return HttpResponse::text(liveHlsPlaylist(sequence), "application/vnd.apple.mpegurl");
    });
    // Built once at sequence 0, so it always lists the first three segments.
    server.route(kFrozenLivePlaylistPath, HttpResponse::text(liveHlsPlaylist(0), "application/vnd.apple.mpegurl"));
}

} // namespace testsupport
