/*
 * Reports whether assistive technology is running from Qt's accessibility state, unless a test has
 * stored an answer in the function-local static, which then wins.
 */
#include "Platform/Interface/AssistiveTechnology.h"

#include <QAccessible>

namespace platform::AssistiveTechnology {

namespace {

std::optional<bool> & override()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

bool isRunning()
{
    if (override())
        return *override();
    return QAccessible::isActive();
}

void setRunningForTesting(std::optional<bool> running)
{
    override() = running;
}

} // namespace platform::AssistiveTechnology
