// The user's terminal during the POSIX key wait: its modes, the signals that make floyd let go of
// it, and job control. The terminal is the user's, so it is handed back whenever floyd lets go
// of it, as the raw-mode programs people trust do: on any signal that would end the process, and
// on a request to stop; on continuing floyd takes it again, in raw mode. From the background the
// terminal is not touched at all until floyd is brought to the foreground, as a background read
// waits.
//
// Everything the signal handlers run is async-signal-safe. Stop requests have no handler: they
// stay pending until the wait obeys them (obey_stop_requests). The state the SIGCONT handler
// shares with the wait is changed by the wait only while SIGCONT is held off. A deadly signal
// interrupts that handler on purpose, so that it still ends a process stopped inside it: it reads
// `holding_raw` and the current found mode. The found mode is written into the spare slot and only
// then made current, so that one is read whole; whether the terminal holds floyd's raw mode is told
// from the flags and control characters floyd sets, which are constants, so there is no copy of it
// to be read half-written.
#include "console/posix/terminal.hpp"

#include "console/posix/descriptor_wait.hpp"
#include "console/posix/read_ahead.hpp"
#include "console/posix/terminal_rules.hpp"
#include "console/terminal_keys/key_decoder.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace floyd {
namespace {

// Signals whose default action ends the process, and with it would leave the terminal raw; the
// real-time signals are caught as well. Some exist only on some systems; NetBSD's SIGPWR is
// ignored by default, so it is left alone there. SIGXFSZ is not here: the standard streams
// ignore it, so that a file-size limit is a failed write.
constexpr int named_deadly_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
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

// Stop requests: each gives the terminal back first, and on continuing floyd takes it again.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The C type by a name of its own: `struct sigaction name{}` is formatted apart by different
// versions of clang-format.
using signal_action = struct sigaction;

struct caught_signal {
    int number;
    signal_action previous;
};

struct terminal_state {
    int fd = -1;
    // The mode to put back is found_modes[found_index]: a new one is written into the other slot
    // and only then made current, so a deadly signal arriving at any moment reads a whole mode.
    termios found_modes[2]{};
    volatile std::sig_atomic_t found_index = 0;
    volatile std::sig_atomic_t holding_raw = 0;
    // Bytes that were already queued when raw mode took effect, typed while the terminal was
    // still cooked and translated by it.
    volatile std::sig_atomic_t typed_ahead = 0;
    volatile std::sig_atomic_t cr_became_nl = 0;
    volatile std::sig_atomic_t nl_became_cr = 0;
    // SIGTTIN can stop floyd: the caller neither ignored nor blocked it.
    volatile std::sig_atomic_t can_be_stopped = 0;
    // The terminal read is a pseudo-terminal's master end.
    volatile std::sig_atomic_t pty_master = 0;
    // Raw mode could not be taken again on continuing: the wait cannot go on reading a cooked,
    // echoing terminal, and ends.
    volatile std::sig_atomic_t lost = 0;
};
terminal_state terminal;

// The caller's mask, and the one the wait sleeps in: SIGCONT is held off except while the wait
// sleeps, so its handler, which changes the shared state, never runs in the middle of reading;
// the stop requests are held off throughout.
sigset_t previous_mask;
sigset_t wait_mask;
caught_signal caught[128];
std::size_t caught_count = 0;
int empty_reads_in_a_row = 0;

// Sets `number`'s handler (or SIG_DFL, SIG_IGN) with nothing else held off while it runs, and
// keeps what was there in `previous` when given.
void set_signal_handler(int number, void (*handler)(int), signal_action* previous = nullptr) {
    signal_action action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, previous);
}

sigset_t job_control_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : stop_signals) {
        sigaddset(&signals, number);
    }
    sigaddset(&signals, SIGCONT);
    return signals;
}

// What floyd's raw mode changes, and nothing else: no line editing, echo, signals or flow
// control, every byte as typed (not stripped to seven bits, no marks for parity errors, no break
// turned into a NUL or a signal), and reads that wait for one byte.
constexpr tcflag_t raw_local_flags_off = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t raw_input_flags_off =
    IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IGNBRK | BRKINT;
constexpr cc_t raw_min = 1;
constexpr cc_t raw_time = 0;

// Whether `mode` is floyd's raw mode: what floyd sets, whatever the rest. A driver may change or
// drop bits floyd leaves alone, and the mode is still floyd's; another program's raw mode that
// keeps any of those off (a program that keeps signals, or reads with a timeout) is its own.
bool is_floyds_raw_mode(const termios& mode) {
    return (mode.c_lflag & raw_local_flags_off) == 0 && (mode.c_iflag & raw_input_flags_off) == 0 &&
           mode.c_cc[VMIN] == raw_min && mode.c_cc[VTIME] == raw_time;
}

