#pragma once

#include <QTest>

#include <functional>

namespace testsupport {

// Runs the event loop until the condition holds or the time is up; answers whether it held.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace testsupport
