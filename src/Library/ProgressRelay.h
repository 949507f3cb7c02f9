#pragma once

#include "Library/LibraryProgress.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Carries progress from worker threads to an object on the GUI thread. The newest report waits in
// one slot and at most one delivery is queued at a time, spaced by kInterval, however fast the
// reports come; the last report is always delivered unless the relay was closed first.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay>
{
public:
    static constexpr std::chrono::milliseconds kInterval{50};

    // `deliver` runs on `receiver`'s thread, which must be the GUI thread; `receiver` must stay alive
    // until the relay is closed.
    static std::shared_ptr<ProgressRelay> create(QObject *receiver,
                                                 std::function<void(const LibraryProgress &)> deliver);

    // Any thread.
    void report(const LibraryProgress &progress);
    // GUI thread: nothing is delivered after this returns, not even what is already queued.
    void close();

private:
    using Clock = std::chrono::steady_clock;

    ProgressRelay(QObject *receiver, std::function<void(const LibraryProgress &)> deliver);
    void deliverLatest();

    std::mutex m_mutex;
    QObject *m_receiver; // outlives the relay's open life: its owner closes the relay before it goes
    std::function<void(const LibraryProgress &)> m_deliver;
    std::optional<LibraryProgress> m_latest;
    bool m_queued = false;
    bool m_closed = false;
    Clock::time_point m_lastDelivery;
};
