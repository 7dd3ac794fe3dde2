// The standard streams on POSIX: plain file descriptors 0, 1 and 2.
#include "stream_io.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

namespace floyd {
namespace {

int descriptor(standard_stream stream) {
    return static_cast<int>(stream);
}

enum class readiness { readable, writable };

// A stream another program left non-blocking answers EAGAIN instead of waiting; wait here, so that
// it behaves like the blocking stream the dialogue expects and no byte is lost or skipped. select,
// not poll: macOS's poll does not work on devices such as terminals.
bool wait_until_ready(int fd, readiness wanted) {
    if (fd >= FD_SETSIZE) {
        errno = EBADF;
        return false;
    }
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        fd_set* const readable = wanted == readiness::readable ? &ready : nullptr;
        fd_set* const writable = wanted == readiness::writable ? &ready : nullptr;
        const int selected = select(fd + 1, readable, writable, nullptr, nullptr);
        if (selected > 0) {
            return true;
        }
        if (selected < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool would_block() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

void prepare_standard_streams() {
    // A closed pipe or a file-size limit then shows up as a failed write (EPIPE, EFBIG), which is
    // reported, and the key wait still decides the exit status. A caller's SIG_IGN stays as it is.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

long read_standard_input(char* bytes, std::size_t capacity) {
    const int fd = descriptor(standard_stream::input);
    for (;;) {
        const ssize_t got = read(fd, bytes, capacity);
        if (got >= 0) {
            return static_cast<long>(got);
        }
        if (errno == EINTR) {
            continue;
        }
        if (!would_block() || !wait_until_ready(fd, readiness::readable)) {
            return -1;
        }
    }
}

bool write_all(standard_stream stream, const char* bytes, std::size_t size) {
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
        if (!would_block() || !wait_until_ready(fd, readiness::writable)) {
            return false;
        }
    }
    return true;
}

bool is_terminal(standard_stream stream) {
    return isatty(descriptor(stream)) != 0;
}

const char* failure_reason() {
    return std::strerror(errno);
}

} // namespace floyd
