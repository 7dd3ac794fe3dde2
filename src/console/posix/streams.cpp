// The standard streams on POSIX: plain file descriptors 0, 1 and 2.
#include "console/stream_calls.hpp"

#include "console/posix/descriptor_wait.hpp"
#include "console/posix/read_ahead.hpp"
#include "console/posix/terminal_rules.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace floyd {
namespace {

// The C type by a one-word name, declared and formatted like any other type.
using file_status = struct stat;

int descriptor(standard_stream stream) {
    return static_cast<int>(stream);
}

// A terminal another program left without canonical input (`stty -icanon`) has no lines.
bool is_noncanonical_terminal(int fd) {
    termios mode{};
    return isatty(fd) != 0 && tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

// One read as the reply needs it, forever when nothing has come yet. On a terminal without
// canonical input the user's MIN and TIME decide when a read returns: with `min 0` at once with
// nothing (which is not the end of input), with `min 5` only once five bytes are there, so
// "4" Enter would sit unread. A read of one byte returns as soon as one byte is there, whatever
// they are, and takes nothing past the byte that ends the reply's line: the reply reads such a
// terminal, like any keyboard, to the end of that line, and the rest is left for the key wait.
long read_some(int fd, char* bytes, std::size_t capacity, bool noncanonical) {
    int empty_reads = 0;
    for (;;) {
        const ssize_t got = read(fd, bytes, noncanonical ? 1 : capacity);
        if (got > 0) {
            return static_cast<long>(got);
        }
        if (got == 0 && (!noncanonical || empty_reads_mean_hang_up(++empty_reads))) {
            return 0;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A stream another program left non-blocking answers EAGAIN instead of waiting; wait
        // here, so that it behaves like the blocking stream the dialogue expects and no byte is
        // lost or skipped.
        if (got < 0 && !last_call_would_block()) {
            return -1;
        }
        if (wait_for_descriptor(fd, readiness::readable, -1) != descriptor_wait::ready) {
            return -1;
        }
    }
}

// The byte read ahead, and the terminal it came from: its device, and whether it is floyd's
// controlling terminal, which the key wait reads through /dev/tty, another device. Only the
// controlling terminal reports a foreground group.
struct read_ahead_byte {
    bool kept = false;
    unsigned char byte = 0;
    dev_t device = 0;
    bool controlling = false;
};
read_ahead_byte read_ahead;

bool same_terminal(int fd, const read_ahead_byte& kept) {
    file_status file{};
    if (fstat(fd, &file) == 0 && file.st_rdev == kept.device) {
        return true;
    }
    return kept.controlling && tcgetpgrp(fd) >= 0;
}

} // namespace

bool take_read_ahead_byte(int fd, unsigned char& byte) {
    if (!read_ahead.kept || !same_terminal(fd, read_ahead)) {
        return false;
    }
    read_ahead.kept = false;
    byte = read_ahead.byte;
    return true;
}

void take_queued_line_feed() {
    const int fd = descriptor(standard_stream::input);
    int queued = 0;
    file_status file{};
    if (isatty(fd) == 0 || fstat(fd, &file) != 0 || ioctl(fd, FIONREAD, &queued) != 0 ||
        queued <= 0) {
        return;
    }
    unsigned char next = 0;
    if (read(fd, &next, 1) == 1 && next != '\n') {
        read_ahead = {true, next, file.st_rdev, tcgetpgrp(fd) >= 0};
    }
}

void set_stream_modes() {
    // A closed pipe or a file-size limit then shows up as a failed write (EPIPE, EFBIG), which is
    // reported, and the key wait still decides the exit status. A caller's SIG_IGN stays as it is.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

long read_input_bytes(char* bytes, std::size_t capacity) {
    const int fd = descriptor(standard_stream::input);
    unsigned char kept = 0;
    if (capacity > 0 && take_read_ahead_byte(fd, kept)) {
        bytes[0] = static_cast<char>(kept);
        return 1;
    }
    return read_some(fd, bytes, capacity, is_noncanonical_terminal(fd));
}

int input_end_mark() {
    return -1; // a terminal's end of input (Ctrl+D) is the terminal's own; a file just ends
}

bool write_stream_bytes(standard_stream stream, const char* bytes, std::size_t size) {
    const int fd = descriptor(stream);
    while (size != 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (!last_call_would_block() ||
            wait_for_descriptor(fd, readiness::writable, -1) != descriptor_wait::ready) {
            return false;
        }
    }
    return true;
}

bool stream_is_terminal(standard_stream stream) {
    return isatty(descriptor(stream)) != 0;
}

bool seek_input_back(std::size_t count) {
    const int fd = descriptor(standard_stream::input);
    file_status file{};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        return false;
    }
    return lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
}

const char* last_failure_reason() {
    return std::strerror(errno);
}

} // namespace floyd
