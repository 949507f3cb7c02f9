#pragma once

#include "Platform/Media/NowPlayingInfoCenter.h"

#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace platform {

class RemoteCommand;
class RemoteCommandCenter;

// Offers the remote commands and the now-playing information to the desktop as the MPRIS2 player
// org.mpris.MediaPlayer2.TolvarindIPTV on the session bus. Without a session bus it stays quiet:
// the two centers work the same, nobody outside sees them. GUI thread only.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static inline const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.TolvarindIPTV");
    static inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    static MprisService &shared();

    // Each center introduces itself once, when it is first used; the player is exported then.
    void attach(RemoteCommandCenter *commands);
    void attach(NowPlayingInfoCenter *nowPlaying);

    // The bus name actually held: kServiceName, or a per-process name when another instance holds it.
    QString busName() const { return m_busName; }
    bool isExported() const { return !m_busName.isEmpty(); }

    // The values the bus interface publishes.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong positionMicroseconds() const;
    double rate() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;

    // Requests of the bus interface, handed to the remote commands.
    void play();
    void pause();
    void playPause();
    void setPosition(const QDBusObjectPath &trackId, qlonglong positionMicroseconds);
    void seek(qlonglong offsetMicroseconds);

Q_SIGNALS:
    void seeked(qlonglong positionMicroseconds);

private:
    MprisService() = default;
    void exportIfPossible();
    void performOrToggle(RemoteCommand *command, bool toggleWouldDoIt);
    void publishChanges();
    QDBusObjectPath trackId() const;

    QPointer<RemoteCommandCenter> m_commands;
    QPointer<NowPlayingInfoCenter> m_nowPlaying;
    QString m_busName;
    QObject *m_exportedObject = nullptr;
    QVariantMap m_published;
    QElapsedTimer m_sinceInfoChanged;
    quint64 m_trackNumber = 0;
    QString m_trackTitle;
};

} // namespace platform
