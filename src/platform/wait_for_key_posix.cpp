// The key wait on a POSIX terminal: the controlling terminal is put into raw mode for the wait
// and the bytes of exactly one key press are read from it.
#include "console.hpp"
#include "key_decoder.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace floyd {
namespace {

// A lone Esc and the first byte of an escape sequence look the same; a terminal writes a whole
// sequence at once, so a short pause tells them apart. Inside a sequence that has clearly begun,
// wait longer, so that a slow link cannot leave its tail for the shell to print.
constexpr int short_wait_ms = 50;
constexpr int long_wait_ms = 500;

// What a signal handler needs to put the terminal back. Written only while no handler is
// installed.
int restore_fd = -1;
termios restore_mode{};

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

extern "C" void restore_then_die(int signal_number) {
    tcsetattr(restore_fd, TCSANOW, &restore_mode);
    // The handler was installed with SA_RESETHAND, so the signal's default action is back; it is
    // blocked while the handler runs and takes effect as soon as the handler returns.
    raise(signal_number);
}

// Puts the terminal into raw mode for its lifetime and back into the mode it found, whichever
// way the wait ends, including by one of the signals that would otherwise leave it raw.
struct raw_terminal {
    int fd;
    termios saved;
    bool active = false;
    struct sigaction previous[sizeof fatal_signals / sizeof fatal_signals[0]]{};

    explicit raw_terminal(int terminal) : fd(terminal), saved() {
        if (tcgetattr(fd, &saved) != 0) {
            return;
        }
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;

        restore_fd = fd;
        restore_mode = saved;
        catch_fatal_signals();
        // TCSANOW: switching must neither wait for output nor throw away keys already typed.
        if (tcsetattr(fd, TCSANOW, &raw) != 0) {
            release_fatal_signals();
            return;
        }
        active = true;
    }

    raw_terminal(const raw_terminal&) = delete;
    raw_terminal& operator=(const raw_terminal&) = delete;

    ~raw_terminal() {
        if (active) {
            tcsetattr(fd, TCSANOW, &saved);
            release_fatal_signals();
        }
    }

    void catch_fatal_signals() {
        for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
            sigaction(fatal_signals[i], nullptr, &previous[i]);
            // A signal the caller chose to ignore (nohup, say) stays ignored.
            if (previous[i].sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = restore_then_die;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            for (const int other : fatal_signals) {
                sigaddset(&action.sa_mask, other);
            }
            sigaction(fatal_signals[i], &action, nullptr);
        }
    }

    void release_fatal_signals() {
        for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
            sigaction(fatal_signals[i], &previous[i], nullptr);
        }
    }
};

enum class read_status { byte, quiet, failed };

// Reads one byte, waiting at most `timeout_ms` for it (forever when negative).
read_status read_byte(int fd, int timeout_ms, unsigned char& byte) {
    for (;;) {
        if (timeout_ms >= 0) {
            pollfd ready{fd, POLLIN, 0};
            const int polled = poll(&ready, 1, timeout_ms);
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled < 0) {
                return read_status::failed;
            }
            if (polled == 0) {
                return read_status::quiet;
            }
        }
        const ssize_t got = read(fd, &byte, 1);
        if (got == 1) {
            return read_status::byte;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return read_status::failed; // end of file on a terminal: it hung up
    }
}

// A byte that did not belong to the key just read starts the next one, and it is already taken
// from the terminal: take the rest of that unit too, so no tail of it reaches the shell.
// The key itself is already known, so a failure here changes nothing.
void drain_unit(int fd, unsigned char first) {
    key_decoder decoder;
    key_step step = feed_key_byte(decoder, first);
    while (step.outcome == key_outcome::need_more) {
        unsigned char byte = 0;
        const read_status status =
            read_byte(fd, step.complete_if_idle ? short_wait_ms : long_wait_ms, byte);
        if (status != read_status::byte) {
            return;
        }
        step = feed_key_byte(decoder, byte);
        if (!step.byte_used) {
            decoder = key_decoder{};
            step = feed_key_byte(decoder, byte);
        }
    }
}

std::int32_t read_one_key(int fd) {
    key_decoder decoder;
    int timeout_ms = -1;
    for (;;) {
        unsigned char byte = 0;
        const read_status status = read_byte(fd, timeout_ms, byte);
        if (status == read_status::failed) {
            return -1;
        }
        const key_step step = status == read_status::quiet ? finish_key_on_idle(decoder)
                                                           : feed_key_byte(decoder, byte);
        switch (step.outcome) {
        case key_outcome::need_more:
            timeout_ms = step.complete_if_idle ? short_wait_ms : long_wait_ms;
            break;
        case key_outcome::not_a_key:
            timeout_ms = -1;
            break;
        case key_outcome::key:
            if (!step.byte_used) {
                drain_unit(fd, byte);
            }
            return step.result;
        }
    }
}

} // namespace

std::int32_t wait_for_key() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    std::int32_t result = -1;
    {
        const raw_terminal raw(fd);
        if (raw.active) {
            result = read_one_key(fd);
        }
    }
    close(fd);
    return result;
}

} // namespace floyd
