// The held terminal's bytes, one at a time, for the key reader: the wait sleeps in pselect, where
// only SIGCONT is let in, and looks for stop requests between its sleeps.
#include "console/posix/terminal_reads.hpp"

#include "console/posix/descriptor_wait.hpp"
#include "console/posix/job_control.hpp"
#include "console/posix/read_ahead.hpp"
#include "console/posix/terminal_state.hpp"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

namespace floyd {
namespace {

// A key typed before raw mode took effect went through the terminal's cooked-mode input
// translation; the byte the key sent is given back.
unsigned char as_typed(unsigned char byte) {
    if (terminal.typed_ahead <= 0) {
        return byte;
    }
    terminal.typed_ahead = terminal.typed_ahead - 1;
    input_translation translation;
    translation.cr_became_nl = terminal.cr_became_nl != 0;
    translation.nl_became_cr = terminal.nl_became_cr != 0;
    return undo_input_translation(byte, translation);
}

// Whether a byte is queued, so that a read cannot wait: a byte another reader took first, or none
// at all, would otherwise block the read for good (MIN 1, and an inherited terminal may be a
// blocking file). Where the terminal cannot tell (it hung up), a read says what there is.
bool byte_queued() {
    int queued = 0;
    return ioctl(terminal.fd, FIONREAD, &queued) != 0 || queued > 0;
}

// How long the wait sleeps at most before it looks for stop requests again.
constexpr int stop_request_check_ms = 20;

long milliseconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

enum class read_attempt : std::uint8_t { byte, nothing, again, failed };

// One read of what is queued, as the wait makes it between sleeps.
read_attempt read_queued_byte(unsigned char& byte) {
    const ssize_t got = byte_queued() ? read(terminal.fd, &byte, 1) : 0;
    if (got == 1) {
        terminal.empty_reads_in_a_row = 0;
        byte = as_typed(byte);
        return read_attempt::byte;
    }
    if (got < 0 && (errno == EINTR || stopped_for_background_read())) {
        return read_attempt::again;
    }
    if (got < 0 && !last_call_would_block()) {
        return read_attempt::failed; // EIO: the terminal is gone
    }
    return empty_reads_mean_hang_up(++terminal.empty_reads_in_a_row) ? read_attempt::failed
                                                                     : read_attempt::nothing;
}

// How long the wait sleeps next: until its time is up (forever when `timeout_ms` is negative),
// but never longer than until the next look for stop requests; 0 once its time is up.
int next_sleep_ms(int timeout_ms, long started) {
    if (timeout_ms < 0) {
        return stop_request_check_ms;
    }
    const long left = timeout_ms - (milliseconds_now() - started);
    if (left <= 0) {
        return 0;
    }
    return left < stop_request_check_ms ? static_cast<int>(left) : stop_request_check_ms;
}

} // namespace

byte_wait read_terminal_byte(void* /*context*/, int timeout_ms, unsigned char& byte) {
    if (take_read_ahead_byte(terminal.fd, byte)) {
        return byte_wait::byte;
    }
    const long started = milliseconds_now();
    // Read before sleeping: at first, whenever the terminal says readable, and after a stop.
    bool readable = true;
    for (;;) {
        const bool stopped = obey_stop_requests();
        if (terminal.lost != 0) {
            return byte_wait::failed;
        }
        if (readable || stopped) {
            switch (read_queued_byte(byte)) {
            case read_attempt::byte:
                return byte_wait::byte;
            case read_attempt::again:
                continue;
            case read_attempt::failed:
                return byte_wait::failed;
            case read_attempt::nothing:
                break;
            }
        }
        const int sleep_ms = next_sleep_ms(timeout_ms, started);
        if (sleep_ms == 0) {
            return byte_wait::quiet;
        }
        const descriptor_wait woke = wait_for_descriptor(terminal.fd, readiness::readable, sleep_ms,
                                                         &wait_mask, &terminal.lost);
        if (woke == descriptor_wait::failed) {
            return byte_wait::failed;
        }
        readable = woke == descriptor_wait::ready;
    }
}

} // namespace floyd
