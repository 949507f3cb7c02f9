#include "Playback/LibVlcEngine.h"

#include "Platform/Web/WebURL.h"
#include "Playback/SourceProbe.h"
#include "Playback/VideoSurface.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <vlc/vlc.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <dlfcn.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcLibVlc, "tolvarind.libvlc", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcAlsa, "tolvarind.alsa", QtCriticalMsg)

namespace {

// libVLC's own scaler only stretches the visible picture over the decoder's few rows of padding on
// its way into our buffer (the real scaling is ours): its fastest mode is plenty for that.
//
// libVLC's statistics stay on: they are how a sound that was played, and a picture dropped because
// it came too late, can be seen at all.
const QStringList kBaseInstanceOptions{QStringLiteral("--no-video-title-show"), QStringLiteral("--no-snapshot-preview"),
                                       QStringLiteral("--no-xlib"), QStringLiteral("--no-lua"),
                                       QStringLiteral("--swscale-mode=0")};

// libVLC decodes with one thread more than the machine has cores, up to six, and every decoding
// thread keeps a picture's worth of state (about 10 MB at 1080p). Four already decode 1080p50 with
// room to spare on a slow machine; more only cost memory.
QString decoderThreadsOption()
{
    const int threads = std::clamp(QThread::idealThreadCount() + 1, 1, 4);
    return QStringLiteral("--avcodec-threads=%1").arg(threads);
}

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How a seek's landing is found on libVLC 3. set_time writes the requested value into libVLC's
// clock at once, and while paused nothing moves it; after a seek an adaptive (HLS) input reports
// values seconds below the real position until it has played for about a second, then runs in
// steps of about a second. The real position shows only in the clock of the playing input, so the
// check lets the input play, muted and unseen, and reads every clock report as "this value, this
// long after playback restarted": the largest such reading is where playback began.
constexpr qint64 kLandingTickMs = 10;
// A clock that advanced with the wall clock between two reports this far apart runs smoothly, and
// is taken at its word once it reads where the jump aimed, within kAimToleranceMs...
constexpr qint64 kSmoothReportGapMs = 150;
constexpr qint64 kSmoothToleranceMs = 80;
constexpr qint64 kAimToleranceMs = 250;
// ...otherwise reading goes on this long after playback restarted: an adaptive input may also run
// smoothly for a while, seconds below where it really is, before its clock catches up.
constexpr qint64 kSteppedClockRunMs = 1500;
// libVLC's Matroska demuxer, asked for the very length, lands seconds from the start; a jump to the
// end aims this much before it, and every demuxer runs out from there at once.
constexpr qint64 kEndAimMarginMs = 100;
// libVLC normally signals buffering and a picture within milliseconds; a source that signals
// neither gets this long before playback is restarted all the same.
constexpr qint64 kDecodeWaitMs = 3000;
// Paused, libVLC shows the new place's picture only when its decoder had it ready by the end of the
// buffering, which a place far from a key frame often misses: the picture then waits in its queue
// until playback goes on. A paused seek that showed nothing this long after buffering goes on
// playing, unseen, and its first picture is shown.
constexpr qint64 kPausedPictureWaitMs = 200;
// How long a server that ignores byte ranges gets to answer before a jump opens the film again.
constexpr std::chrono::milliseconds kReopenQuestionTimeout{5'000};
// Bytes; libVLC's largest read-ahead seek threshold.
constexpr qint64 kReadOnToAnyPlace = qint64(1) << 60;
// How often, and how many times, a mute libVLC did not keep is asked for again: a few seconds in all.
constexpr qint64 kMuteRetryMs = 100;
constexpr int kMuteTries = 50;

EngineState mapState(libvlc_state_t state)
{
    switch (state) {
    case libvlc_Opening:
        return EngineState::Opening;
    case libvlc_Playing:
        return EngineState::Playing;
    case libvlc_Paused:
        return EngineState::Paused;
    case libvlc_Stopped:
    case libvlc_Ended:
        return EngineState::Stopped;
    case libvlc_Error:
        return EngineState::Error;
    default:
        return EngineState::Other;
    }
}

// A stopped player's threads free its pictures and buffers, tens of MB, into the C library's
// arenas, which keep them for reuse; the next player's new threads seldom reuse them, so over an
// evening of channels the program grew by hundreds of MB of free memory. It goes back at each stop.
void returnFreedMemory()
{
    malloc_trim(0);
}

// The C library maps a large block (a picture, a decoder's frame) on its own and unmaps it when
// freed, but the first such free raises that threshold to the block's size for good: from then on
// every picture came from the arenas and stayed there as free memory. A fixed threshold keeps them mapped.
void keepLargeBlocksMapped()
{
    static const bool done = [] { return mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1; }();
    Q_UNUSED(done);
}

// Stopping a stalled network stream blocks until libVLC gives up on it, so stops and releases run
// here, never on the GUI thread.
QThreadPool &reaper()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool();
        threads->setMaxThreadCount(4);
        threads->setExpiryTimeout(5000);
        return threads;
    }();
    return *pool;
}

// The picture libVLC writes into: planar YUV 4:2:0 at the size libVLC offered for the output.
struct SourcePicture
{
    int width = 0;
    int height = 0;
    bool fullRange = false;
    std::array<int, 3> pitches{};
    std::array<int, 3> lines{};
    std::array<std::size_t, 3> offsets{};
    std::size_t bytes = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> memory{nullptr, &std::free};
    std::size_t capacity = 0;

    void reshape(unsigned newWidth, unsigned newHeight)
    {
        width = int(newWidth);
        height = int(newHeight);
        const auto alignedTo = [](int value, int alignment) { return (value + alignment - 1) / alignment * alignment; };
        // libswscale reads whole vectors: rows start on 64-byte boundaries.
        pitches = {alignedTo(width, 64), alignedTo((width + 1) / 2, 64), alignedTo((width + 1) / 2, 64)};
        lines = {height, (height + 1) / 2, (height + 1) / 2};
        bytes = 0;
        for (std::size_t plane = 0; plane < 3; ++plane) {
            offsets[plane] = bytes;
            bytes += std::size_t(pitches[plane]) * std::size_t(lines[plane]);
        }
    }
    // Kept across negotiations of the same size; libVLC's probes of hardware formats never write.
    uint8_t *plane(std::size_t index)
    {
        if (capacity < bytes) {
            memory.reset(static_cast<uint8_t *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
            capacity = memory ? bytes : 0;
        }
        return memory ? memory.get() + offsets[index] : nullptr;
    }
};

// libavcodec pads a decoded picture to whole macroblock pairs and a couple of rows more (a 1080-row
// picture decodes into 1090, 240 into 258), and its width to 16 or 32 columns. A picture size in
// common use inside that padding is the visible one; a wrong guess only costs libVLC's scaling
// pass again, as the shape is read from libVLC's own report of the size.
std::optional<QSize> unpaddedSize(const QSize &offered)
{
    static constexpr int kWidths[] = {3840, 2560, 1920, 1600, 1440, 1366, 1280, 1024, 960, 854, 848,
                                      768,  720,  704,  640,  544,  528,  480,  352,  320, 176};
    static constexpr int kHeights[] = {2160, 1600, 1440, 1200, 1152, 1080, 1050, 1024, 900, 800, 768, 720, 640, 600,
                                       576,  544,  540,  480,  432,  400,  360,  352,  288, 272, 270, 240, 180, 144};
    const auto unpadded = [](int padded, const auto &common, int padding) -> std::optional<int> {
        for (const int size : common) {
            if (size <= padded && padded - size <= padding)
                return size;
        }
        return std::nullopt;
    };
    const std::optional<int> width = unpadded(offered.width(), kWidths, 31);
    const std::optional<int> height = unpadded(offered.height(), kHeights, 33);
    if (!width || !height)
        return std::nullopt;
    return QSize(*width, *height);
}

// Where the GUI thread shows the pictures: the room in device pixels and the picture's shape.
struct ShownShape
{
    QSize area;
    double aspect = 0; // display width over height; 0 until libVLC has told the picture's size
};

// The size a picture of `source` takes in `shape`: the whole room along one side, the aspect kept.
// Without room (a surface not laid out yet) the picture keeps the source's width.
QSize fittedSize(const ShownShape &shape, const QSize &source)
{
    const double aspect = shape.aspect > 0 ? shape.aspect : double(source.width()) / double(source.height());
    if (shape.area.isEmpty())
        return QSize(source.width(), std::max(1, int(std::lround(source.width() / aspect))));
    int width = shape.area.width();
    int height = int(std::lround(width / aspect));
    if (height > shape.area.height()) {
        height = shape.area.height();
        width = int(std::lround(height * aspect));
    }
    return QSize(std::clamp(width, 1, shape.area.width()), std::clamp(height, 1, shape.area.height()));
}

// Receives libVLC's video callbacks on its output thread and hands the pictures to the GUI thread.
// libVLC writes each picture as planar YUV at the video's visible size; here it is converted to RGB and
// scaled once, with libswscale, to exactly the size the surface shows, which the surface then copies
// to the screen unscaled. libVLC 3 takes a new output size only by restarting its video decoder,
// which loses the pictures up to the next key frame; sized here, a resize applies from the next picture.
class FrameBridge : public std::enable_shared_from_this<FrameBridge>
{
public:
    ~FrameBridge()
    {
        sws_freeContext(m_scaler);
        setMedia(nullptr);
    }

