// The player screen's video on real libVLC while the screen changes size: a clip whose frames carry
// their own number (twice, above and below colour bars) is played, the window is resized, goes full
// screen and back, and every frame the surface receives is read back. The frames made after a resize
// have the new size, none is skipped and none mixes two pictures.
#include "Screens/Player/PlayerScreenFixture.h"

#include "Playback/LibVlcEngine.h"
#include "Playback/VideoSurface.h"
#include "Screens/Player/PlayerVideoContent.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QStandardPaths>

using testsupport::kOpenMs;
using testsupport::waitUntil;
using Kind = VLCPlaybackController::Phase::Kind;

namespace {

constexpr int kClipWidth = 320;
constexpr int kClipHeight = 240;
constexpr int kClipFps = 10;
constexpr int kClipSeconds = 30;
constexpr int kCodeBits = 9; // frame numbers up to 511: more than the clip holds

// Every pixel of frame N: rows 0-59 and 180-239 spell N in kCodeBits white or black cells (most
// significant first); rows 60-179 are red, green, blue and white bars.
QString clipFilter()
{
    const QString bit = QStringLiteral("255*mod(floor(N/pow(2\\,%1-floor(X/%2)))\\,2)")
                            .arg(kCodeBits - 1)
                            .arg(double(kClipWidth) / kCodeBits);
    const auto channel = [&](const char *name, int bar) {
        return QStringLiteral("%1='if(lt(Y\\,60)+gte(Y\\,180)\\,%2\\,255*(eq(floor(X/80)\\,%3)+eq(floor(X/80)\\,3)))'")
            .arg(QLatin1String(name), bit)
            .arg(bar);
    };
    return QStringLiteral("nullsrc=size=%1x%2:rate=%3,format=gbrp,geq=%4:%5:%6")
        .arg(kClipWidth)
        .arg(kClipHeight)
        .arg(kClipFps)
        .arg(channel("r", 0), channel("g", 1), channel("b", 2));
}

void makeClip(const QString &path)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is not installed (scripts/setup installs it)";
    QProcess process;
    process.start(ffmpeg,
                  {QStringLiteral("-y"),
                   QStringLiteral("-hide_banner"),
                   QStringLiteral("-nostdin"),
                   QStringLiteral("-loglevel"),
                   QStringLiteral("error"),
                   QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   clipFilter(),
                   QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("sine=sample_rate=48000"),
                   QStringLiteral("-t"),
                   QString::number(kClipSeconds),
                   QStringLiteral("-c:v"),
                   QStringLiteral("libx264"),
                   QStringLiteral("-preset"),
                   QStringLiteral("veryfast"),
                   QStringLiteral("-crf"),
                   QStringLiteral("12"),
                   QStringLiteral("-g"),
                   QString::number(kClipFps),
                   QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"),
                   QStringLiteral("-c:a"),
                   QStringLiteral("aac"),
                   QStringLiteral("-movflags"),
                   QStringLiteral("+faststart"),
                   path});
    ASSERT_TRUE(process.waitForFinished(120'000)) << "ffmpeg did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// What one frame the surface received says.
struct ReadFrame
{
    int number = -1; // -1: the two codes disagree, the frame mixes two pictures
    QSize size;
    bool barsRight = false;
};

int codeAt(const QImage &frame, double rowFraction)
{
    int number = 0;
    const int y = int(rowFraction * frame.height());
    for (int cell = 0; cell < kCodeBits; ++cell) {
        const int x = int((cell + 0.5) * frame.width() / kCodeBits);
        number = number * 2 + (qGray(frame.pixel(x, y)) > 128 ? 1 : 0);
    }
    return number;
}

ReadFrame readFrame(const QImage &frame)
{
    ReadFrame read;
    read.size = frame.size();
    const int top = codeAt(frame, 30.0 / kClipHeight);
    read.number = top == codeAt(frame, 210.0 / kClipHeight) ? top : -1;
    // Plane order and colour matrix: each bar keeps its colour, within what compression and scaling leave.
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    read.barsRight = true;
    for (int bar = 0; bar < 4; ++bar) {
        const QColor seen = frame.pixelColor(int((bar + 0.5) * frame.width() / 4), frame.height() / 2);
        read.barsRight = read.barsRight && std::abs(seen.red() - expected[bar].red()) < 48 &&
            std::abs(seen.green() - expected[bar].green()) < 48 && std::abs(seen.blue() - expected[bar].blue()) < 48;
    }
    return read;
}

// The size a 4:3 picture takes when fitted into `area`: all of one side.
QSize fitted(const QSize &area)
{
    if (area.width() * 3 <= area.height() * 4)
        return QSize(area.width(), (area.width() * 3 + 2) / 4);
    return QSize((area.height() * 4 + 1) / 3, area.height());
}

class PlayerVideoResize : public PlayerScreenFixture
{
public:
    void SetUp() override
    {
        PlayerScreenFixture::SetUp();
        ASSERT_TRUE(media.isValid());
        ASSERT_NO_FATAL_FAILURE(makeClip(media.filePath(QStringLiteral("counter.mp4"))));
        server.serveDirectory("/media", media.path());
        // On a machine that cannot keep up libVLC's decoder skips pictures without counting them;
        // its video output also drops late ones, and counts those.
        realEngine = std::make_shared<LibVlcEngine>(
            QStringList{QStringLiteral("--aout=adummy"), QStringLiteral("--no-skip-frames")});
        window.resize(640, 480);
        settle();
    }

    void presentClip()
    {
        const QByteArray address = server.url(QStringLiteral("/media/counter.mp4")).toString().toUtf8();
        auto *created = new PlayerScreen(*library, makeChannel(QStringLiteral("Contatore"), address.constData()),
                                         std::nullopt, realEngine);
        created->setTimingForTesting({std::chrono::seconds(60), std::chrono::milliseconds(0)});
        screen = created;
        cover = platform::FullScreenCover::present(&window, created);
        ASSERT_TRUE(waitUntil([&] { return playback().phase().kind() == Kind::Playing; }, kOpenMs))
            << playback().failureMessage().value_or(QString()).toStdString();
        surface = screen->videoContentForTesting()->surface();
        collecting = QObject::connect(surface, &VideoSurface::framePresented, surface,
                                      [this] { frames.append(readFrame(surface->currentFrame())); });
        ASSERT_TRUE(waitUntil([&] { return frames.size() >= 3; }, 5000));
    }

    // Pictures that came since frame `from`: libVLC shows a picture again when the next is more than
    // 80 ms away, as at this clip's 10 frames a second; a repeat is no new picture.
    qsizetype newPicturesSince(qsizetype from) const
    {
        qsizetype count = 0;
        for (qsizetype i = from + 1; i < frames.size(); ++i)
            count += frames[i].number != frames[i - 1].number ? 1 : 0;
        return count;
    }

    // Changes the window with `change`, waits for the surface to take its new size and then for
    // five more pictures, and checks their size.
    void resizeAndCheck(const char *what, const std::function<void()> &change)
    {
        SCOPED_TRACE(what);
        const QSize before = surface->pixelSize();
        change();
        ASSERT_TRUE(waitUntil([&] { return surface->pixelSize() != before; }, 5000)) << "the surface kept its size";
        const qsizetype atResize = frames.size();
        const QSize expected = fitted(surface->pixelSize());
        // Until a frame of the new size comes, the last one stays, drawn scaled: never black.
        EXPECT_FALSE(surface->pictureRect().isEmpty()) << "black while the size changes";

        ASSERT_TRUE(waitUntil([&] { return newPicturesSince(atResize - 1) >= 5; }, 5000));
        qsizetype firstNew = atResize;
        while (firstNew < frames.size() && frames[firstNew].size != expected)
            ++firstNew;
        ASSERT_LT(firstNew, frames.size()) << "no frame of " << expected.width() << "x" << expected.height();
        // A frame being made and one waiting for the screen when the size changed may still be old.
        EXPECT_LE(firstNew - atResize, 2) << "frames of the old size after the resize";
        for (qsizetype i = firstNew; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].size, expected) << "frame " << i;
    }

    QTemporaryDir media;
    testsupport::TestHttpServer server;
    std::shared_ptr<LibVlcEngine> realEngine;
    VideoSurface *surface = nullptr;
    QList<ReadFrame> frames;
    QMetaObject::Connection collecting;
};

TEST_F(PlayerVideoResize, FramesFollowEverySizeWithoutLossOrTearing)
{
    ASSERT_NO_FATAL_FAILURE(presentClip());
    EXPECT_EQ(frames.last().size, fitted(surface->pixelSize()));

    resizeAndCheck("wider: bars at the sides", [&] { window.resize(960, 540); });
    resizeAndCheck("full screen", [&] { window.showFullScreen(); });
    resizeAndCheck("back from full screen", [&] { window.showNormal(); });
    resizeAndCheck("portrait: bars above and below", [&] { window.resize(360, 640); });

    // Audio only: no frames at all, and the first ones after it come at the size of that moment.
    playback().toggleAudioOnly();
    settle();
    const qsizetype beforeAudioOnly = frames.size();
    window.resize(800, 480);
    QTest::qWait(800);
    EXPECT_LE(frames.size(), beforeAudioOnly + 1) << "frames while audio only";
    const qsizetype afterAudioOnly = frames.size();
    playback().toggleAudioOnly();
    ASSERT_TRUE(waitUntil([&] { return newPicturesSince(afterAudioOnly) >= 5; }, 10'000));
    for (qsizetype i = afterAudioOnly; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].size, fitted(surface->pixelSize())) << "frame " << i;

    // libVLC's statistics of the pictures it dropped lag a little behind the pictures themselves.
    QObject::disconnect(collecting);
    QTest::qWait(1'000);
    const std::optional<EnginePictureCounts> counts = playback().playerForTesting()->pictureCounts();
    ASSERT_TRUE(counts) << "the engine keeps no count of its pictures";

    // Every frame is whole and shows its colours, and each picture follows the one before it or
    // comes after a gap. Across the audio-only stretch pictures are left out on purpose: the video
    // was off. Elsewhere a gap is a picture libVLC dropped because it came too late, or one a newer
    // picture replaced before a busy GUI thread took it; a quiet machine does neither.
    qint64 skipped = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        EXPECT_NE(frames[i].number, -1) << "frame " << i << " mixes two pictures";
        EXPECT_TRUE(frames[i].barsRight) << "frame " << i;
        if (i == 0 || i == afterAudioOnly || frames[i].number == -1 || frames[i - 1].number == -1)
            continue;
        EXPECT_GE(frames[i].number, frames[i - 1].number)
            << "picture " << frames[i].number << " after " << frames[i - 1].number;
        skipped += std::max(0, frames[i].number - frames[i - 1].number - 1);
    }
    EXPECT_LE(quint64(skipped), counts->late + counts->superseded)
        << "pictures lost on our side: " << skipped << " left out, libVLC dropped " << counts->late << " too late and "
        << counts->superseded << " were replaced before they were shown, of " << counts->displayed;
}

} // namespace
