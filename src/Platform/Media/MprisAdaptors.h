/*
 * Declares the two D-Bus adaptors of the MPRIS object. Q_CLASSINFO names each interface, each
 * Q_PROPERTY becomes a read-only D-Bus property, and each public slot becomes a method. Constant
 * answers are written inline here. The other player getters and requests are defined out of line
 * and go to MprisService.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace platform {

class MprisService;

// org.mpris.MediaPlayer2: who we are. We neither raise a window nor quit on request.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(QObject *parent);

    // Kept false to match Raise and Quit below, which do nothing.
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { }
    void Quit() { }
};

// org.mpris.MediaPlayer2.Player: status, metadata and the transport requests.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    MprisPlayerAdaptor(QObject *parent, MprisService *service);

    QString playbackStatus() const;
    double rate() const;
    QVariantMap metadata() const;
    // Volume and rate are fixed at 1.0; a MinimumRate equal to MaximumRate tells clients no speed
    // change is offered.
    double volume() const { return 1.0; }
    qlonglong position() const;
    double minimumRate() const { return 1.0; }
    double maximumRate() const { return 1.0; }
    // Reported false because Next and Previous below do nothing.
    bool canGoNext() const { return false; }
    bool canGoPrevious() const { return false; }
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    // Always true; the individual Can* properties decide which transport requests have an effect.
    bool canControl() const { return true; }

public Q_SLOTS:
    // Accepted and ignored.
    void Next() { }
    void Previous() { }
    void Stop() { }
    void OpenUri(const QString &) { }
    void Play();
    void Pause();
    void PlayPause();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);

Q_SIGNALS:
    // Relayed from MprisService::seeked, carrying the new position in microseconds.
    void Seeked(qlonglong position);

private:
    // The service passed at construction; every getter or request not answered inline goes through
    // it.
    MprisService *m_service;
};

} // namespace platform
