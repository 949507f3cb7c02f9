#pragma once

#include <QByteArray>

#include <fcntl.h>

#include <cerrno>

namespace platform {

// open(2), asked again while a signal interrupts it: the descriptor, or -1 with errno set.
inline int openRetrying(const QByteArray &nativePath, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(nativePath.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace platform
