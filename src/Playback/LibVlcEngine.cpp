#include "Playback/LibVlcEngine.h"

#include "Core/WebURL.h"
#include "Playback/VideoSurface.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <vlc/vlc.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QStringList kBaseInstanceOptions{QStringLiteral("--no-video-title-show"), QStringLiteral("--no-stats"),
                                       QStringLiteral("--no-snapshot-preview"), QStringLiteral("--no-xlib"),
                                       QStringLiteral("--no-lua")};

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

// Receives libVLC's video callbacks on its output thread and hands the latest frame to the GUI thread.
class FrameBridge : public std::enable_shared_from_this<FrameBridge>
{
public:
    static unsigned format(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                           unsigned *lines)
    {
        auto *self = static_cast<FrameBridge *>(*opaque);
        std::memcpy(chroma, "RV32", 4);
        pitches[0] = *width * 4;
        lines[0] = *height;
        const std::lock_guard lock(self->m_mutex);
        self->m_image = QImage(int(*width), int(*height), QImage::Format_RGB32);
        return 1;
    }

    static void *lock(void *opaque, void **planes)
    {
        auto *self = static_cast<FrameBridge *>(opaque);
        self->m_mutex.lock();
        planes[0] = self->m_image.bits();
        return nullptr;
    }

    static void unlock(void *opaque, void *, void *const *) { static_cast<FrameBridge *>(opaque)->m_mutex.unlock(); }

    static void display(void *opaque, void *)
    {
        auto *self = static_cast<FrameBridge *>(opaque);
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
    void setTarget(VideoSurface *surface) { m_target = surface; }
    VideoSurface *target() const { return m_target; }
    void setPlayer(libvlc_media_player_t *player) { m_player = player; }

private:
    void deliver()
    {
        m_posted = false;
        if (!m_target || !m_player)
            return;
        QImage frame;
        {
            const std::lock_guard lock(m_mutex);
            frame = m_image.copy();
        }
        if (frame.isNull())
            return;
        // The decoder may pad the picture; the output's size says how much of it is real.
        unsigned width = 0, height = 0;
        QRect visible = frame.rect();
        if (libvlc_video_get_size(m_player, 0, &width, &height) == 0 && width > 0 && height > 0)
            visible = QRect(0, 0, int(width), int(height)).intersected(frame.rect());
        m_target->presentFrame(frame, visible);
    }

    std::mutex m_mutex;
    QImage m_image;
    std::atomic<bool> m_posted{false};
    QPointer<VideoSurface> m_target;
    libvlc_media_player_t *m_player = nullptr;
};

// Receives libVLC's events on its threads: forwards states and buffering to the delegate and
// completes a pending jump on the next time change.
class EventBridge
{
public:
    static void handle(const libvlc_event_t *event, void *opaque)
    {
        static_cast<EventBridge *>(opaque)->dispatch(event);
    }

    void setDelegate(std::shared_ptr<EngineDelegate> delegate)
    {
        const std::lock_guard lock(m_mutex);
        m_delegate = std::move(delegate);
    }

    // Arms a completion; events raised inside our own set_time call (on this very thread, before
    // libVLC has moved) do not count.
    void armJump(std::function<void()> completion, std::chrono::milliseconds bound)
    {
        const quint64 ticket = ++m_jumpTicket;
        {
            const std::lock_guard lock(m_mutex);
            m_jumpCompletion = std::move(completion);
            m_jumpArmedTicket = ticket;
        }
        QTimer::singleShot(bound, qApp, [weak = std::weak_ptr<EventBridge>(m_self), ticket] {
            if (auto bridge = weak.lock())
                bridge->completeJump(ticket);
        });
    }
    void setInOwnSeek(bool inSeek) { m_inOwnSeek = inSeek; }
    void cancelJump()
    {
        const std::lock_guard lock(m_mutex);
        m_jumpCompletion = nullptr;
    }

