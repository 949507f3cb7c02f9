/*
 * Publishes the remote commands and the now-playing information as an MPRIS2 player on the session
 * bus. The first center to attach triggers the export of one object carrying both adaptors; until
 * the other center attaches, the getters report Stopped or unavailable. Adaptor reads and bus
 * requests land here, where seconds become microseconds and requests become RemoteCommand
 * performs. Each info or availability change runs publishChanges, which diffs against the last
 * published values and signals only the differences.
 */
#include "Platform/Media/MprisService.h"

#include "Platform/Media/MprisAdaptors.h"
#include "Platform/Media/RemoteCommandCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>

namespace platform {
namespace {

// MPRIS times are integer microseconds while the info holds seconds, so 90.5 s becomes 90,500,000.
constexpr double kMicroseconds = 1'000'000.0;

// A command counts only when it is non-null, enabled and has a target to handle it.
bool available(const RemoteCommand *command)
{
    return command && command->isEnabled() && command->hasTargets();
}

} // namespace

MprisService &MprisService::shared()
{
    static MprisService *instance = new MprisService();
    return *instance;
}

void MprisService::attach(RemoteCommandCenter *commands)
{
    m_commands = commands;
    // These four commands back CanPlay, CanPause and CanSeek, so a change in their availability is
    // republished.
    for (RemoteCommand *command : {commands->playCommand(), commands->pauseCommand(),
                                   commands->togglePlayPauseCommand(), commands->changePlaybackPositionCommand()})
        connect(command, &RemoteCommand::availabilityChanged, this, &MprisService::publishChanges);
    exportIfPossible();
}

void MprisService::attach(NowPlayingInfoCenter *nowPlaying)
{
    m_nowPlaying = nowPlaying;
    connect(nowPlaying, &NowPlayingInfoCenter::nowPlayingInfoChanged, this, [this] {
        // Restarts the clock that positionMicroseconds uses to carry this snapshot forward.
        m_sinceInfoChanged.start();
        // Clients tell one media from the next by the track identifier.
        const auto &info = m_nowPlaying->nowPlayingInfo();
        const QString title = info ? info->title : QString();
        // The number grows for the first info and on each title change, not on rate or time
        // updates. Titles A, A, B give tracks 1, 1, 2. A clear empties the remembered title, so A,
        // none, A gives 1, 1, 2.
        if (info && (m_trackNumber == 0 || title != m_trackTitle))
            ++m_trackNumber;
        m_trackTitle = title;
        publishChanges();
    });
    exportIfPossible();
}

void MprisService::exportIfPossible()
{
    // Without a bus nothing is set, and the next attach tries again. Once the bus is connected,
    // the export is attempted only once.
    if (isExported() || m_exportedObject)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_exportedObject = new QObject(this);
    new MprisRootAdaptor(m_exportedObject);
    new MprisPlayerAdaptor(m_exportedObject, this);
    if (!bus.registerObject(kObjectPath, m_exportedObject, QDBusConnection::ExportAdaptors))
        return;
    // A second running instance takes the per-process name the MPRIS convention provides for it.
    for (const QString &name :
         {kServiceName,
          kServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        // With pid 4242 the fallback is org.mpris.MediaPlayer2.TolvarindIPTV.instance4242. If
        // neither name is free, m_busName stays empty and publishChanges sends nothing.
        if (bus.registerService(name)) {
            m_busName = name;
            break;
        }
    }
    // Seeds the baseline so the first publishChanges signals only what differs from the state at
    // export.
    m_published = QVariantMap{{QStringLiteral("PlaybackStatus"), playbackStatus()},
                              {QStringLiteral("Metadata"), metadata()},
                              {QStringLiteral("Rate"), rate()},
                              {QStringLiteral("CanPlay"), canPlay()},
                              {QStringLiteral("CanPause"), canPause()},
                              {QStringLiteral("CanSeek"), canSeek()}};
}

QString MprisService::playbackStatus() const
{
    const auto *info = m_nowPlaying ? &m_nowPlaying->nowPlayingInfo() : nullptr;
    if (!info || !info->has_value())
        return QStringLiteral("Stopped");
    // Any positive rate reads Playing, and a rate of 0 reads Paused.
    return (*info)->playbackRate > 0.0 ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QDBusObjectPath MprisService::trackId() const
{
    if (!m_nowPlaying || !m_nowPlaying->nowPlayingInfo())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // The third media gets .../Track/3; setPosition compares requests against this id.
    return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TolvarindIPTV/Track/%1").arg(m_trackNumber));
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
    if (!m_nowPlaying || !m_nowPlaying->nowPlayingInfo())
        return map;
    const NowPlayingInfo &info = *m_nowPlaying->nowPlayingInfo();
    // The title is set even when empty. The artist is set only when known, as a one-element list.
    map.insert(QStringLiteral("xesam:title"), info.title);
    if (!info.artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{info.artist});
    // Live streams lack a positive duration and so get no mpris:length; 3600.25 s gives
    // 3,600,250,000.
    if (info.playbackDuration && *info.playbackDuration > 0.0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(*info.playbackDuration * kMicroseconds));
    return map;
}

double MprisService::rate() const
{
    return 1.0;
}

qlonglong MprisService::positionMicroseconds() const
{
    if (!m_nowPlaying || !m_nowPlaying->nowPlayingInfo())
        return 0;
    const NowPlayingInfo &info = *m_nowPlaying->nowPlayingInfo();
    if (!info.elapsedPlaybackTime)
        return 0;
    // The information is a snapshot; the clock carries it forward at the playback rate, as the
    // system's controls do.
    double seconds = *info.elapsedPlaybackTime;
    // With elapsed 10 s, rate 1.0 and 2,500 ms since the change, the result is 12.5 s; with rate 0
    // it stays at 10 s.
    if (m_sinceInfoChanged.isValid())
        seconds += info.playbackRate * double(m_sinceInfoChanged.elapsed()) / 1000.0;
    // Clamped to a known end and to zero, so 12.5 s in a 12 s media reads 12,000,000.
    if (info.playbackDuration && *info.playbackDuration > 0.0)
        seconds = std::min(seconds, *info.playbackDuration);
    return qlonglong(std::max(seconds, 0.0) * kMicroseconds);
}

bool MprisService::canPlay() const
{
    return m_commands && (available(m_commands->playCommand()) || available(m_commands->togglePlayPauseCommand()));
}

bool MprisService::canPause() const
{
    return m_commands && (available(m_commands->pauseCommand()) || available(m_commands->togglePlayPauseCommand()));
}

bool MprisService::canSeek() const
{
    // Live streams without a duration are never seekable.
    return m_commands && available(m_commands->changePlaybackPositionCommand()) && m_nowPlaying &&
        m_nowPlaying->nowPlayingInfo() && m_nowPlaying->nowPlayingInfo()->playbackDuration.value_or(0.0) > 0.0;
}

void MprisService::play()
{
    if (m_commands)
        performOrToggle(m_commands->playCommand(), playbackStatus() != QStringLiteral("Playing"));
}

void MprisService::pause()
{
    if (m_commands)
        performOrToggle(m_commands->pauseCommand(), playbackStatus() == QStringLiteral("Playing"));
}

// Callers check m_commands first. If play is requested, there is no play command, the toggle is
// available and the status is Playing, nothing runs, because toggling would pause.
void MprisService::performOrToggle(RemoteCommand *command, bool toggleWouldDoIt)
{
    // A player that only handles play/pause as one toggle still answers a plain play or pause.
    RemoteCommand *toggle = m_commands->togglePlayPauseCommand();
    if (available(command))
        command->perform(RemoteCommandEvent(command));
    else if (available(toggle) && toggleWouldDoIt)
        toggle->perform(RemoteCommandEvent(toggle));
}

void MprisService::playPause()
{
    if (!m_commands)
        return;
    // The toggle is preferred; without it, the current status chooses pause or play.
    if (RemoteCommand *toggle = m_commands->togglePlayPauseCommand(); available(toggle))
        toggle->perform(RemoteCommandEvent(toggle));
    else if (playbackStatus() == QStringLiteral("Playing"))
        pause();
    else
        play();
}

void MprisService::setPosition(const QDBusObjectPath &requestedTrack, qlonglong positionMicroseconds)
{
    // A request for a track that is no longer playing, or outside the media, is ignored.
    if (!canSeek() || requestedTrack != trackId() || positionMicroseconds < 0)
        return;
    // 5,000,000 µs becomes 5.0 s; a position past the duration is dropped, not clamped.
    const double seconds = double(positionMicroseconds) / kMicroseconds;
    if (seconds > m_nowPlaying->nowPlayingInfo()->playbackDuration.value_or(0.0))
        return;
    RemoteCommand *command = m_commands->changePlaybackPositionCommand();
    // seeked, and so Seeked on the bus, follows only a handler reporting Success.
    if (command->perform(ChangePlaybackPositionCommandEvent(command, seconds)) == RemoteCommandHandlerStatus::Success)
        Q_EMIT seeked(positionMicroseconds);
}

void MprisService::seek(qlonglong offsetMicroseconds)
{
    if (!canSeek())
        return;
    const double duration = m_nowPlaying->nowPlayingInfo()->playbackDuration.value_or(0.0);
    const double seconds =
        std::clamp((double(positionMicroseconds()) + double(offsetMicroseconds)) / kMicroseconds, 0.0, duration);
    RemoteCommand *command = m_commands->changePlaybackPositionCommand();
    if (command->perform(ChangePlaybackPositionCommandEvent(command, seconds)) == RemoteCommandHandlerStatus::Success)
        Q_EMIT seeked(qlonglong(seconds * kMicroseconds));
}

void MprisService::publishChanges()
{
    if (!isExported())
        return;
    // Position is left out: clients read it on demand and learn of jumps through Seeked.
    const QVariantMap now{{QStringLiteral("PlaybackStatus"), playbackStatus()},
                          {QStringLiteral("Metadata"), metadata()},
                          {QStringLiteral("Rate"), rate()},
                          {QStringLiteral("CanPlay"), canPlay()},
                          {QStringLiteral("CanPause"), canPause()},
                          {QStringLiteral("CanSeek"), canSeek()}};
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from m_published yields an invalid QVariant, so it counts as changed.
        if (m_published.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_published = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface name, the changed values and an empty list of invalidated
    // names.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace platform
