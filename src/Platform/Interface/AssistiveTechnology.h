#pragma once

#include <optional>

namespace platform {

// Whether a screen reader or another assistive technology is listening (the phone's "VoiceOver is
// running"). On the desktop that is Qt's own accessibility bridge being active. GUI thread only.
namespace AssistiveTechnology {

bool isRunning();

// Test seam: an answer to give instead of the desktop's (none goes back to the desktop's).
void setRunningForTesting(std::optional<bool> running);

} // namespace AssistiveTechnology
} // namespace platform
