#include "console/posix/descriptor_wait.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <sys/select.h>

namespace floyd {
namespace {

// A descriptor set for any descriptor up to this one: a program that leaves descriptors 3 to
// 1023 open (some IDEs, build tools and launchers do) makes floyd's /dev/tty 1024, past what an
// fd_set holds. The bits are set by hand, in the kernel's own layout, where FD_SET would be
// written past the set (and a fortified FD_SET aborts). Static: its size must not depend on the
// descriptor, and one thread waits.
constexpr int most_descriptors = 1 << 16;
constexpr int bits_per_word = static_cast<int>(sizeof(unsigned long) * CHAR_BIT);
unsigned long descriptor_bits[most_descriptors / bits_per_word];

void mark_only(int fd) {
    std::memset(descriptor_bits, 0, sizeof(unsigned long) * (fd / bits_per_word + 1));
    descriptor_bits[fd / bits_per_word] = 1UL << (fd % bits_per_word);
}

long milliseconds_between(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1000L + (to.tv_nsec - from.tv_nsec) / 1000000L;
}

} // namespace

// pselect, not poll: macOS's poll does not work on devices such as terminals. A signal that
// interrupts the sleep (a SIGCONT, every 20 ms if someone sends them so) does not restart the
// time given: the wait ends when it would have ended without it.
descriptor_wait wait_for_descriptor(int fd, readiness wanted, int timeout_ms,
                                    const sigset_t* wait_mask,
                                    const volatile std::sig_atomic_t* give_up) {
    if (fd < 0 || fd >= most_descriptors) {
        errno = EBADF; // beyond what the descriptor set here holds
        return descriptor_wait::failed;
    }
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    for (;;) {
        long left_ms = timeout_ms;
        if (timeout_ms >= 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            left_ms = timeout_ms - milliseconds_between(started, now);
            left_ms = left_ms < 0 ? 0 : left_ms;
        }
        mark_only(fd);
        auto* const set = reinterpret_cast<fd_set*>(descriptor_bits);
        fd_set* const readable = wanted == readiness::readable ? set : nullptr;
        fd_set* const writable = wanted == readiness::writable ? set : nullptr;
        const timespec timeout{left_ms / 1000, (left_ms % 1000) * 1000000L};
        const int selected = pselect(fd + 1, readable, writable, nullptr,
                                     timeout_ms < 0 ? nullptr : &timeout, wait_mask);
        if (selected > 0) {
            return descriptor_wait::ready;
        }
        if (selected == 0) {
            return descriptor_wait::quiet;
        }
        if (errno != EINTR || (give_up != nullptr && *give_up != 0)) {
            return descriptor_wait::failed;
        }
    }
}

bool last_call_would_block() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace floyd
