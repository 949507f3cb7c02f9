/*
 * Worker threads call report, which overwrites the one pending slot under the mutex and posts
 * deliverLatest to the receiver's thread only if no delivery is already waiting. deliverLatest
 * puts itself back on a timer until kInterval has passed since the last delivery, then empties the
 * slot and runs the callback. close makes every later report and delivery return early.
 */
#include "Library/ProgressRelay.h"

#include <QTimer>

std::shared_ptr<ProgressRelay> ProgressRelay::create(QObject *receiver,
                                                     std::function<void(const LibraryProgress &)> deliver)
{
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<ProgressRelay>(new ProgressRelay(receiver, std::move(deliver)));
}

ProgressRelay::ProgressRelay(QObject *receiver, std::function<void(const LibraryProgress &)> deliver)
    : m_receiver(receiver), m_deliver(std::move(deliver))
{
}

void ProgressRelay::report(const LibraryProgress &progress)
{
    const std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_latest = progress;
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        m_receiver, [self = shared_from_this()] { self->deliverLatest(); }, Qt::QueuedConnection);
}

void ProgressRelay::close()
{
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    m_latest.reset();
}

void ProgressRelay::deliverLatest()
{
    std::optional<LibraryProgress> progress;
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_lastDelivery + kInterval - Clock::now());
        if (wait.count() > 0) {
            QTimer::singleShot(wait, m_receiver, [self = shared_from_this()] { self->deliverLatest(); });
            return;
        }
        progress = std::exchange(m_latest, std::nullopt);
        m_queued = false;
        m_lastDelivery = Clock::now();
    }
    // The callback runs after the lock is released, so it may call report or close without
    // blocking on the mutex.
    if (progress)
        m_deliver(*progress);
}
