#include "console/posix/descriptor_wait.hpp"

#include <cerrno>
#include <ctime>
#include <sys/select.h>

namespace floyd {

// pselect, not poll: macOS's poll does not work on devices such as terminals.
descriptor_wait wait_for_descriptor(int fd, readiness wanted, int timeout_ms,
                                    const sigset_t* wait_mask) {
    if (fd < 0 || fd >= FD_SETSIZE) {
        errno = EBADF; // beyond what a descriptor set can hold
        return descriptor_wait::failed;
    }
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        fd_set* const readable = wanted == readiness::readable ? &ready : nullptr;
        fd_set* const writable = wanted == readiness::writable ? &ready : nullptr;
        const timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        const int selected = pselect(fd + 1, readable, writable, nullptr,
                                     timeout_ms < 0 ? nullptr : &timeout, wait_mask);
        if (selected > 0) {
            return descriptor_wait::ready;
        }
        if (selected == 0) {
            return descriptor_wait::quiet;
        }
        if (errno != EINTR) {
            return descriptor_wait::failed;
        }
    }
}

} // namespace floyd
