// The key wait on a POSIX terminal: the controlling terminal is put into raw mode for the wait
// and the bytes of exactly one key press are read from it.
//
// The terminal is the user's, so it is handed back whenever floyd lets go of it, as the raw-mode
// programs people trust do: on a normal return, on any signal that would end the process, and on
// a request to stop (it is taken again, in raw mode, on continuing).
#include "console.hpp"
#include "key_decoder.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace floyd {
namespace {

// A lone Esc and the first byte of an escape sequence look the same; a terminal writes what one
// key sends in one go, so a short pause tells them apart. Anywhere else in a unit the wait is
// long, so that a slow link cannot leave a tail for the shell to print.
constexpr int short_wait_ms = 50;
constexpr int long_wait_ms = 500;

// Signals whose default action ends the process, and with it would leave the terminal raw.
constexpr int named_deadly_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr std::size_t most_caught_signals = 128;

// What the signal handlers share with the wait. The wait changes it only while the handlers that
// write it are held off, and those handlers hold off each other.
struct terminal_state {
    int fd = -1;
    // The mode to put back is found_modes[found_index]: a new one is written into the other slot
    // and only then made current, so a deadly signal arriving at any moment reads a whole mode.
    termios found_modes[2]{};
    volatile std::sig_atomic_t found_index = 0;
    termios raw_mode{}; // the raw mode as the terminal reported it back once set
    volatile std::sig_atomic_t holding_raw = 0;
    // Bytes that were already queued when raw mode took effect, typed while the terminal was
    // still cooked and translated by it.
    volatile std::sig_atomic_t typed_ahead = 0;
    volatile std::sig_atomic_t cr_became_nl = 0;
    volatile std::sig_atomic_t nl_became_cr = 0;
};
terminal_state terminal;

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Raw input, output left as it is: the rows on the screen keep their line ends.
termios raw_version_of(const termios& found) {
    termios raw = found;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// TCSANOW both ways: switching must neither wait for output nor throw away keys already typed.
bool set_mode(const termios& mode) {
    while (tcsetattr(terminal.fd, TCSANOW, &mode) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Async-signal-safe. Never stops the process: from a background process group a mode change
// raises SIGTTOU, which is held off here. Only a terminal still in floyd's raw mode is changed,
// so a mode someone else set since (the shell's, say) is left alone.
void put_back_found_mode() {
    if (terminal.holding_raw == 0) {
        return;
    }
    const int saved_errno = errno;
    sigset_t hold_ttou;
    sigset_t previous;
    sigemptyset(&hold_ttou);
    sigaddset(&hold_ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &hold_ttou, &previous);
    termios now{};
    if (tcgetattr(terminal.fd, &now) != 0 || same_mode(now, terminal.raw_mode)) {
        set_mode(terminal.found_modes[terminal.found_index]);
    }
    terminal.holding_raw = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = saved_errno;
}

// Async-signal-safe. From a background process group this stops the process (SIGTTOU) until it
// is brought to the foreground, as a program switching the terminal's mode conventionally does.
bool switch_to_raw_mode() {
    const termios& found = terminal.found_modes[terminal.found_index];
    // Known before the switch, so that a deadly signal arriving just after it still recognises
    // the terminal as floyd's.
    terminal.raw_mode = raw_version_of(found);
    if (!set_mode(terminal.raw_mode)) {
        return false;
    }
    terminal.holding_raw = 1;
    termios reported{};
    if (tcgetattr(terminal.fd, &reported) == 0) {
        terminal.raw_mode = reported; // as the driver keeps it, which may drop unsupported bits
    }
    int queued = 0;
    if (ioctl(terminal.fd, FIONREAD, &queued) != 0) {
        queued = 0;
    }
    terminal.typed_ahead = queued;
    terminal.cr_became_nl = (found.c_iflag & ICRNL) != 0 && (found.c_iflag & IGNCR) == 0 ? 1 : 0;
    terminal.nl_became_cr = (found.c_iflag & INLCR) != 0 ? 1 : 0;
    return true;
}

// On continuing. After a stop request the found mode was put back, and the shell may have set
// another since: whatever the terminal holds now is what to put back later. After an uncatchable
// SIGSTOP the terminal may still hold floyd's raw mode, and then nothing changed.
void take_terminal_again() {
    const int saved_errno = errno;
    termios now{};
    if (tcgetattr(terminal.fd, &now) == 0 &&
        !(terminal.holding_raw != 0 && same_mode(now, terminal.raw_mode))) {
        const std::sig_atomic_t spare = terminal.found_index == 0 ? 1 : 0;
        terminal.found_modes[spare] = now;
        terminal.found_index = spare;
        switch_to_raw_mode();
    }
    errno = saved_errno;
}

extern "C" void put_back_then_die(int signal_number) {
    put_back_found_mode();
    // Installed with SA_RESETHAND, so the default action is back; the signal is held off while
    // this handler runs and takes effect as soon as it returns.
    raise(signal_number);
}

extern "C" void put_back_then_stop(int /*signal_number*/) {
    put_back_found_mode();
    const int saved_errno = errno;
    struct sigaction stop_now {};
    struct sigaction this_handler {};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    sigaction(SIGTSTP, &stop_now, &this_handler);
    sigset_t only_tstp;
    sigemptyset(&only_tstp);
    sigaddset(&only_tstp, SIGTSTP);
    raise(SIGTSTP); // held off in this handler: it becomes pending
    // cppcheck takes raise() for a call that never returns; a stop signal's raise() does.
    // cppcheck-suppress unreachableCode
    sigprocmask(SIG_UNBLOCK, &only_tstp, nullptr); // stops here, until continued
    sigprocmask(SIG_BLOCK, &only_tstp, nullptr);
    sigaction(SIGTSTP, &this_handler, nullptr);
    errno = saved_errno;
    // An orphaned process group is never stopped by SIGTSTP, and then no SIGCONT follows.
    take_terminal_again();
}

extern "C" void take_terminal_on_continue(int /*signal_number*/) {
    take_terminal_again();
}

struct caught_signal {
    int number;
    struct sigaction previous;
};

// Holds the terminal in raw mode for its lifetime and puts back the mode it found, whichever way
// the wait ends. Stop and continue requests are held off except while the wait sleeps in
// `wait_mask`, so the handlers that change the shared state never run in the middle of reading.
struct raw_terminal {
    bool active = false;
    sigset_t previous_mask{};
    sigset_t wait_mask{};
    caught_signal caught[most_caught_signals]{};
    std::size_t caught_count = 0;

    explicit raw_terminal(int fd) {
        terminal = terminal_state{};
        terminal.fd = fd;
        if (tcgetattr(fd, &terminal.found_modes[0]) != 0) {
            return;
        }
        sigset_t job_control;
        sigemptyset(&job_control);
        sigaddset(&job_control, SIGTSTP);
        sigaddset(&job_control, SIGCONT);
        sigprocmask(SIG_BLOCK, &job_control, &previous_mask);
        wait_mask = previous_mask;
        sigdelset(&wait_mask, SIGTSTP);
        sigdelset(&wait_mask, SIGCONT);

        catch_signals();
        if (!switch_to_raw_mode()) {
            release_signals();
            sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
            return;
        }
        active = true;
    }

    raw_terminal(const raw_terminal&) = delete;
    raw_terminal& operator=(const raw_terminal&) = delete;

    ~raw_terminal() {
        if (!active) {
            return;
        }
        // Held off until the terminal is back and the caller's handlers are in place again; then
        // a pending stop stops a process that no longer holds the terminal.
        sigset_t everything;
        sigfillset(&everything);
        sigprocmask(SIG_BLOCK, &everything, nullptr);
        put_back_found_mode();
        release_signals();
        sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    }

    void catch_signal(int number, void (*handler)(int), int flags, const sigset_t& mask) {
        if (caught_count == most_caught_signals) {
            return;
        }
        caught_signal& slot = caught[caught_count];
        if (sigaction(number, nullptr, &slot.previous) != 0) {
            return;
        }
        // A signal the caller chose to ignore (nohup, say) stays ignored.
        if (slot.previous.sa_handler == SIG_IGN && number != SIGCONT) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        action.sa_mask = mask;
        if (sigaction(number, &action, nullptr) == 0) {
            slot.number = number;
            ++caught_count;
        }
    }

    void catch_signals() {
        // A deadly signal interrupts the stop and continue handlers, so that it still ends a
        // process stopped inside one of them (SIGTTOU while switching from the background).
        sigset_t deadly_mask;
        sigfillset(&deadly_mask);
        for (const int number : named_deadly_signals) {
            catch_signal(number, put_back_then_die, SA_RESETHAND, deadly_mask);
        }
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
            catch_signal(number, put_back_then_die, SA_RESETHAND, deadly_mask);
        }
        sigset_t job_control_mask;
        sigemptyset(&job_control_mask);
        sigaddset(&job_control_mask, SIGTSTP);
        sigaddset(&job_control_mask, SIGCONT);
        catch_signal(SIGTSTP, put_back_then_stop, SA_RESTART, job_control_mask);
        catch_signal(SIGCONT, take_terminal_on_continue, SA_RESTART, job_control_mask);
    }

    void release_signals() {
        for (std::size_t i = 0; i < caught_count; ++i) {
            sigaction(caught[i].number, &caught[i].previous, nullptr);
        }
        caught_count = 0;
    }
};

enum class read_status { byte, quiet, failed };

// Reads one byte, waiting at most `timeout_ms` for it (forever when negative). The terminal is
// open non-blocking, so a byte another reader took first sends this back to waiting.
read_status read_byte(const sigset_t& wait_mask, int timeout_ms, unsigned char& byte) {
    for (;;) {
        const ssize_t got = read(terminal.fd, &byte, 1);
        if (got == 1) {
            if (terminal.typed_ahead > 0) {
                terminal.typed_ahead = terminal.typed_ahead - 1;
                byte = undo_input_translation(byte, terminal.cr_became_nl != 0,
                                              terminal.nl_became_cr != 0);
            }
            return read_status::byte;
        }
        if (got == 0) {
            return read_status::failed; // the terminal hung up
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return read_status::failed;
        }
        pollfd ready{terminal.fd, POLLIN, 0};
        timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        const int polled = ppoll(&ready, 1, timeout_ms < 0 ? nullptr : &timeout, &wait_mask);
        if (polled == 0) {
            return read_status::quiet;
        }
        if (polled < 0 && errno != EINTR) {
            return read_status::failed;
        }
    }
}

int wait_for(const key_step& step) {
    return step.short_wait ? short_wait_ms : long_wait_ms;
}

// A byte that did not belong to the key just read starts the next one, and it is already taken
// from the terminal: take the rest of that unit too, so no tail of it reaches the shell.
// The key itself is already known, so a failure here changes nothing.
void drain_unit(const sigset_t& wait_mask, unsigned char first) {
    key_decoder decoder;
    key_step step = feed_key_byte(decoder, first);
    while (step.outcome == key_outcome::need_more) {
        unsigned char byte = 0;
        if (read_byte(wait_mask, wait_for(step), byte) != read_status::byte) {
            return;
        }
        step = feed_key_byte(decoder, byte);
        if (!step.byte_used) {
            decoder = key_decoder{};
            step = feed_key_byte(decoder, byte);
        }
    }
}

std::int32_t read_one_key(const sigset_t& wait_mask) {
    key_decoder decoder;
    int timeout_ms = -1;
    for (;;) {
        unsigned char byte = 0;
        const read_status status = read_byte(wait_mask, timeout_ms, byte);
        if (status == read_status::failed) {
            return -1;
        }
        const key_step step = status == read_status::quiet ? finish_key_on_idle(decoder)
                                                           : feed_key_byte(decoder, byte);
        switch (step.outcome) {
        case key_outcome::need_more:
            timeout_ms = wait_for(step);
            break;
        case key_outcome::not_a_key:
            timeout_ms = -1;
            break;
        case key_outcome::key:
            if (!step.byte_used) {
                drain_unit(wait_mask, byte);
            }
            return step.result;
        }
    }
}

} // namespace

std::int32_t wait_for_key() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    std::int32_t result = -1;
    {
        const raw_terminal raw(fd);
        if (raw.active) {
            result = read_one_key(raw.wait_mask);
        }
    }
    close(fd);
    return result;
}

} // namespace floyd
