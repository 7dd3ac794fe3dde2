/*
 * Writes straight to the output and error descriptors through one loop that finishes partial
 * writes and leaves the cause of a failure in errno. The standard output path turns that into a
 * single message; failed writes to standard error are ignored.
 */
#include "output.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace floyd {
namespace {

constexpr int standard_output = 1;
constexpr int standard_error = 2;

bool output_failed = false;

bool write_all(int fd, const char* bytes, std::size_t size) {
    // One call never asks for more than a platform's write can take in one go.
    constexpr std::size_t largest_write = std::size_t{1} << 30;
    while (size != 0) {
        const std::size_t chunk = size < largest_write ? size : largest_write;
        const auto written = write(fd, bytes, static_cast<unsigned>(chunk));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A zero return sets no errno, so one is supplied for the caller's strerror.
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        // A write may be partial: if 100 of 300 bytes went out, the next pass sends the remaining
        // 200.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

void prepare_standard_output() {
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool write_standard_output(const char* bytes, std::size_t size) {
    if (output_failed) {
        return false;
    }
    if (write_all(standard_output, bytes, size)) {
        return true;
    }
    output_failed = true;
    // Taken before the writes below, which can change errno.
    const char* reason = std::strerror(errno);
    constexpr char lead[] = "floyd: cannot write to standard output: ";
    write_all(standard_error, lead, sizeof lead - 1);
    report_problem(reason);
    return false;
}

bool standard_output_is_terminal() {
    return isatty(standard_output) != 0;
}

void report_problem(const char* message) {
    write_all(standard_error, message, std::strlen(message));
    write_all(standard_error, "\n", 1);
}

} // namespace floyd