// Raw input whatever the user left set: no line editing, echo, signals or flow control, every
// byte as typed (not stripped to seven bits, no marks for parity errors, no break turned into a
// NUL or a signal). Output is left as it is, so the rows on the screen keep their line ends, and
// so are the control flags: the line's framing is the line's, not floyd's.
//
// A read waits for one byte (MIN 1, TIME 0), as the raw mode every raw-mode program sets does:
// should floyd be killed before it can put the found mode back, the next reader (a shell without
// a line editor, dash) blocks for a key instead of taking an empty read for the end of input and
// ending the user's session. The wait keeps its own time, sleeping in pselect and reading only
// what is already there.
termios raw_terminal_mode_of(const termios& found) {
    termios raw = found;
    raw.c_lflag &= ~raw_local_flags_off;
    raw.c_iflag &= ~raw_input_flags_off;
    raw.c_cc[VMIN] = raw_min;
    raw.c_cc[VTIME] = raw_time;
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

mode_found mode_now(termios& now) {
    if (tcgetattr(terminal.fd, &now) != 0) {
        return mode_found::unreadable;
    }
    return is_floyds_raw_mode(now) ? mode_found::floyds_raw : mode_found::another;
}

// Whether a read of the terminal would be a background read: the kernel's own check, which a
// read of nothing makes too. With SIGTTIN held off, as it is wherever floyd looks, such a read
// fails (EIO) instead of stopping the job; from the foreground it gives nothing.
bool reads_are_background_reads() {
    unsigned char nothing = 0;
    return read(terminal.fd, &nothing, 0) < 0 && errno == EIO;
}

// A terminal with no job control for floyd (not its controlling terminal) reports no group:
// then nobody else can be in its foreground. A pseudo-terminal's master end reports its other
// end's group anyway, and can never have floyd in its foreground: floyd reads it only when it
// has no controlling terminal, standard input being that master end. Inside a PID
// namespace a process group whose leader is outside it is 0, whichever it is (a container's
// floyd and the shell's group both): the numbers then say nothing, and the kernel's check of a
// read decides.
group_place place_of_floyd() {
    const int saved_errno = errno;
    const pid_t group = tcgetpgrp(terminal.fd);
    group_place place = group_place::foreground;
    if (group >= 0 && terminal.pty_master != 0) {
        place = group_place::another_session;
    } else if (group >= 0) {
        const pid_t own = getpgrp();
        const bool hidden = group == 0 || own == 0;
        const bool background = hidden ? reads_are_background_reads() : group != own;
        place = background ? group_place::background : group_place::foreground;
    }
    errno = saved_errno;
    return place;
}

// Never stops the process: from a background process group a mode change raises SIGTTOU, which
// is held off here. Only floyd's own raw mode is replaced by the mode found, or a mode that
// cannot be read; a mode someone else set since, the shell's say, is left alone.
void put_back_found_terminal_mode() {
    if (terminal.holding_raw == 0) {
        return;
    }
    const int saved_errno = errno;
    sigset_t hold_ttou;
    sigset_t held_before;
    sigemptyset(&hold_ttou);
    sigaddset(&hold_ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &hold_ttou, &held_before);
    termios now{};
    if (mode_now(now) != mode_found::another) {
        set_mode(terminal.found_modes[terminal.found_index]);
    }
    terminal.holding_raw = 0;
    sigprocmask(SIG_SETMASK, &held_before, nullptr);
    errno = saved_errno;
}

bool switch_to_raw_mode() {
    const termios& found = terminal.found_modes[terminal.found_index];
    const termios raw = raw_terminal_mode_of(found);
    // Held before the switch, not after it: a deadly signal taken the moment the switch is made
    // (as the call returns) must still put the found mode back. Before the switch the terminal
    // does not hold floyd's raw mode, and the handler then changes nothing.
    terminal.holding_raw = 1;
    if (!set_mode(raw)) {
        terminal.holding_raw = 0;
        return false;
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

// A SIGCONT already pending says nothing about the stop to come.
void discard_pending_continue() {
    signal_action previous{};
    set_signal_handler(SIGCONT, SIG_IGN, &previous);
    sigaction(SIGCONT, &previous, nullptr);
}

// Whom a stop stops: floyd alone, as a stop signal sent to it alone would, or its whole process
// group, as the kernel stops a job for a background read, so that a shell sees its job stopped
// however many processes it has (`sh -c 'floyd; ...'`) and continues it on `fg`.
enum class stop_scope : std::uint8_t { this_process, process_group };

// Stops the process by `stop_signal`'s default action until it is continued. False when it was
// not stopped: the kernel does not stop an orphaned process group. SIGCONT must be held off.
bool stopped_until_continued(int stop_signal, stop_scope scope) {
    const int saved_errno = errno;
    discard_pending_continue();
    signal_action previous_action{};
    set_signal_handler(stop_signal, SIG_DFL, &previous_action);
    sigset_t only_this;
    sigset_t held_before;
    sigemptyset(&only_this);
    sigaddset(&only_this, stop_signal);
    sigprocmask(SIG_BLOCK, &only_this, &held_before);
    // Held off for floyd: it becomes pending, and acts once let in below.
    if (scope == stop_scope::process_group) {
        kill(0, stop_signal);
    } else {
        raise(stop_signal);
    }
    // cppcheck takes raise() for a call that never returns; a stop signal's raise() does.
    // cppcheck-suppress unreachableCode
    sigprocmask(SIG_UNBLOCK, &only_this, nullptr); // stops here, until continued
    sigprocmask(SIG_SETMASK, &held_before, nullptr);
    sigaction(stop_signal, &previous_action, nullptr);
    sigset_t pending;
    sigpending(&pending);
    bool continued = sigismember(&pending, SIGCONT) == 1;
    // The first process of a PID namespace (a container's floyd) is never stopped by a signal
    // with the default action: the rest of its group is, as a background read would stop it, so
    // the shell sees the job stopped; floyd waits for the SIGCONT that `fg` sends it too.
    if (!continued && scope == stop_scope::process_group && getpid() == 1) {
        sigset_t continue_signal;
        sigemptyset(&continue_signal);
        sigaddset(&continue_signal, SIGCONT);
        int got = 0;
        continued = sigwait(&continue_signal, &got) == 0;
    }
    errno = saved_errno;
    return continued;
}

// Linux's pseudo-terminal masters answer for their number; nothing else does. (Elsewhere a master
// reports no group, and is read as a terminal without job control.)
bool is_pty_master(int fd) {
#ifdef TIOCGPTN
    unsigned int number = 0;
    return ioctl(fd, TIOCGPTN, &number) == 0;
#else
    static_cast<void>(fd);
    return false;
#endif
}

stop_permission stopping_permitted() {
    return terminal.can_be_stopped != 0 ? stop_permission::can_be_stopped
                                        : stop_permission::cannot_be_stopped;
}

// Until floyd's process group is the terminal's foreground group; false when it will not become
// it (a background read would fail the same way).
bool wait_until_foreground() {
    for (;;) {
        switch (next_foreground_step(place_of_floyd(), stopping_permitted())) {
        case foreground_step::take_terminal:
            return true;
        case foreground_step::give_up:
            return false;
        case foreground_step::stop_until_continued:
            if (!stopped_until_continued(SIGTTIN, stop_scope::process_group)) {
                return false;
            }
            break;
        }
    }
}

// On continuing: takes the terminal again, or, continued in the background, gives it back and
// waits to be brought to the foreground.
void take_terminal_again() {
    const int saved_errno = errno;
    for (;;) {
        termios now{};
        const mode_found mode = mode_now(now);
        const raw_hold hold = terminal.holding_raw != 0 ? raw_hold::holding : raw_hold::let_go;
        const continue_step step = next_continue_step(mode, hold, place_of_floyd());
        if (step == continue_step::take_again) {
            const std::sig_atomic_t spare = terminal.found_index == 0 ? 1 : 0;
            terminal.found_modes[spare] = now;
            terminal.found_index = spare;
            if (!switch_to_raw_mode()) {
                terminal.lost = 1;
            }
            break;
        }
        if (step == continue_step::leave) {
            break;
        }
        put_back_found_terminal_mode();
        if (terminal.can_be_stopped == 0 ||
            !stopped_until_continued(SIGTTIN, stop_scope::process_group)) {
            break;
        }
    }
    errno = saved_errno;
}

extern "C" void put_back_then_die(int signal_number) {
    put_back_found_terminal_mode();
    // SA_RESETHAND alone is not enough: some systems (macOS, NetBSD) never reset SIGILL and
    // SIGTRAP, and raising them again would only come back here. Let in, the signal raised again
    // takes its default action at once.
    set_signal_handler(signal_number, SIG_DFL);
    sigset_t only_this;
    sigemptyset(&only_this);
    sigaddset(&only_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    // kill, not raise: the kernel delivers a real-time signal from kill even with no room left
    // in the process's signal queue (ulimit -i), where raise's is refused.
    kill(getpid(), signal_number);
    // Still here: floyd is the first process of a PID namespace (a container's), whose own
    // signals with the default action the kernel drops. It ends as that signal would have ended
    // it, with the status a shell gives for it, the mode already put back.
    _exit(128 + signal_number);
}

extern "C" void take_terminal_on_continue(int /*signal_number*/) {
    take_terminal_again();
}

void catch_signal(int number, void (*handler)(int), int flags, const sigset_t& mask) {
    if (caught_count == sizeof caught / sizeof caught[0]) {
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
    signal_action action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    action.sa_mask = mask;
    if (sigaction(number, &action, nullptr) == 0) {
        slot.number = number;
        ++caught_count;
    }
}

void catch_signals() {
    // A deadly signal interrupts the stop and continue handlers, so that it still ends a process
    // stopped inside one of them.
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
    const sigset_t job_control_mask = job_control_signals();
    catch_signal(SIGCONT, take_terminal_on_continue, SA_RESTART, job_control_mask);
}

void release_signals() {
    for (std::size_t i = 0; i < caught_count; ++i) {
        sigaction(caught[i].number, &caught[i].previous, nullptr);
    }
    caught_count = 0;
}

bool stop_for_input_possible(const sigset_t& caller_mask) {
    signal_action current{};
    return sigaction(SIGTTIN, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
           sigismember(&caller_mask, SIGTTIN) == 0;
}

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

} // namespace

bool take_terminal(int fd) {
    terminal = terminal_state{};
    terminal.fd = fd;
    caught_count = 0;
    empty_reads_in_a_row = 0;
    const sigset_t job_control = job_control_signals();
    sigprocmask(SIG_BLOCK, &job_control, &previous_mask);
    // Stop requests stay held off even while the wait sleeps (obey_stop_requests).
    wait_mask = previous_mask;
    for (const int number : stop_signals) {
        sigaddset(&wait_mask, number);
    }
    sigdelset(&wait_mask, SIGCONT);
    terminal.can_be_stopped = stop_for_input_possible(previous_mask) ? 1 : 0;
    terminal.pty_master = static_cast<std::sig_atomic_t>(is_pty_master(fd));

    if (!wait_until_foreground() || tcgetattr(fd, &terminal.found_modes[0]) != 0) {
        sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
        return false;
    }
    catch_signals();
    if (!switch_to_raw_mode()) {
        release_signals();
        sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
        return false;
    }
    return true;
}

void give_terminal_back() {
    // Held off until the terminal is back and the caller's handlers are in place again; then a
    // pending stop stops a process that no longer holds the terminal.
    sigset_t everything;
    sigfillset(&everything);
    sigprocmask(SIG_BLOCK, &everything, nullptr);
    put_back_found_terminal_mode();
    release_signals();
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

namespace {

// Whether a byte is queued, so that a read cannot wait: a byte another reader took first, or none
// at all, would otherwise block the read for good (MIN 1, and an inherited terminal may be a
// blocking file). Where the terminal cannot tell (it hung up), a read says what there is.
bool byte_queued() {
    int queued = 0;
    return ioctl(terminal.fd, FIONREAD, &queued) != 0 || queued > 0;
}

// A read from the background fails (EIO) while floyd holds off SIGTTIN, as it does between its
// sleeps: the shell took the terminal back during the wait (ksh93 does, once the rest of a
// pipeline has ended). Where a background read would stop the job, floyd stops as it would,
// giving the terminal back, and takes it again once brought to the foreground; false where that
// read would fail too.
bool stopped_for_background_read() {
    if (errno != EIO || place_of_floyd() != group_place::background ||
        terminal.can_be_stopped == 0) {
        return false;
    }
    put_back_found_terminal_mode();
    if (!stopped_until_continued(SIGTTIN, stop_scope::process_group)) {
        return false;
    }
    take_terminal_again();
    return terminal.lost == 0;
}

// A stop request (SIGTSTP, or a SIGTTIN or SIGTTOU sent from elsewhere) is held off and left
// pending while floyd holds the terminal, and obeyed here, between sleeps: the found mode goes
// back, then the request is let in and stops the process by its default action; on continuing
// floyd takes the terminal again. The request is never taken and raised anew: raising a stop
// throws away a SIGCONT that is pending, so a continue sent right after the request would be
// lost in between and floyd left stopped. Left pending, a SIGCONT that comes before the request
// acts cancels it, as the kernel's own rule is. True when there was one.
bool obey_stop_requests() {
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    bool obeyed = false;
    for (const int number : stop_signals) {
        if (sigismember(&pending, number) != 1) {
            continue;
        }
        put_back_found_terminal_mode();
        sigset_t only_this;
        sigemptyset(&only_this);
        sigaddset(&only_this, number);
        // Stops here while the request stands; an orphaned process group is not stopped, and
        // then no SIGCONT follows: the terminal is taken again at once.
        sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
        sigprocmask(SIG_BLOCK, &only_this, nullptr);
        take_terminal_again();
        obeyed = true;
    }
    return obeyed;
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
        empty_reads_in_a_row = 0;
        byte = as_typed(byte);
        return read_attempt::byte;
    }
    if (got < 0 && (errno == EINTR || stopped_for_background_read())) {
        return read_attempt::again;
    }
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return read_attempt::failed; // EIO: the terminal is gone
    }
    return empty_reads_mean_hang_up(++empty_reads_in_a_row) ? read_attempt::failed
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
