// The key wait on a POSIX terminal: the user's terminal is put into raw mode for the wait and the
// bytes of exactly one key press are read from it. That terminal is the controlling terminal, or,
// for a process started without one (su -c, setsid) while its standard streams are still on the
// user's terminal, the first of standard input, error and output that is a terminal and readable.
#include "console/wait_for_key.hpp"

#include "console/posix/terminal.hpp"
#include "console/posix/terminal_reads.hpp"
#include "console/posix/terminal_rules.hpp"
#include "console/terminal_keys/key_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace floyd {
namespace {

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
    // Non-blocking, so that a read never waits: the wait sleeps in pselect, where the job-control
    // signals are let in. This open file is floyd's own, shared with no other program; an
    // inherited descriptor keeps its file flags as they are.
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
        const held_terminal held(keys.fd);
        if (held.active) {
            result = read_one_key({read_terminal_byte, nullptr}, escape_sequence_waits);
        }
    }
    if (keys.opened) {
        close(keys.fd);
    }
    return result;
}

} // namespace floyd