    static unsigned format(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                           unsigned *lines)
    {
        auto *self = static_cast<FrameBridge *>(*opaque);
        // libVLC offers the decoder's padded size (1920 x 1090 for a 1080p film) and would stretch
        // every visible picture over it, a whole extra pass per frame; a buffer of the visible size
        // takes the pictures as they are. Full-range pictures (J420, as JPEG-based sources send)
        // stay full range: libVLC passes them on unchanged.
        const bool fullRange = std::memcmp(chroma, "J420", 4) == 0;
        std::memcpy(chroma, fullRange ? "J420" : "I420", 4);
        if (const std::optional<QSize> visible = self->visibleSize(QSize(int(*width), int(*height)))) {
            *width = unsigned(visible->width());
            *height = unsigned(visible->height());
        }
        self->m_source.reshape(*width, *height);
        self->m_source.fullRange = fullRange;
        for (std::size_t plane = 0; plane < 3; ++plane) {
            pitches[plane] = unsigned(self->m_source.pitches[plane]);
            lines[plane] = unsigned(self->m_source.lines[plane]);
        }
        self->m_formatInUse = false;
        return 1;
    }

    static void *lock(void *opaque, void **planes)
    {
        auto *self = static_cast<FrameBridge *>(opaque);
        if (!self->m_formatInUse)
            self->takeFormat();
        for (std::size_t plane = 0; plane < 3; ++plane)
            planes[plane] = self->m_source.plane(plane);
        return nullptr;
    }

    static void unlock(void *, void *, void *const *) { }

    static void display(void *opaque, void *)
    {
        auto *self = static_cast<FrameBridge *>(opaque);
        // Held pictures are converted all the same: the newest is shown the moment the hold ends.
        // Counted once converted, so a landing check that sees the count finds the picture ready.
        const bool repeated = !self->convert();
        if (!repeated) {
            ++self->m_fresh;
            int ended = int(Comparing::UntilNewPicture);
            self->m_comparing.compare_exchange_strong(ended, int(Comparing::Off));
        }
        ++self->m_displays;
        if (repeated)
            return;
        // While a seek's landing is checked the pictures of that run are not the user's to see.
        if (self->m_held)
            return;
        // One delivery in flight at a time: a slow GUI thread sees the newest frame, not a queue.
        if (self->m_posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            qApp,
            [weak = self->weak_from_this()] {
                if (auto bridge = weak.lock())
                    bridge->deliver();
            },
            Qt::QueuedConnection);
    }

    // GUI thread only, like the fields below.
    void setTarget(VideoSurface *surface)
    {
        QObject::disconnect(m_areaConnection);
        m_target = surface;
        if (!surface) {
            releasePictures();
            return;
        }
        m_areaConnection =
            QObject::connect(surface, &VideoSurface::pixelSizeChanged, surface, [weak = weak_from_this()] {
                if (auto bridge = weak.lock())
                    bridge->updateArea();
            });
        updateArea();
    }
    VideoSurface *target() const { return m_target; }
    void setPlayer(libvlc_media_player_t *player) { m_player = player; }
    // The media whose video size the output thread reads when libVLC offers a format; retained.
    void setMedia(libvlc_media_t *media)
    {
        if (media)
            libvlc_media_retain(media);
        libvlc_media_t *previous = nullptr;
        {
            const std::lock_guard lock(m_mediaMutex);
            previous = std::exchange(m_media, media);
        }
        if (previous)
            libvlc_media_release(previous);
    }
    // Pictures libVLC has handed over so far, repeats of a paused picture included.
    quint64 displays() const { return m_displays; }
    // Those of them that were not a repeat of the picture made before.
    quint64 freshDisplays() const { return m_fresh; }
    // libVLC hands its current picture over again while paused, and also after a seek while its
    // decoder catches up, a picture of the old place or of a landing check's unseen run: from the
    // start of a check until the first new picture after it, playing pictures are compared too.
    enum class Comparing { Off, DuringCheck, UntilNewPicture };
    void setComparing(Comparing comparing) { m_comparing = int(comparing); }
    // Any thread. While paused libVLC hands the same picture over again every 80 ms or so.
    void setPaused(bool paused) { m_paused = paused; }
    // Pictures converted but replaced by a newer one before the GUI thread took them.
    quint64 superseded() const { return m_superseded; }
    // Holding keeps pictures from the surface; letting go shows the newest one.
    void hold(bool held)
    {
        m_held = held;
        if (!held)
            showNewest();
    }
    // Forgets the picture waiting to be shown: the pictures of a landing check's unseen run are not
    // the user's, even once the hold ends.
    void discardNewest()
    {
        const std::lock_guard lock(m_mutex);
        m_ready = -1;
    }
    // The newest picture, shown even while holding: a jump's landing picture is the user's at once.
    void showNewest()
    {
        m_posted = false;
        present();
    }

private:
    // Output thread, in the format callback: the video track's own size when the size offered is
    // that size padded by the decoder (a few rows more, never fewer). Only the media's lock is taken,
    // never the player's, which a stop on the GUI thread holds while it waits for this thread.
    // Where only the decoder knows the size (MPEG-TS, HLS) the track list learns it only once the
    // first picture is out, too late: the padding is taken off a picture size in common use instead.
    std::optional<QSize> visibleSize(const QSize &offered)
    {
        const std::lock_guard lock(m_mediaMutex);
        if (!m_media)
            return std::nullopt;
        std::optional<QSize> visible;
        bool sized = false;
        libvlc_media_track_t **tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(m_media, &tracks);
        for (unsigned i = 0; i < count && !visible; ++i) {
            const libvlc_media_track_t *track = tracks[i];
            if (track->i_type != libvlc_track_video)
                continue;
            const QSize size(int(track->video->i_width), int(track->video->i_height));
            sized = sized || !size.isEmpty();
            if (size.width() == offered.width() && size.height() > 0 && size.height() <= offered.height() &&
                offered.height() - size.height() < 32)
                visible = size;
        }
        libvlc_media_tracks_release(tracks, count);
        if (!visible && !sized)
            visible = unpaddedSize(offered);
        return visible;
    }

