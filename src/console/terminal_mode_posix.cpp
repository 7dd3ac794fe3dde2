// The terminal's modes during the POSIX key wait: raw for the wait, and the found one put back
// whenever floyd lets go of the terminal.
#include "keys/posix_wait/terminal_rules.hpp"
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

// Raw input whatever the user left set: no line editing, echo, signals or flow control, every
// byte as typed (not stripped to seven bits, no marks for parity errors, no break turned into a
// NUL or a signal). Output is left as it is, so the rows on the screen keep their line ends, and
// so are the control flags: the line's framing is the line's, not floyd's.
//
// A read returns at once with what is there, so a byte another reader took first cannot block the
// wait, without making the file non-blocking: a terminal inherited from the shell shares its file
// flags with the shell, and must keep them as they are.
termios raw_terminal_mode_of(const termios& found) {
    termios raw = found;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IGNBRK | BRKINT);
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

} // namespace

bool in_foreground() {
    const pid_t group = tcgetpgrp(terminal.fd);
    return holds_foreground(group < 0 ? -1L : static_cast<long>(group),
                            static_cast<long>(getpgrp()));
}

bool terminal_holds_floyds_raw_mode(const termios& now) {
    return same_mode(now, terminal.raw_mode);
}

void put_back_found_terminal_mode() {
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
    if (should_put_back(readable, readable && terminal_holds_floyds_raw_mode(now))) {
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
    terminal.raw_mode = raw_terminal_mode_of(found);
    // Held before the switch, not after it: a deadly signal taken the moment the switch is made
    // (as the call returns) must still put the found mode back. Before the switch the terminal
    // does not hold floyd's raw mode, and the handler then changes nothing.
    terminal.holding_raw = 1;
    if (!set_mode(terminal.raw_mode)) {
        terminal.holding_raw = 0;
        return false;
    }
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

} // namespace floyd
