#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs the event loop until the condition holds or the time is up; answers whether it held.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Runs the event loop until a timer of `ms` started now has fired. Timers fire in the order they
// fall due, so every shorter one started before has fired too, however late a busy machine runs them.
inline void outlive(int ms)
{
    QObject context;
    bool fired = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, &context, [&fired] { fired = true; });
    static_cast<void>(QTest::qWaitFor([&fired] { return fired; }, ms + 60'000));
}

} // namespace testsupport