    std::weak_ptr<EventBridge> m_self;

private:
    void dispatch(const libvlc_event_t *event)
    {
        std::shared_ptr<EngineDelegate> delegate;
        {
            const std::lock_guard lock(m_mutex);
            delegate = m_delegate;
        }
        if (const std::optional<EngineState> state = stateOfEvent(event->type)) {
            if (delegate)
                delegate->stateChanged(int(*state));
            return;
        }
        if (event->type == libvlc_MediaPlayerBuffering) {
            if (delegate)
                delegate->bufferingChanged(event->u.media_player_buffering.new_cache / 100.0f);
            if (event->u.media_player_buffering.new_cache >= 100.0f)
                timeMoved();
        } else if (event->type == libvlc_MediaPlayerTimeChanged) {
            timeMoved();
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

    void timeMoved()
    {
        if (m_inOwnSeek && std::this_thread::get_id() == m_guiThread)
            return;
        completeJump(m_jumpArmedTicket.load());
    }

    void completeJump(quint64 ticket)
    {
        std::function<void()> completion;
        {
            const std::lock_guard lock(m_mutex);
            if (ticket == 0 || ticket != m_jumpArmedTicket.load() || !m_jumpCompletion)
                return;
            completion = std::exchange(m_jumpCompletion, nullptr);
        }
        completion();
    }

    std::mutex m_mutex;
    std::shared_ptr<EngineDelegate> m_delegate;
    std::function<void()> m_jumpCompletion;
    std::atomic<quint64> m_jumpArmedTicket{0};
    std::atomic<quint64> m_jumpTicket{0};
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

    QByteArray m_location;
    QStringList m_options;
};

class LibVlcPlayer : public EnginePlayer
{
public:
    LibVlcPlayer(std::shared_ptr<libvlc_instance_t> instance, std::chrono::milliseconds jumpBound)
        : m_instance(std::move(instance)), m_player(libvlc_media_player_new(m_instance.get())),
          m_frames(std::make_shared<FrameBridge>()), m_events(std::make_shared<EventBridge>()), m_jumpBound(jumpBound)
    {
        m_events->m_self = m_events;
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
        libvlc_media_t *created = libvlc_media_new_location(m_instance.get(), source->m_location.constData());
        if (!created)
            return;
        for (const QString &option : source->m_options)
            libvlc_media_add_option(created, option.toUtf8().constData());
        libvlc_media_player_set_media(m_player, created);
        if (m_media)
            libvlc_media_release(m_media);
        m_media = created;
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
        m_stopped = true;
        detachEvents();
        // Our own reference keeps the player whole while the stop runs, whoever releases it first.
        libvlc_media_player_retain(m_player);
        reaper().start([player = m_player, frames = m_frames, instance = m_instance] {
            libvlc_media_player_stop(player);
            libvlc_media_player_release(player);
        });
    }

    bool canPause() const override { return m_player && libvlc_media_player_can_pause(m_player); }
    bool isPlaying() const override { return m_player && libvlc_media_player_is_playing(m_player); }
    EngineState state() const override
    {
        return m_player ? mapState(libvlc_media_player_get_state(m_player)) : EngineState::Other;
    }
    qint32 time() const override
    {
        return m_player
            ? qint32(std::clamp<libvlc_time_t>(libvlc_media_player_get_time(m_player), INT32_MIN, INT32_MAX))
            : 0;
    }
    void setTime(double milliseconds) override
    {
        if (!m_player)
            return;
        m_events->setInOwnSeek(true);
        libvlc_media_player_set_time(m_player, libvlc_time_t(milliseconds));
        m_events->setInOwnSeek(false);
    }
    // libVLC 3 has no relative jump with a completion: an absolute seek from the current time, done
    // when libVLC next reports the clock moving (or the buffer refilled), and at the latest after the bound.
    bool jump(qint32 offsetMilliseconds, std::function<void()> completion) override
    {
        if (!m_player || m_stopped || !libvlc_media_player_is_seekable(m_player))
            return false;
        const libvlc_time_t target =
            std::max<libvlc_time_t>(0, libvlc_media_player_get_time(m_player)) + offsetMilliseconds;
        m_events->armJump(std::move(completion), m_jumpBound);
        setTime(double(std::max<libvlc_time_t>(0, target)));
        return true;
    }
    qint32 length() const override
    {
        return m_player
            ? qint32(std::clamp<libvlc_time_t>(libvlc_media_player_get_length(m_player), INT32_MIN, INT32_MAX))
            : 0;
    }
    bool hasMedia() const override { return m_media != nullptr; }
    double position() const override { return m_player ? libvlc_media_player_get_position(m_player) : 0.0; }
    bool isSeekable() const override { return m_player && libvlc_media_player_is_seekable(m_player); }

    void setMuted(bool muted) override
    {
        if (m_player)
            libvlc_audio_set_mute(m_player, muted ? 1 : 0);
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
        for (auto *entry = descriptions; entry; entry = entry->p_next) {
            if (entry->i_id < 0)
                continue; // "Disable" is a choice of libVLC's menus, not a track
            list.append({QString::number(entry->i_id), entry->psz_name ? QString::fromUtf8(entry->psz_name) : QString(),
                         entry->i_id == selected});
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
        m_events->cancelJump();
    }

    std::shared_ptr<libvlc_instance_t> m_instance;
    libvlc_media_player_t *m_player;
    libvlc_media_t *m_media = nullptr;
    std::shared_ptr<FrameBridge> m_frames;
    std::shared_ptr<EventBridge> m_events;
    std::chrono::milliseconds m_jumpBound;
    bool m_detached = false;
    bool m_stopped = false;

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
    return std::make_unique<LibVlcPlayer>(std::move(instance), m_jumpCompletionBound);
}

std::shared_ptr<libvlc_instance_t> LibVlcEngine::instance(const QStringList &options)
{
    const QStringList all = kBaseInstanceOptions + m_extraOptions + options;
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
                                                   if (p)
                                                       libvlc_release(p);
                                               });
    if (!created)
        return nullptr;
    instances->emplace(all, created);
    return created;
}