    // Output thread, at the first picture of a negotiation: libVLC also offers the formats of the
    // hardware decoders it tries, which never bring a picture. The same stream negotiates again when
    // its video comes back (audio only, a seek that renews the decoder) and keeps the shape it had;
    // a new size is a new picture, whose shape libVLC tells a little later.
    void takeFormat()
    {
        m_formatInUse = true;
        const QSize size(m_source.width, m_source.height);
        if (size == m_negotiatedSize)
            return;
        m_negotiatedSize = size;
        const std::lock_guard lock(m_mutex);
        m_shape.aspect = 0;
        ++m_negotiations;
    }

    // Output thread. Three pictures take turns: the one the surface shows, the newest waiting for
    // the GUI thread, and the one written now. The surface holds a shared copy of the one it shows,
    // so a picture nobody else refers to is free to be written. Answers false for a picture handed
    // over again at the size already made (see isRepeat), which is neither converted nor shown again.
    bool convert()
    {
        if (m_source.width <= 0 || m_source.height <= 0)
            return true;
        ShownShape shape;
        {
            const std::lock_guard lock(m_mutex);
            shape = m_shape;
        }
        const QSize size = fittedSize(shape, QSize(m_source.width, m_source.height));
        std::optional<std::pair<quint64, QSize>> made;
        if (isRepeat(size, made))
            return false;
        std::optional<std::size_t> slot;
        {
            const std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < m_pictures.size() && !slot; ++i) {
                if (int(i) != m_ready && (m_pictures[i].isNull() || m_pictures[i].isDetached()))
                    slot = i;
            }
            if (!slot) {
                ++m_superseded;
                return true;
            }
            m_writing = int(*slot);
        }
        QImage &picture = m_pictures[*slot];
        if (picture.size() != size)
            picture = QImage(size, QImage::Format_RGB32);
        const bool written = !picture.isNull() && scale(picture);
        if (written)
            m_made = made;
        const std::lock_guard lock(m_mutex);
        m_writing = -1;
        if (written) {
            m_superseded += m_ready >= 0 ? 1 : 0;
            m_ready = int(*slot);
        }
        return true;
    }

    // Output thread. Only paused pictures, and those around a landing check (see Comparing), are
    // compared: hashing every picture played would cost more than the repeats it saves.
    bool isRepeat(const QSize &size, std::optional<std::pair<quint64, QSize>> &made)
    {
        const bool compared = m_paused || m_comparing != int(Comparing::Off);
        if (m_madeForgotten.exchange(false) || !compared) {
            m_made.reset();
            if (!compared)
                return false;
        }
        const uint8_t *memory = m_source.plane(0);
        if (!memory)
            return false;
        made = std::make_pair(contentHash(memory), size);
        return m_made == made;
    }

    // Every fourth row of the brightness plane, four independent lanes of multiply-and-mix so the
    // multiplications overlap: a new place or a subtitle changes many of them, and the hash stays a
    // small part of what a paused picture costs libVLC itself (two copies of it every 80 ms).
    quint64 contentHash(const uint8_t *luma) const
    {
        std::array<quint64, 4> lanes{0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL, 0x165667b19e3779f9ULL,
                                     0x27d4eb2f165667c5ULL};
        quint64 hash = quint64(m_source.width) << 32 | quint64(m_source.height);
        for (int row = 0; row < m_source.height; row += 4) {
            const uint8_t *data = luma + std::size_t(row) * std::size_t(m_source.pitches[0]);
            int at = 0;
            for (; at + 32 <= m_source.width; at += 32) {
                for (std::size_t lane = 0; lane < 4; ++lane) {
                    quint64 word;
                    std::memcpy(&word, data + at + lane * 8, 8);
                    lanes[lane] = (lanes[lane] ^ word) * 0x100000001b3ULL;
                    lanes[lane] ^= lanes[lane] >> 29;
                }
            }
            for (; at < m_source.width; ++at)
                hash = (hash ^ data[at]) * 0x100000001b3ULL;
        }
        for (const quint64 lane : lanes)
            hash = (hash ^ lane) * 0x9e3779b97f4a7c15ULL;
        return hash;
    }

