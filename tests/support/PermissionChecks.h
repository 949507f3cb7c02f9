#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// While it lives, the calling thread meets the file modes it is given, even when the tests run as
// root: the capabilities that let root write where a mode says no are taken out of the thread's
// effective set, and put back at the end. Other threads keep theirs. A test makes a folder
// read-only (0500) and opens the store inside this scope to see what a user meets.
class PermissionChecks
{
public:
    PermissionChecks()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_reduced = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }

    ~PermissionChecks()
    {
        if (m_reduced)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

    PermissionChecks(const PermissionChecks &) = delete;
    PermissionChecks &operator=(const PermissionChecks &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_reduced = false;
};

} // namespace testsupport
