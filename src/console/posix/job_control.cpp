// Job control for the held terminal: from the background the terminal is not touched at all
// until floyd is brought to the foreground, as a background read waits; a stop request gives the
// terminal back before floyd stops, and on continuing floyd takes it again, in raw mode.
#include "console/posix/job_control.hpp"
#include "console/posix/signals.hpp"

#include <cerrno>
#include <cstdint>
#include <sys/ioctl.h>
#include <unistd.h>

namespace floyd {
namespace {

// Whether a read of the terminal would be a background read: the kernel's own check, which a
// read of nothing makes too. With SIGTTIN held off, as it is wherever floyd looks, such a read
// fails (EIO) instead of stopping the job; from the foreground it gives nothing.
bool reads_are_background_reads() {
    unsigned char nothing = 0;
    return read(terminal.fd, &nothing, 0) < 0 && errno == EIO;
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
    const sigset_t only_this = signal_set_of(stop_signal);
    sigset_t held_before;
    sigprocmask(SIG_BLOCK, &only_this, &held_before);
    // Held off for floyd: it becomes pending, and acts once let in below.
    if (scope == stop_scope::process_group) {
        kill(0, stop_signal);
    } else {
        raise(stop_signal);
    }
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
        const sigset_t continue_signal = signal_set_of(SIGCONT);
        int got = 0;
        continued = sigwait(&continue_signal, &got) == 0;
    }
    errno = saved_errno;
    return continued;
}

} // namespace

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

stop_permission caller_stop_permission(const sigset_t& caller_mask) {
    signal_action current{};
    const bool ignored =
        sigaction(SIGTTIN, nullptr, &current) != 0 || current.sa_handler == SIG_IGN;
    return stop_permission_of(ignored, sigismember(&caller_mask, SIGTTIN) != 0);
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

// Until floyd's process group is the terminal's foreground group; false when it will not become
// it (a background read would fail the same way).
bool wait_until_foreground() {
    const stop_permission stopping = terminal.can_be_stopped != 0
                                         ? stop_permission::can_be_stopped
                                         : stop_permission::cannot_be_stopped;
    for (;;) {
        switch (next_foreground_action(place_of_floyd(), stopping)) {
        case foreground_action::take_terminal:
            return true;
        case foreground_action::give_up:
            return false;
        case foreground_action::stop_until_continued:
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
        const continue_action action = next_continue_action(mode, hold, place_of_floyd());
        if (action == continue_action::take_again) {
            const std::sig_atomic_t spare = terminal.found_index == 0 ? 1 : 0;
            terminal.found_modes[spare] = now;
            terminal.found_index = spare;
            if (!switch_to_raw_mode()) {
                terminal.lost = 1;
            }
            break;
        }
        if (action == continue_action::leave) {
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
        const sigset_t only_this = signal_set_of(number);
        // Stops here while the request stands; an orphaned process group is not stopped, and
        // then no SIGCONT follows: the terminal is taken again at once.
        sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
        sigprocmask(SIG_BLOCK, &only_this, nullptr);
        take_terminal_again();
        obeyed = true;
    }
    return obeyed;
}

} // namespace floyd
