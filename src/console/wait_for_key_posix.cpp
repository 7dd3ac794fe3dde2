// The key wait on a POSIX terminal: the user's terminal is put into raw mode for the wait and the
// bytes of exactly one key press are read from it. That terminal is the controlling terminal, or,
// for a process started without one (su -c, setsid) while its standard streams are still on the
// user's terminal, the first of standard input, error and output that is a terminal and readable.
//
// The terminal is the user's, so it is handed back whenever floyd lets go of it, as the raw-mode
// programs people trust do: on a normal return, on any signal that would end the process, and on
// a request to stop (it is taken again, in raw mode, on continuing).
#include "wait_for_key.hpp"

#include "keys/key_decoder.hpp"
#include "keys/key_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace floyd {
namespace {

// A lone Esc and the first byte of an escape sequence look the same; a terminal writes what one
// key sends in one go, so a short pause tells them apart. Anywhere else in a unit the wait is
// long, so that a slow link cannot leave a tail for the shell to print.
constexpr int short_wait_ms = 50;
constexpr int long_wait_ms = 500;

// Signals whose default action ends the process, and with it would leave the terminal raw. Some
// exist only on some systems; NetBSD's SIGPWR is ignored by default, so it is left alone there.
constexpr int named_deadly_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGPWR) && !defined(__NetBSD__)
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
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
    // Times in a row that the terminal was reported readable yet gave nothing: another reader was
    // quicker, or, when it goes on, the terminal has hung up.
    int empty_reads = 0;
};
terminal_state terminal;

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Raw input, output left as it is: the rows on the screen keep their line ends. A read returns at
// once with what is there, so a byte another reader took first cannot block the wait, without
// making the file non-blocking: a terminal inherited from the shell shares its file flags with
// the shell, and must keep them as they are.
termios raw_version_of(const termios& found) {
    termios raw = found;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 0;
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
    // SA_RESETHAND alone is not enough: some systems (macOS, NetBSD) never reset SIGILL and
    // SIGTRAP, and raising them again would only come back here. The signal is held off while
    // this handler runs and takes its default action as soon as it returns.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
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
#if defined(SIGRTMIN) && defined(SIGRTMAX)
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
            catch_signal(number, put_back_then_die, SA_RESETHAND, deadly_mask);
        }
#endif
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

// Sleeps until the terminal has a byte, at most `timeout_ms` (forever when negative), letting in
// stop and continue requests only while it sleeps, in `wait_mask`. pselect, not poll: macOS's poll
// does not work on devices.
byte_wait sleep_until_readable(const sigset_t& wait_mask, int timeout_ms) {
    if (terminal.fd >= FD_SETSIZE) {
        return byte_wait::failed; // beyond what a descriptor set can hold
    }
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(terminal.fd, &readable);
        timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        const int ready = pselect(terminal.fd + 1, &readable, nullptr, nullptr,
                                  timeout_ms < 0 ? nullptr : &timeout, &wait_mask);
        if (ready > 0) {
            return byte_wait::byte;
        }
        if (ready == 0) {
            return byte_wait::quiet;
        }
        if (errno != EINTR) {
            return byte_wait::failed;
        }
    }
}

// Reads one byte, waiting at most `timeout_ms` for it (forever when negative).
byte_wait read_terminal_byte(void* context, int timeout_ms, unsigned char& byte) {
    // Readable without a byte this many times in a row: the terminal has hung up.
    constexpr int most_empty_reads = 100;
    const sigset_t& wait_mask = *static_cast<const sigset_t*>(context);
    for (;;) {
        const ssize_t got = read(terminal.fd, &byte, 1);
        if (got == 1) {
            terminal.empty_reads = 0;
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
        if (++terminal.empty_reads > most_empty_reads) {
            return byte_wait::failed;
        }
        const byte_wait slept = sleep_until_readable(wait_mask, timeout_ms);
        if (slept != byte_wait::byte) {
            return slept;
        }
    }
}

// The user's terminal and whether floyd opened it itself (and so closes it).
struct key_terminal {
    int fd;
    bool opened;
};

bool is_readable_terminal(int fd) {
    if (isatty(fd) == 0) {
        return false;
    }
    const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
    return access == O_RDONLY || access == O_RDWR;
}

key_terminal find_key_terminal() {
    const int opened = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (opened >= 0) {
        return {opened, true};
    }
    // No controlling terminal. The device file of the one the streams are on may not be open to
    // this user (after su to another user it belongs to the first), so read it through the
    // descriptor inherited.
    constexpr int streams_in_order[] = {STDIN_FILENO, STDERR_FILENO, STDOUT_FILENO};
    const int* found = std::find_if(std::begin(streams_in_order), std::end(streams_in_order),
                                    is_readable_terminal);
    return {found == std::end(streams_in_order) ? -1 : *found, false};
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
            sigset_t wait_mask = raw.wait_mask;
            result = read_one_key({read_terminal_byte, &wait_mask}, {short_wait_ms, long_wait_ms});
        }
    }
    if (keys.opened) {
        close(keys.fd);
    }
    return result;
}

} // namespace floyd
