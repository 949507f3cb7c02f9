/*
 * Puts MprisService on the bus. Each player getter and request defined here forwards to the
 * service, and the service's seeked signal is relayed as the D-Bus Seeked signal. The root adaptor
 * answers with fixed identity values.
 */
#include "Platform/Media/MprisAdaptors.h"

#include "Platform/Media/MprisService.h"

#include <QCoreApplication>

namespace platform {

MprisRootAdaptor::MprisRootAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) { }

QString MprisRootAdaptor::identity() const
{
    // The display name clients show, independent of the application name.
    return QStringLiteral("Tolvarind IPTV");
}

QString MprisRootAdaptor::desktopEntry() const
{
    // Clients treat DesktopEntry as the basename of a .desktop file; here that is the application
    // name.
    return QCoreApplication::applicationName();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *parent, MprisService *service)
    : QDBusAbstractAdaptor(parent), m_service(service)
{
    // Connected once, at construction; positions arrive in microseconds.
    connect(service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

double MprisPlayerAdaptor::rate() const
{
    return m_service->rate();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_service->positionMicroseconds();
}

bool MprisPlayerAdaptor::canPlay() const
{
    return m_service->canPlay();
}

bool MprisPlayerAdaptor::canPause() const
{
    return m_service->canPause();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_service->canSeek();
}

void MprisPlayerAdaptor::Play()
{
    m_service->play();
}

void MprisPlayerAdaptor::Pause()
{
    m_service->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->playPause();
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    m_service->seek(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    m_service->setPosition(trackId, position);
}

} // namespace platform
