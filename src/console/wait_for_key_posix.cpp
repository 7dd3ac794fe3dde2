// The key wait on a POSIX terminal: the user's terminal is put into raw mode for the wait and the
// bytes of exactly one key press are read from it. That terminal is the controlling terminal, or,
// for a process started without one (su -c, setsid) while its standard streams are still on the
// user's terminal, the first of standard input, error and output that is a terminal and readable.
#include "wait_for_key.hpp"

#include "descriptor_wait_posix.hpp"
#include "keys/posix_wait/terminal_rules.hpp"
#include "keys/terminal_bytes/key_decoder.hpp"
#include "keys/terminal_bytes/key_reader.hpp"
#include "terminal_posix.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace floyd {
namespace {

struct terminal_reading {
    sigset_t wait_mask;
    int empty_reads; // in a row
};

// Reads one byte, waiting at most `timeout_ms` for it (forever when negative).
byte_wait read_terminal_byte(void* context, int timeout_ms, unsigned char& byte) {
    auto& reading = *static_cast<terminal_reading*>(context);
    for (;;) {
        const ssize_t got = read(terminal.fd, &byte, 1);
        if (got == 1) {
            reading.empty_reads = 0;
            if (terminal.typed_ahead > 0) {
                terminal.typed_ahead = terminal.typed_ahead - 1;
                byte = undo_input_translation(byte, terminal.cr_became_nl != 0,
                                              terminal.nl_became_cr != 0);
            }
            return byte_wait::byte;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return byte_wait::failed; // EIO: the terminal is gone
        }
        if (empty_reads_mean_hang_up(++reading.empty_reads)) {
            return byte_wait::failed;
        }
        switch (
            wait_for_descriptor(terminal.fd, readiness::readable, timeout_ms, &reading.wait_mask)) {
        case descriptor_wait::ready:
            break;
        case descriptor_wait::quiet:
            return byte_wait::quiet;
        case descriptor_wait::failed:
            return byte_wait::failed;
        }
    }
}

// The user's terminal and whether floyd opened it itself (and so closes it).
struct key_terminal {
    int fd;
    bool opened;
};

stream_facts facts_of(int fd) {
    const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
    return {isatty(fd) != 0, access == O_RDONLY || access == O_RDWR};
}

key_terminal find_key_terminal() {
    const int opened = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (opened >= 0) {
        return {opened, true};
    }
    // No controlling terminal. The device file of the one the streams are on may not be open to
    // this user (after su to another user it belongs to the first), so read it through the
    // descriptor inherited.
    const stream_facts streams[3] = {facts_of(STDIN_FILENO), facts_of(STDOUT_FILENO),
                                     facts_of(STDERR_FILENO)};
    return {pick_key_stream(streams), false};
}

} // namespace

std::int32_t wait_for_key() {
    const key_terminal keys = find_key_terminal();
    if (keys.fd < 0) {
        return -1;
    }
    std::int32_t result = -1;
    {
        const raw_terminal raw(keys.fd);
        if (raw.active) {
            terminal_reading reading{raw.wait_mask, 0};
            result = read_one_key({read_terminal_byte, &reading}, escape_sequence_waits);
        }
    }
    if (keys.opened) {
        close(keys.fd);
    }
    return result;
}

} // namespace floyd
