#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, the calling thread obeys file permissions even as root (CI
// runs as root): it gives up the capabilities that let root read and enter
// any folder, and takes them back when it goes. As another user it changes
// nothing. Capabilities belong to each thread, so the rest of the process
// keeps its own.
class WithoutRootReach
{
public:
    WithoutRootReach()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutRootReach()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutRootReach(const WithoutRootReach&) = delete;
    WithoutRootReach& operator=(const WithoutRootReach&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};