    bool scale(QImage &picture)
    {
        const uint8_t *source = m_source.plane(0);
        if (!source)
            return false;
        // Bilinear is libswscale's area-aware filter when shrinking; enlarging a small picture reads better bicubic.
        const int flags =
            picture.width() > m_source.width || picture.height() > m_source.height ? SWS_BICUBIC : SWS_BILINEAR;
        const std::array<int, 6> shape{m_source.width,   m_source.height, picture.width(),
                                       picture.height(), flags,           int(m_source.fullRange)};
        m_scaler = sws_getCachedContext(m_scaler, m_source.width, m_source.height, AV_PIX_FMT_YUV420P, picture.width(),
                                        picture.height(), AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return false;
        if (shape != m_scalerShape) {
            m_scalerShape = shape;
            // The pictures carry no colour matrix here; like other players, take HD as BT.709, SD as BT.601.
            const int *matrix = sws_getCoefficients(m_source.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            sws_setColorspaceDetails(m_scaler, matrix, int(m_source.fullRange), matrix, 1, 0, 1 << 16, 1 << 16);
        }
        const uint8_t *const planes[4] = {m_source.plane(0), m_source.plane(1), m_source.plane(2), nullptr};
        const int strides[4] = {m_source.pitches[0], m_source.pitches[1], m_source.pitches[2], 0};
        uint8_t *const target[4] = {picture.bits(), nullptr, nullptr, nullptr};
        const int targetStrides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        return sws_scale(m_scaler, planes, strides, 0, m_source.height, target, targetStrides) > 0;
    }

    void deliver()
    {
        m_posted = false;
        // A delivery posted just before a hold began.
        if (m_held)
            return;
        present();
    }

    void present()
    {
        if (!m_target || !m_player)
            return;
        resolveAspect();
        // A change of the screen's scale reaches no resize handler: the room is read again each picture.
        updateArea();
        QImage picture;
        {
            const std::lock_guard lock(m_mutex);
            if (m_ready < 0)
                return;
            picture = m_pictures[std::size_t(m_ready)];
            m_ready = -1;
            // Made before the picture's real shape was known, it shows the decoder's padding as a
            // squeeze: the next one, a frame later, is right.
            if (!hasShape(picture.size(), m_shape.aspect))
                return;
        }
        m_target->presentFrame(picture);
    }

    void updateArea()
    {
        const QSize area = m_target ? m_target->pixelSize() : QSize();
        const std::lock_guard lock(m_mutex);
        m_shape.area = area;
    }

    // The picture's real size (without the decoder's padding) and its pixels' shape, once per
    // negotiation, as soon as libVLC's output reports them.
    void resolveAspect()
    {
        const quint64 negotiation = m_negotiations;
        if (negotiation == m_resolvedNegotiation)
            return;
        unsigned width = 0, height = 0;
        if (libvlc_video_get_size(m_player, 0, &width, &height) != 0 || width == 0 || height == 0)
            return;
        double pixelAspect = 1;
        if (libvlc_media_t *media = libvlc_media_player_get_media(m_player)) {
            libvlc_media_track_t **tracks = nullptr;
            const unsigned count = libvlc_media_tracks_get(media, &tracks);
            for (unsigned i = 0; i < count; ++i) {
                const libvlc_media_track_t *track = tracks[i];
                if (track->i_type == libvlc_track_video && track->video->i_sar_num > 0 && track->video->i_sar_den > 0) {
                    pixelAspect = double(track->video->i_sar_num) / double(track->video->i_sar_den);
                    break;
                }
            }
            libvlc_media_tracks_release(tracks, count);
            libvlc_media_release(media);
        }
        m_resolvedNegotiation = negotiation;
        const std::lock_guard lock(m_mutex);
        if (m_negotiations == negotiation)
            m_shape.aspect = double(width) * pixelAspect / double(height);
    }

    // Without a surface no picture is kept but the one being written.
    void releasePictures()
    {
        const std::lock_guard lock(m_mutex);
        m_madeForgotten = true;
        for (std::size_t i = 0; i < m_pictures.size(); ++i) {
            if (int(i) != m_writing)
                m_pictures[i] = QImage();
        }
        m_ready = -1;
    }

    // Whether `size` is a picture of `aspect`, to the pixel (an unknown aspect fits anything).
    static bool hasShape(const QSize &size, double aspect)
    {
        return aspect <= 0 || std::abs(std::lround(size.width() / aspect) - size.height()) <= 1 ||
            std::abs(std::lround(size.height() * aspect) - size.width()) <= 1;
    }

    std::mutex m_mediaMutex;
    libvlc_media_t *m_media = nullptr;

    // Output thread only.
    SourcePicture m_source;
    QSize m_negotiatedSize;
    bool m_formatInUse = false;
    SwsContext *m_scaler = nullptr;
    std::array<int, 6> m_scalerShape{};

    // Shared between the threads, under m_mutex.
    std::mutex m_mutex;
    std::array<QImage, 3> m_pictures;
    int m_ready = -1;
    int m_writing = -1;
    ShownShape m_shape;

    std::atomic<quint64> m_negotiations{0};
    std::atomic<bool> m_posted{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_paused{false};
    // Output thread: the compared picture made last, by content and size; forgotten once the
    // pictures are let go.
    std::optional<std::pair<quint64, QSize>> m_made;
    std::atomic<bool> m_madeForgotten{false};
    std::atomic<int> m_comparing{int(Comparing::Off)};
    std::atomic<quint64> m_fresh{0};
    std::atomic<quint64> m_displays{0};
    std::atomic<quint64> m_superseded{0};

    // GUI thread only.
    QPointer<VideoSurface> m_target;
    QMetaObject::Connection m_areaConnection;
    libvlc_media_player_t *m_player = nullptr;
    quint64 m_resolvedNegotiation = 0;
};

// What libVLC said after a seek, as the landing check reads it. Counters only grow; the check
// compares them with the values it noted when a step began.
struct SeekObservation
{
    quint64 bufferedFull = 0; // buffering reports of 100 %
    // New pictures handed over when the newest full buffering was reported, and when: libVLC reports
    // it before its decoders hand on the first picture of the new place, so that picture comes later.
    quint64 freshAtBufferedFull = 0;
    qint64 bufferedFullAtMs = -1;
    quint64 playing = 0;
    quint64 paused = 0;
    quint64 ended = 0; // stopped, end reached or error
    qint64 playingAtMs = -1; // monotonic clock of the newest playing report
    qint64 endedAtMs = -1; // and of the newest ending
    // Clock reports (libVLC milliseconds, monotonic milliseconds when they came), newest last.
    std::vector<std::pair<qint64, qint64>> clock;
};

// Receives libVLC's events on its threads: forwards states and buffering to the delegate and keeps
// what a running landing check needs to see.
class EventBridge
{
public:
    static void handle(const libvlc_event_t *event, void *opaque)
    {
        static_cast<EventBridge *>(opaque)->dispatch(event);
    }

    explicit EventBridge(std::shared_ptr<FrameBridge> frames) : m_frames(std::move(frames)) { }

    void setDelegate(std::shared_ptr<EngineDelegate> delegate)
    {
        const std::lock_guard lock(m_mutex);
        m_delegate = std::move(delegate);
    }

    // libVLC raises a time change with the requested value from inside our own set_time call (on this
    // very thread, before anything has moved): that one is our request repeated, not a report.
    void setInOwnSeek(bool inSeek) { m_inOwnSeek = inSeek; }

    SeekObservation observation() const
    {
        const std::lock_guard lock(m_mutex);
        return m_observation;
    }
    void clearClockReports()
    {
        const std::lock_guard lock(m_mutex);
        m_observation.clock.clear();
    }

private:
    void dispatch(const libvlc_event_t *event)
    {
        std::shared_ptr<EngineDelegate> delegate;
        {
            const std::lock_guard lock(m_mutex);
            delegate = m_delegate;
            observe(event);
        }
        if (const std::optional<EngineState> state = stateOfEvent(event->type)) {
            m_frames->setPaused(*state == EngineState::Paused);
            if (delegate)
                delegate->stateChanged(int(*state));
            return;
        }
        if (event->type == libvlc_MediaPlayerBuffering && delegate)
            delegate->bufferingChanged(event->u.media_player_buffering.new_cache / 100.0f);
    }

    // Under m_mutex.
    void observe(const libvlc_event_t *event)
    {
        SeekObservation &seen = m_observation;
        switch (event->type) {
        case libvlc_MediaPlayerBuffering:
            if (event->u.media_player_buffering.new_cache >= 100.0f) {
                ++seen.bufferedFull;
                seen.freshAtBufferedFull = m_frames->freshDisplays();
                seen.bufferedFullAtMs = monotonicMs();
            }
            break;
        case libvlc_MediaPlayerPlaying:
            ++seen.playing;
            seen.playingAtMs = monotonicMs();
            break;
        case libvlc_MediaPlayerPaused:
            ++seen.paused;
            break;
        case libvlc_MediaPlayerStopped:
        case libvlc_MediaPlayerEndReached:
        case libvlc_MediaPlayerEncounteredError:
            ++seen.ended;
            seen.endedAtMs = monotonicMs();
            break;
        case libvlc_MediaPlayerTimeChanged:
            if (m_inOwnSeek && std::this_thread::get_id() == m_guiThread)
                break;
            if (seen.clock.size() >= kMaxClockReports)
                seen.clock.erase(seen.clock.begin());
            seen.clock.emplace_back(event->u.media_player_time_changed.new_time, monotonicMs());
            break;
        default:
            break;
        }
    }

    // libVLC reports a finished film as "end reached" and our own stop as "stopped": both read as stopped.
    static std::optional<EngineState> stateOfEvent(int type)
    {
        switch (type) {
        case libvlc_MediaPlayerOpening:
            return EngineState::Opening;
        case libvlc_MediaPlayerPlaying:
            return EngineState::Playing;
        case libvlc_MediaPlayerPaused:
            return EngineState::Paused;
        case libvlc_MediaPlayerStopped:
        case libvlc_MediaPlayerEndReached:
            return EngineState::Stopped;
        case libvlc_MediaPlayerEncounteredError:
            return EngineState::Error;
        default:
            return std::nullopt;
        }
    }

    static constexpr std::size_t kMaxClockReports = 64;

    const std::shared_ptr<FrameBridge> m_frames;
    mutable std::mutex m_mutex;
    std::shared_ptr<EngineDelegate> m_delegate;
    SeekObservation m_observation;
    std::atomic<bool> m_inOwnSeek{false};
    const std::thread::id m_guiThread = std::this_thread::get_id();
};

constexpr libvlc_event_type_t kEvents[] = {
    libvlc_MediaPlayerOpening,   libvlc_MediaPlayerPlaying,     libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,   libvlc_MediaPlayerEndReached,  libvlc_MediaPlayerEncounteredError,
    libvlc_MediaPlayerBuffering, libvlc_MediaPlayerTimeChanged,
};

class LibVlcMedia : public EngineMedia
{
public:
    explicit LibVlcMedia(QByteArray location) : m_location(std::move(location)) { }
    void addOption(const QString &option) override { m_options << option; }
    void setKnownLive() override { m_knownLive = true; }

    QByteArray m_location;
    QStringList m_options;
    bool m_knownLive = false;
};

// libVLC's messages, formatted only when someone listens. Called on libVLC's threads.
void forwardLibVlcMessage(void *, int level, const libvlc_log_t *context, const char *format, va_list arguments)
{
    const bool wanted = level >= LIBVLC_ERROR ? lcLibVlc().isWarningEnabled()
        : level >= LIBVLC_NOTICE              ? lcLibVlc().isInfoEnabled()
                                              : lcLibVlc().isDebugEnabled();
    if (!wanted)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    const char *module = nullptr;
    const char *file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    const QString message =
        QStringLiteral("%1: %2").arg(QString::fromUtf8(module ? module : "libvlc"), QString::fromUtf8(text));
    if (level >= LIBVLC_ERROR)
        qCWarning(lcLibVlc).noquote() << message;
    else if (level >= LIBVLC_NOTICE)
        qCInfo(lcLibVlc).noquote() << message;
    else
        qCDebug(lcLibVlc).noquote() << message;
}

// The ALSA library that libVLC's (and GStreamer's) sound output use writes its own complaints to
// the terminal, hundreds a second on a machine without a sound card; they go to a category too.
void forwardAlsaMessage(const char *file, int line, const char *function, int, const char *format, ...)
{
    if (!lcAlsa().isWarningEnabled())
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCWarning(lcAlsa).noquote() << QStringLiteral("%1:%2 (%3) %4")
                                       .arg(QString::fromUtf8(file ? file : ""))
                                       .arg(line)
                                       .arg(QString::fromUtf8(function ? function : ""), QString::fromUtf8(text));
}

// ALSA is libVLC's to load; it is looked up rather than linked, and where it is missing there is
// nothing to quiet.
void quietAlsa()
{
    static const bool done = [] {
        using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
        void *library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        using SetHandler = int (*)(Handler);
        auto setHandler = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
        if (!setHandler)
            return false;
        setHandler(&forwardAlsaMessage);
        return true;
    }();
    Q_UNUSED(done);
}

class LibVlcPlayer : public EnginePlayer
{
public:
    explicit LibVlcPlayer(std::shared_ptr<libvlc_instance_t> instance)
        : m_instance(std::move(instance)), m_player(libvlc_media_player_new(m_instance.get())),
          m_frames(std::make_shared<FrameBridge>()), m_events(std::make_shared<EventBridge>(m_frames))
    {
        m_checkTimer.setInterval(int(kLandingTickMs));
        m_checkTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_checkTimer, &QTimer::timeout, [this] { advanceCheck(); });
        m_muteRetry.setInterval(int(kMuteRetryMs));
        QObject::connect(&m_muteRetry, &QTimer::timeout, [this] { applyMute(); });
        if (!m_player)
            return;
        m_frames->setPlayer(m_player);
        // Video always goes to memory, so libVLC never opens a window of its own.
        libvlc_video_set_callbacks(m_player, &FrameBridge::lock, &FrameBridge::unlock, &FrameBridge::display,
                                   m_frames.get());
        libvlc_video_set_format_callbacks(m_player, &FrameBridge::format, nullptr);
        libvlc_event_manager_t *manager = libvlc_media_player_event_manager(m_player);
        for (libvlc_event_type_t type : kEvents)
            libvlc_event_attach(manager, type, &EventBridge::handle, m_events.get());
    }

    ~LibVlcPlayer() override
    {
        if (!m_player)
            return;
        abandonCheck(false);
        detachEvents();
        m_frames->setPlayer(nullptr);
        m_frames->setTarget(nullptr);
        // The bridges and the instance live until libVLC has let go of the player.
        reaper().start([player = m_player, media = m_media, stopped = m_stopped, frames = m_frames, events = m_events,
                        instance = m_instance] {
            if (!stopped)
                libvlc_media_player_stop(player);
            libvlc_media_player_release(player);
            if (media)
                libvlc_media_release(media);
            returnFreedMemory();
        });
    }

    void setDelegate(std::shared_ptr<EngineDelegate> delegate) override { m_events->setDelegate(std::move(delegate)); }
    void setRenderTarget(VideoSurface *surface) override
    {
        if (m_frames->target() && m_frames->target() != surface)
            m_frames->target()->clear();
        m_frames->setTarget(surface);
    }
    VideoSurface *renderTarget() const override { return m_frames->target(); }

    void setMedia(std::unique_ptr<EngineMedia> media) override
    {
        auto *source = dynamic_cast<LibVlcMedia *>(media.get());
        if (!m_player || !source)
            return;
        m_location = source->m_location;
        m_options = source->m_options;
        if (!openMedia({}))
            return;
        m_presented = false;
        m_displaysBeforeMedia = m_frames->displays();
        m_videoOff = false;
        // A catalog's live channel needs no question, and a broadcast may take one connection only.
        const QUrl address = QUrl::fromEncoded(source->m_location);
        m_probe.reset();
        if (!source->m_knownLive &&
            (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https")))
            m_probe = std::make_unique<SourceProbe>(address);
    }
    void setVideoScaleFactor(double factor) override
    {
        if (m_player)
            libvlc_video_set_scale(m_player, float(factor));
    }

    void play() override
    {
        if (m_player)
            libvlc_media_player_play(m_player);
    }
    // set_pause never toggles: a pause that arrives while libVLC is already paused stays a pause.
    void pause() override
    {
        if (m_player)
            libvlc_media_player_set_pause(m_player, 1);
    }
    void stop() override
    {
        if (!m_player || m_stopped)
            return;
        // The caller silenced the player before stopping it; leave it so.
        abandonCheck(false);
        m_stopped = true;
        detachEvents();
        // Our own reference keeps the player whole while the stop runs, whoever releases it first.
        libvlc_media_player_retain(m_player);
        reaper().start([player = m_player, frames = m_frames, instance = m_instance] {
            libvlc_media_player_stop(player);
            libvlc_media_player_release(player);
            returnFreedMemory();
        });
    }

    bool canPause() const override { return m_player && libvlc_media_player_can_pause(m_player); }
    bool isPlaying() const override { return m_player && libvlc_media_player_is_playing(m_player); }
    EngineState state() const override
    {
        return m_player ? mapState(libvlc_media_player_get_state(m_player)) : EngineState::Other;
    }
    // Where the input really is: never a position that was only asked for (see kLandingTickMs).
    qint32 time() const override
    {
        if (!m_player)
            return 0;
        return clampToInt32(reportedTime());
    }
    // A direct time change (streams that cannot pause) is not checked: libVLC's clock is taken as it comes.
    void setTime(double milliseconds) override
    {
        if (!m_player)
            return;
        abandonCheck(true);
        m_floor.reset();
        ownSetTime(libvlc_time_t(milliseconds));
    }
    // libVLC 3 has no relative jump: an absolute seek from the current position, complete once the
    // position the input really reached is known. Then time() reads that landing, and afterwards never
    // less than it nor than what the clock has shown since, while libVLC's clock is still catching up.
    // On a server that ignores byte ranges libVLC seeks the source for a place ahead of what it
    // holds, and any place behind it (it keeps little), and loses the stream: the film is opened
    // again at the place and read on to it, once the server has shown that it sends the film
    // again. Otherwise a jump back is refused and the film plays on.
    bool jump(qint32 offsetMilliseconds, std::function<void()> completion) override
    {
        if (!m_player || m_stopped || !isSeekable())
            return false;
        const qint64 from = reportedTime();
        abandonCheck(true);
        m_jumpRefused = false;
        LandingCheck check;
        check.target = std::max<qint64>(0, from + offsetMilliseconds);
        const qint64 length = libvlc_media_player_get_length(m_player);
        if (length > 0 && check.target >= length) {
            check.target = std::max<qint64>(0, length - kEndAimMarginMs);
            check.endOfMedia = length;
        }
        check.wasPaused = libvlc_media_player_get_state(m_player) == libvlc_Paused;
        check.completion = std::move(completion);
        check.reopens = withoutByteRanges();
        if (check.reopens) {
            askBeforeReopening(std::move(check), from);
            return true;
        }
        beginCheck(std::move(check), from);
        return true;
    }
    bool jumpRefused() const override { return m_jumpRefused; }
    qint32 length() const override
    {
        return m_player
            ? qint32(std::clamp<libvlc_time_t>(libvlc_media_player_get_length(m_player), INT32_MIN, INT32_MAX))
            : 0;
    }
    bool hasMedia() const override { return m_media != nullptr; }
    // libVLC's position comes from the same report as its clock: it is put right by as much.
    double position() const override
    {
        if (!m_player)
            return 0.0;
        const double raw = libvlc_media_player_get_position(m_player);
        const libvlc_time_t length = libvlc_media_player_get_length(m_player);
        if ((!m_check && !m_floor) || length <= 0)
            return raw;
        const qint64 correction = reportedTime() - libvlc_media_player_get_time(m_player);
        return std::clamp(raw + double(correction) / double(length), 0.0, 1.0);
    }
    // libVLC calls a live playlist seekable too. A film on a server that ignores byte ranges is
    // seekable all the same: forward by reading on, back by opening it again (see jump()).
    bool isSeekable() const override
    {
        // Until the server has answered, a seek might be the one that loses the stream.
        return m_player && libvlc_media_player_is_seekable(m_player) && (!m_probe || m_probe->isFinished()) &&
            !isLive();
    }
    bool isLive() const override
    {
        const std::optional<SourceProbe::Answer> answer = m_probe ? m_probe->answer() : std::nullopt;
        return answer && answer->isPlaylist && !answer->playlistEnds;
    }
    // A picture shows in our own count at once; a sound only in libVLC's statistics, which lag a
    // little. Once true, true for the rest of the media.
    bool hasPresented() const override
    {
        if (m_presented || !m_media)
            return m_presented;
        libvlc_media_stats_t stats{};
        m_presented = picturesOfMedia() > 0 ||
            (libvlc_media_get_stats(m_media, &stats) &&
             (stats.i_displayed_pictures > 0 || stats.i_played_abuffers > 0));
        return m_presented;
    }
    std::optional<EnginePictureCounts> pictureCounts() const override
    {
        libvlc_media_stats_t stats{};
        if (!m_media || !libvlc_media_get_stats(m_media, &stats))
            return std::nullopt;
        return EnginePictureCounts{picturesOfMedia(), quint64(std::max(stats.i_lost_pictures, 0)),
                                   m_frames->superseded()};
    }

    // A landing check keeps the output silent while it runs and then leaves it as asked here.
    void setMuted(bool muted) override
    {
        m_wantsMuted = muted;
        m_muteTries = 0;
        applyMute();
    }
    bool isMuted() const override { return m_player && libvlc_audio_get_mute(m_player) == 1; }
    void setVolume(int percent) override
    {
        if (m_player)
            libvlc_audio_set_volume(m_player, std::clamp(percent, 0, 100));
    }

    QList<EngineTrack> tracks(EngineTrackKind kind) const override
    {
        QList<EngineTrack> list;
        if (!m_player)
            return list;
        libvlc_track_description_t *descriptions = nullptr;
        int selected = -1;
        switch (kind) {
        case EngineTrackKind::Audio:
            descriptions = libvlc_audio_get_track_description(m_player);
            selected = libvlc_audio_get_track(m_player);
            break;
        case EngineTrackKind::Text:
            descriptions = libvlc_video_get_spu_description(m_player);
            selected = libvlc_video_get_spu(m_player);
            break;
        case EngineTrackKind::Video:
            descriptions = libvlc_video_get_track_description(m_player);
            selected = libvlc_video_get_track(m_player);
            break;
        }
        // The media's own record of each track gives its language code and title; the description
        // only has libVLC's English name of the language.
        QHash<int, std::pair<QString, QString>> known;
        if (m_media) {
            libvlc_media_track_t **tracks = nullptr;
            const unsigned count = libvlc_media_tracks_get(m_media, &tracks);
            for (unsigned i = 0; i < count; ++i) {
                known.insert(tracks[i]->i_id,
                             {QString::fromUtf8(tracks[i]->psz_language).trimmed(),
                              QString::fromUtf8(tracks[i]->psz_description).trimmed()});
            }
            libvlc_media_tracks_release(tracks, count);
        }
        for (auto *entry = descriptions; entry; entry = entry->p_next) {
            if (entry->i_id < 0)
                continue; // "Disable" is a choice of libVLC's menus, not a track
            const auto [language, title] = known.value(entry->i_id);
            list.append({QString::number(entry->i_id), entry->psz_name ? QString::fromUtf8(entry->psz_name) : QString(),
                         entry->i_id == selected, language, title});
        }
        if (descriptions)
            libvlc_track_description_list_release(descriptions);
        return list;
    }

    void selectTrack(EngineTrackKind kind, const QString &id) override
    {
        bool ok = false;
        const int number = id.toInt(&ok);
        if (m_player && ok)
            setTrack(kind, number);
    }
    void deselectAllTracks(EngineTrackKind kind) override
    {
        if (m_player)
            setTrack(kind, -1);
    }

private:
    // A seek whose landing is being found.
    struct LandingCheck
    {
        enum class Step { Seeking, Running, Pausing, Returning };
        Step step = Step::Seeking;
        qint64 target = 0; // where the jump aims
        std::optional<qint64> endOfMedia; // the length, when the jump goes to the end
        bool wasPaused = false;
        // The source cannot seek back: the seek opens the film again at the target.
        bool reopens = false;
        std::function<void()> completion;
        qint64 stepStartedMs = 0;
        SeekObservation marks; // the counters when the step began
        std::optional<qint64> landing; // where playback began, as the clock reports tell
        std::optional<std::pair<qint64, qint64>> previousReport;
        bool smoothClock = false;
        // The run's first picture, while it is still to be shown: the new pictures when the run began.
        std::optional<quint64> pictureDueAfter;
    };

    static qint32 clampToInt32(qint64 value) { return qint32(std::clamp<qint64>(value, INT32_MIN, INT32_MAX)); }

    qint64 reportedTime() const
    {
        const qint64 raw = libvlc_media_player_get_time(m_player);
        if (m_check)
            return timeDuringCheck(*m_check);
        if (m_floor) {
            // libVLC repeats our own request until the input reports again; that is no reading.
            if (libvlc_media_player_get_state(m_player) == libvlc_Playing && raw != m_ownRequest)
                m_floor = std::max(*m_floor, raw);
            return *m_floor;
        }
        return raw;
    }

    // Before the landing is known: the furthest the restarted input has been seen. An input that
    // ended meanwhile never lands, and the controller tells a finished film from a dropped stream by
    // this (read here, not on the next tick: the controller may ask first). A clock that read where
    // the jump aimed is taken at its word. One still catching up (an adaptive input, seconds behind
    // after a seek) says too little: the input was last seen playing from where it was sent, for as
    // long as it played. A jump to the end left nothing to play: the end itself.
    qint64 timeDuringCheck(const LandingCheck &check) const
    {
        qint64 reached = m_reached.value_or(m_timeBeforeJump);
        const SeekObservation seen = m_events->observation();
        if (seen.ended <= check.marks.ended)
            return reached;
        if (check.endOfMedia)
            reached = std::max(reached, *check.endOfMedia);
        if (check.step != LandingCheck::Step::Running)
            return reached;
        qint64 restartedAt = check.stepStartedMs;
        if (check.wasPaused) {
            if (seen.playing <= check.marks.playing)
                return reached; // it ended before it played again
            restartedAt = seen.playingAtMs;
        }
        std::optional<qint64> began = check.landing;
        for (const auto &[value, at] : seen.clock) {
            if (at < restartedAt || value < 0)
                continue;
            reached = std::max(reached, value);
            began = std::max(began.value_or(value - (at - restartedAt)), value - (at - restartedAt));
        }
        if (began && std::abs(*began - check.target) <= kAimToleranceMs)
            return reached;
        return std::max(reached, check.target + std::max<qint64>(0, seen.endedAtMs - restartedAt));
    }

    void ownSetTime(qint64 milliseconds)
    {
        m_ownRequest = milliseconds;
        m_events->setInOwnSeek(true);
        libvlc_media_player_set_time(m_player, libvlc_time_t(milliseconds));
        m_events->setInOwnSeek(false);
    }

    void beginStep(LandingCheck &check, LandingCheck::Step step)
    {
        check.step = step;
        check.stepStartedMs = monotonicMs();
        check.marks = m_events->observation();
        m_events->clearClockReports();
    }

    void seekTo(LandingCheck &check, LandingCheck::Step step)
    {
        beginStep(check, step);
        if (check.reopens && step == LandingCheck::Step::Seeking)
            openMedia(check.target, check.wasPaused);
        else
            ownSetTime(check.target);
    }

    // The source's media, from `startMs` when given (libVLC reads on to it), started paused when
    // asked. Replacing the media drops the old input without a stop event.
    bool openMedia(std::optional<qint64> startMs, bool paused = false)
    {
        libvlc_media_t *created = libvlc_media_new_location(m_instance.get(), m_location.constData());
        if (!created)
            return false;
        QStringList options = m_options;
        // libVLC's read-ahead seeks the source for any place further on than what it holds, which
        // a server without byte ranges answers with the film's start: it reads on to the place instead.
        if (startMs)
            options << QStringLiteral(":start-time=%1").arg(double(*startMs) / 1000.0, 0, 'f', 3)
                    << QStringLiteral(":prefetch-seek-threshold=%1").arg(kReadOnToAnyPlace);
        if (paused)
            options << QStringLiteral(":start-paused");
        for (const QString &option : options)
            libvlc_media_add_option(created, option.toUtf8().constData());
        libvlc_media_player_set_media(m_player, created);
        m_frames->setMedia(created);
        if (m_media)
            libvlc_media_release(m_media);
        m_media = created;
        if (startMs)
            libvlc_media_player_play(m_player);
        return true;
    }

    void beginCheck(LandingCheck check, qint64 from)
    {
        m_timeBeforeJump = from;
        m_floor.reset();
        libvlc_audio_set_mute(m_player, 1);
        m_frames->hold(true);
        m_frames->setComparing(FrameBridge::Comparing::DuringCheck);
        m_check = std::move(check);
        seekTo(*m_check, LandingCheck::Step::Seeking);
        m_checkTimer.start();
    }

    // Pictures handed over since the media was set, repeats included.
    quint64 picturesOfMedia() const { return m_frames->displays() - m_displaysBeforeMedia; }

    // An adaptive input has no video track for a moment after a seek: a source that showed pictures shows video.
    bool showsVideo() const { return !m_videoOff && (libvlc_video_get_track(m_player) >= 0 || picturesOfMedia() > 0); }

    bool withoutByteRanges() const
    {
        const std::optional<SourceProbe::Answer> answer = m_probe ? m_probe->answer() : std::nullopt;
        return answer && !answer->isPlaylist && !answer->byteRanges;
    }

    void askBeforeReopening(LandingCheck check, qint64 from)
    {
        m_pendingReopen = std::move(check);
        m_reopenQuestion = std::make_unique<SourceProbe>(QUrl::fromEncoded(m_location), kReopenQuestionTimeout);
        SourceProbe *question = m_reopenQuestion.get();
        QObject::connect(question, &SourceProbe::finished, question, [this, question, from] {
            // Deleted later: the question is still sending this signal.
            m_reopenQuestion.release()->deleteLater();
            std::optional<LandingCheck> pending = std::exchange(m_pendingReopen, std::nullopt);
            if (!pending)
                return;
            if (question->answer() || pending->target >= from) {
                // Ahead, libVLC's own read-ahead may still hold the place.
                pending->reopens = pending->reopens && question->answer();
                beginCheck(std::move(*pending), from);
                return;
            }
            m_jumpRefused = true;
            pending->completion();
        });
    }

    // The input has decoded at its new position: it buffered fully and, when it shows video, handed
    // over a picture since (paused, or kPausedPictureWaitMs went by). A source that signals neither
    // is given kDecodeWaitMs.
    bool decodedSinceStep(const LandingCheck &check, const SeekObservation &seen) const
    {
        if (monotonicMs() - check.stepStartedMs >= kDecodeWaitMs)
            return true;
        if (seen.bufferedFull <= check.marks.bufferedFull)
            return false;
        // A film opened again paused shows no picture before it plays.
        if (libvlc_video_get_track(m_player) < 0 || check.reopens)
            return true;
        return m_frames->freshDisplays() > seen.freshAtBufferedFull ||
            (check.wasPaused && monotonicMs() - seen.bufferedFullAtMs >= kPausedPictureWaitMs);
    }

    // Reads the clock reports of the restarted input (see kLandingTickMs); answers whether enough was seen.
    bool readClockReports(LandingCheck &check, const SeekObservation &seen)
    {
        qint64 restartedAt = check.stepStartedMs;
        if (check.wasPaused) {
            if (seen.playing <= check.marks.playing)
                return false;
            restartedAt = seen.playingAtMs;
        }
        for (const auto &[value, at] : seen.clock) {
            if (at < restartedAt || value < 0)
                continue;
            const qint64 began = value - (at - restartedAt);
            check.landing = std::max(check.landing.value_or(began), began);
            m_reached = std::max(m_reached.value_or(value), value);
            if (const auto &previous = check.previousReport) {
                const qint64 wall = at - previous->second;
                if (wall >= kSmoothReportGapMs && std::abs((value - previous->first) - wall) <= kSmoothToleranceMs)
                    check.smoothClock = true;
            }
            check.previousReport = std::make_pair(value, at);
        }
        m_events->clearClockReports();
        if (!check.landing)
            return false;
        const bool readsTheAim = std::abs(*check.landing - check.target) <= kAimToleranceMs;
        return (check.smoothClock && readsTheAim) || monotonicMs() - restartedAt >= kSteppedClockRunMs;
    }

    void advanceCheck()
    {
        if (!m_check || !m_player) {
            m_checkTimer.stop();
            return;
        }
        LandingCheck &check = *m_check;
        const SeekObservation seen = m_events->observation();
        // An input that ended never lands: the controller hears the stop and decides from time().
        if (seen.ended > check.marks.ended) {
            m_checkTimer.stop();
            return;
        }
        switch (check.step) {
        case LandingCheck::Step::Seeking:
            if (!decodedSinceStep(check, seen))
                return;
            // The picture of the new place is shown now; only the unseen run that finds the landing is held.
            if (!check.wasPaused)
                m_frames->hold(false);
            else if (m_frames->freshDisplays() > seen.freshAtBufferedFull)
                m_frames->showNewest();
            // A film opened again starts where it was asked to: it has read on to the place. Run
            // and sent back, it would seek the source behind what it holds and lose the stream.
            if (check.reopens) {
                finishCheck(check.target);
                return;
            }
            beginStep(check, LandingCheck::Step::Running);
            m_reached.reset();
            if (check.wasPaused) {
                // What libVLC showed paused may be a picture its decoder finished from the old place
                // as the seek began; the run's first picture is the landing's, and is shown too.
                if (showsVideo())
                    check.pictureDueAfter = m_frames->freshDisplays();
                libvlc_media_player_set_pause(m_player, 0);
            }
            return;
        case LandingCheck::Step::Running:
            if (check.pictureDueAfter && m_frames->freshDisplays() > *check.pictureDueAfter) {
                check.pictureDueAfter.reset();
                m_frames->showNewest();
            }
            if (!readClockReports(check, seen))
                return;
            // The landing's picture is still being decoded: the run goes on until it is shown, or the
            // return to the landing would have it decoded a second time before anything is seen.
            if (check.pictureDueAfter && monotonicMs() - check.stepStartedMs < kDecodeWaitMs)
                return;
            if (!check.wasPaused) {
                finishCheck(std::max(*check.landing, m_reached.value_or(*check.landing)));
                return;
            }
            // Back to where it landed, paused as it was: the same request lands at the same place.
            // The step's marks come first: libVLC may report the pause before set_pause returns.
            beginStep(check, LandingCheck::Step::Pausing);
            libvlc_media_player_set_pause(m_player, 1);
            return;
        case LandingCheck::Step::Pausing:
            if (seen.paused > check.marks.paused || libvlc_media_player_get_state(m_player) == libvlc_Paused)
                seekTo(check, LandingCheck::Step::Returning);
            return;
        case LandingCheck::Step::Returning:
            // Its picture is the one shown after the first seek, which landed at the same place;
            // libVLC often shows none for a seek a moment back while paused, so none is waited for.
            if (seen.bufferedFull > check.marks.bufferedFull || monotonicMs() - check.stepStartedMs >= kDecodeWaitMs)
                finishCheck(*check.landing);
            return;
        }
    }

    // libVLC drops a mute asked for while its audio output is missing or being replaced, as when the
    // sound of a stream that just opened starts: the wish is given again until the output keeps it.
    void applyMute()
    {
        m_muteRetry.stop();
        // A landing check keeps the sound off and gives the wish back when it ends.
        if (!m_player || m_check)
            return;
        libvlc_audio_set_mute(m_player, m_wantsMuted ? 1 : 0);
        if (libvlc_audio_get_mute(m_player) != (m_wantsMuted ? 1 : 0) && ++m_muteTries < kMuteTries)
            m_muteRetry.start();
    }

    void finishCheck(qint64 landing)
    {
        LandingCheck check = std::move(*m_check);
        m_check.reset();
        m_checkTimer.stop();
        m_reached.reset();
        m_floor = std::max<qint64>(landing, 0);
        m_muteTries = 0;
        applyMute();
        // Back paused, the picture on the screen is the landing's; what is held came from the run after it.
        if (check.wasPaused)
            m_frames->discardNewest();
        m_frames->setComparing(FrameBridge::Comparing::UntilNewPicture);
        m_frames->hold(false);
        check.completion();
    }

    // Drops a running check without completing it; its jump never lands.
    void abandonCheck(bool restoreSound)
    {
        m_checkTimer.stop();
        m_reopenQuestion.reset();
        m_pendingReopen.reset();
        if (!m_check)
            return;
        m_check.reset();
        m_reached.reset();
        m_frames->setComparing(FrameBridge::Comparing::Off);
        if (restoreSound) {
            m_muteTries = 0;
            applyMute();
        }
        m_frames->hold(false);
    }

    void setTrack(EngineTrackKind kind, int number)
    {
        switch (kind) {
        case EngineTrackKind::Audio:
            libvlc_audio_set_track(m_player, number);
            break;
        case EngineTrackKind::Text:
            libvlc_video_set_spu(m_player, number);
            break;
        case EngineTrackKind::Video:
            libvlc_video_set_track(m_player, number);
            m_videoOff = number < 0;
            break;
        }
    }

    // Before any stop: libVLC would otherwise call us back from inside our own stop call.
    void detachEvents()
    {
        if (m_detached)
            return;
        m_detached = true;
        libvlc_event_manager_t *manager = libvlc_media_player_event_manager(m_player);
        for (libvlc_event_type_t type : kEvents)
            libvlc_event_detach(manager, type, &EventBridge::handle, m_events.get());
        m_events->setDelegate(nullptr);
    }

    std::shared_ptr<libvlc_instance_t> m_instance;
    libvlc_media_player_t *m_player;
    libvlc_media_t *m_media = nullptr;
    std::shared_ptr<FrameBridge> m_frames;
    std::shared_ptr<EventBridge> m_events;
    QTimer m_checkTimer;
    std::optional<LandingCheck> m_check;
    qint64 m_timeBeforeJump = 0;
    // During a check: the furthest the restarted clock has been seen. After one: the landing, raised
    // by every later reading of the playing input.
    std::optional<qint64> m_reached;
    mutable std::optional<qint64> m_floor;
    qint64 m_ownRequest = -1;
    bool m_detached = false;
    bool m_stopped = false;
    bool m_wantsMuted = false;
    QTimer m_muteRetry;
    int m_muteTries = 0;
    std::unique_ptr<SourceProbe> m_probe;
    QByteArray m_location;
    QStringList m_options;
    // A jump that opens the film again, waiting for the server to answer.
    std::unique_ptr<SourceProbe> m_reopenQuestion;
    std::optional<LandingCheck> m_pendingReopen;
    bool m_jumpRefused = false;
    mutable bool m_presented = false;
    quint64 m_displaysBeforeMedia = 0;
    bool m_videoOff = false; // the video track was turned off (sound only)

public:
    QList<EngineAudioDevice> audioOutputDevices() const override
    {
        QList<EngineAudioDevice> list;
        if (!m_player)
            return list;
        libvlc_audio_output_device_t *devices = libvlc_audio_output_device_enum(m_player);
        for (auto *entry = devices; entry; entry = entry->p_next) {
            if (!entry->psz_device)
                continue;
            const QString id = QString::fromUtf8(entry->psz_device);
            list.append({id, entry->psz_description ? QString::fromUtf8(entry->psz_description) : id});
        }
        if (devices)
            libvlc_audio_output_device_list_release(devices);
        return list;
    }
    QString audioOutputDevice() const override
    {
        if (!m_player)
            return {};
        char *id = libvlc_audio_output_device_get(m_player);
        const QString device = id ? QString::fromUtf8(id) : QString();
        libvlc_free(id);
        return device;
    }
    void setAudioOutputDevice(const QString &id) override
    {
        // Without a module name libVLC moves the running output to the device at once.
        if (m_player && !m_stopped && !id.isEmpty())
            libvlc_audio_output_device_set(m_player, nullptr, id.toUtf8().constData());
    }
};

} // namespace

LibVlcEngine::LibVlcEngine(QStringList extraInstanceOptions) : m_extraOptions(std::move(extraInstanceOptions)) { }

LibVlcEngine::~LibVlcEngine() = default;

std::shared_ptr<LibVlcEngine> LibVlcEngine::shared()
{
    static const std::shared_ptr<LibVlcEngine> engine = std::make_shared<LibVlcEngine>();
    return engine;
}

std::unique_ptr<EngineMedia> LibVlcEngine::makeMedia(const WebURL &url)
{
    // libVLC takes nearly any text as a location; one without a scheme can never be opened.
    const QString &text = url.absoluteString();
    if (text.isEmpty() || url.scheme().isEmpty() || !text.contains(QLatin1String(":")))
        return nullptr;
    return std::make_unique<LibVlcMedia>(text.toUtf8());
}

std::unique_ptr<EnginePlayer> LibVlcEngine::makePlayer(const QStringList &instanceOptions)
{
    auto instance = this->instance(instanceOptions);
    if (!instance)
        return nullptr;
    return std::make_unique<LibVlcPlayer>(std::move(instance));
}

std::shared_ptr<libvlc_instance_t> LibVlcEngine::instance(const QStringList &options)
{
    keepLargeBlocksMapped();
    const QStringList all = kBaseInstanceOptions + QStringList{decoderThreadsOption()} + m_extraOptions + options;
    // Loading libVLC's plugins is the slow part of a start: one instance per set of options, kept
    // for the whole process (unloading plugins at exit also hides their own leaks from sanitizers).
    static QMutex mutex;
    static auto *instances = new std::map<QStringList, std::shared_ptr<libvlc_instance_t>>();
    const QMutexLocker locker(&mutex);
    auto found = instances->find(all);
    if (found != instances->end())
        return found->second;
    QList<QByteArray> encoded;
    for (const QString &option : all)
        encoded << option.toUtf8();
    std::vector<const char *> arguments;
    for (const QByteArray &option : encoded)
        arguments.push_back(option.constData());
    std::shared_ptr<libvlc_instance_t> created(libvlc_new(int(arguments.size()), arguments.data()),
                                               [](libvlc_instance_t *p) {
                                                   if (!p)
                                                       return;
                                                   libvlc_log_unset(p);
                                                   libvlc_release(p);
                                               });
    if (!created)
        return nullptr;
    libvlc_log_set(created.get(), &forwardLibVlcMessage, nullptr);
    quietAlsa();
    instances->emplace(all, created);
    return created;
}
