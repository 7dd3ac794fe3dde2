// The terminal's modes during the POSIX key wait: raw for the wait, the found one put back
// whenever floyd lets go of the terminal, and taken again on continuing.
#include "keys/terminal_rules.hpp"
#include "terminal_posix.hpp"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace floyd {

terminal_state terminal;

namespace {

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

// A SIGCONT already pending says nothing about the stop to come.
void discard_pending_continue() {
    signal_action ignore{};
    signal_action previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCONT, &ignore, &previous);
    sigaction(SIGCONT, &previous, nullptr);
}

} // namespace

bool in_foreground() {
    const pid_t group = tcgetpgrp(terminal.fd);
    return holds_foreground(group < 0 ? -1L : static_cast<long>(group),
                            static_cast<long>(getpgrp()));
}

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
    const bool readable = tcgetattr(terminal.fd, &now) == 0;
    if (should_put_back(readable, readable && same_mode(now, terminal.raw_mode))) {
        set_mode(terminal.found_modes[terminal.found_index]);
    }
    terminal.holding_raw = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = saved_errno;
}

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

void take_terminal_again() {
    const int saved_errno = errno;
    for (;;) {
        termios now{};
        const bool readable = tcgetattr(terminal.fd, &now) == 0;
        const continue_step step =
            next_continue_step(readable, readable && same_mode(now, terminal.raw_mode),
                               terminal.holding_raw != 0, in_foreground());
        if (step == continue_step::take_again) {
            const std::sig_atomic_t spare = terminal.found_index == 0 ? 1 : 0;
            terminal.found_modes[spare] = now;
            terminal.found_index = spare;
            switch_to_raw_mode();
            break;
        }
        if (step == continue_step::leave) {
            break;
        }
        put_back_found_mode();
        if (terminal.can_be_stopped == 0 || !stopped_until_continued(SIGTTIN)) {
            break;
        }
    }
    errno = saved_errno;
}

bool stopped_until_continued(int stop_signal) {
    const int saved_errno = errno;
    discard_pending_continue();
    signal_action stop_now{};
    signal_action previous_action{};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    sigaction(stop_signal, &stop_now, &previous_action);
    sigset_t only_this;
    sigset_t previous_mask;
    sigemptyset(&only_this);
    sigaddset(&only_this, stop_signal);
    sigprocmask(SIG_BLOCK, &only_this, &previous_mask);
    raise(stop_signal); // held off: it becomes pending
    // cppcheck takes raise() for a call that never returns; a stop signal's raise() does.
    // cppcheck-suppress unreachableCode
    sigprocmask(SIG_UNBLOCK, &only_this, nullptr); // stops here, until continued
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    sigaction(stop_signal, &previous_action, nullptr);
    sigset_t pending;
    sigpending(&pending);
    errno = saved_errno;
    return sigismember(&pending, SIGCONT) == 1;
}

} // namespace floyd
