// The holder of the user's terminal during the POSIX key wait: raw for the wait, and handed back
// whenever floyd lets go of it, as the raw-mode programs people trust do: on any signal that
// would end the process (signals.cpp), and on a request to stop (job_control.cpp).
#include "console/posix/terminal.hpp"

#include "console/posix/job_control.hpp"
#include "console/posix/raw_mode.hpp"
#include "console/posix/signals.hpp"
#include "console/posix/terminal_state.hpp"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace floyd {

terminal_state terminal;
sigset_t previous_mask;
sigset_t wait_mask;

namespace {

// TCSANOW both ways: switching must neither wait for output nor throw away keys already typed.
bool set_mode(const termios& mode) {
    while (tcsetattr(terminal.fd, TCSANOW, &mode) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

mode_found mode_now(termios& now) {
    if (tcgetattr(terminal.fd, &now) != 0) {
        return mode_found::unreadable;
    }
    return is_floyds_raw_mode(now) ? mode_found::floyds_raw : mode_found::another;
}

// Never stops the process: from a background process group a mode change raises SIGTTOU. Every
// caller holds it off already; holding it here too keeps that true for any later caller. Only
// floyd's own raw mode is replaced by the mode found, or a mode that cannot be read; a mode
// someone else set since, the shell's say, is left alone.
void put_back_found_terminal_mode() {
    if (terminal.holding_raw == 0) {
        return;
    }
    const int saved_errno = errno;
    const sigset_t hold_ttou = signal_set_of(SIGTTOU);
    sigset_t held_before;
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
    const input_translation translation = input_translation_of(found);
    terminal.cr_became_nl = translation.cr_became_nl ? 1 : 0;
    terminal.nl_became_cr = translation.nl_became_cr ? 1 : 0;
    return true;
}

bool take_terminal(int fd) {
    terminal = terminal_state{};
    terminal.fd = fd;
    const sigset_t job_control = job_control_signals();
    sigprocmask(SIG_BLOCK, &job_control, &previous_mask);
    // Stop requests stay held off even while the wait sleeps (obey_stop_requests).
    wait_mask = previous_mask;
    for (const int number : stop_signals) {
        sigaddset(&wait_mask, number);
    }
    sigdelset(&wait_mask, SIGCONT);
    terminal.can_be_stopped =
        caller_stop_permission(previous_mask) == stop_permission::can_be_stopped ? 1 : 0;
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

} // namespace floyd
