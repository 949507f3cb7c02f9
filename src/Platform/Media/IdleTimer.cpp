/*
 * Keeps the screen from blanking while the idle timer is disabled, by holding an
 * org.freedesktop.ScreenSaver inhibition cookie on the session bus. setDisabled records the flag
 * and then either starts an asynchronous Inhibit or sends an UnInhibit without waiting for a
 * reply. When the Inhibit reply arrives, its handler stores the cookie, and releases it at once if
 * the flag was cleared in the meantime.
 */
#include "Platform/Media/IdleTimer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {
namespace {

constexpr auto kService = "org.freedesktop.ScreenSaver";
constexpr auto kPath = "/org/freedesktop/ScreenSaver";
constexpr auto kInterface = "org.freedesktop.ScreenSaver";
// A missing service fails at once; a hung one must not keep the flag waiting for long.
constexpr int kCallTimeoutMs = 2000;

} // namespace

IdleTimer &IdleTimer::shared()
{
    static IdleTimer *instance = new IdleTimer();
    return *instance;
}

void IdleTimer::setDisabled(bool disabled)
{
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    if (disabled)
        requestInhibition();
    else
        releaseInhibition();
}

void IdleTimer::requestInhibition()
{
    // Only one cookie or one outstanding request exists at a time. A second disable while an
    // Inhibit is in flight relies on that reply.
    if (m_cookie || m_requestPending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus only the flag changes, and no inhibition is ever held.
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    // Inhibit takes the application name and a reason, and answers with the uint cookie that
    // UnInhibit needs.
    call << QCoreApplication::applicationName() << QStringLiteral("Playing video");
    m_requestPending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        m_requestPending = false;
        // A failed or timed-out call leaves no cookie, and nothing retries until the flag is
        // cleared and set again.
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            return;
        m_cookie = reply.value();
        Q_EMIT inhibitionChanged(true);
        // The timer was enabled again while the answer was on its way.
        if (!m_disabled)
            releaseInhibition();
    });
}

void IdleTimer::releaseInhibition()
{
    // While an Inhibit is still pending there is no cookie yet; the reply handler releases it when
    // it arrives.
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("UnInhibit"));
    call << *m_cookie;
    // The cookie is dropped before the call, so holdsInhibition reads false at once and the
    // UnInhibit reply is never checked.
    m_cookie.reset();
    QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs);
    Q_EMIT inhibitionChanged(false);
}

} // namespace platform
