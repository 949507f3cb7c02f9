#pragma once

#include <exception>
#include <stop_token>

namespace platform {

// Thrown by long work that noticed its caller gave up; callers drop it without a message.
class Cancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

inline void checkCancellation(const std::stop_token &token)
{
    if (token.stop_requested())
        throw Cancelled();
}

} // namespace platform
