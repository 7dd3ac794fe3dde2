// Job control during the POSIX key wait: a request to stop gives the terminal back first, and on
// continuing floyd takes it again, in raw mode. From the background the terminal is not touched
// at all until floyd is brought to the foreground, as a background read waits.
#include "deadly_signals_posix.hpp"
#include "keys/posix_wait/terminal_rules.hpp"
#include "terminal_posix.hpp"

#include <cerrno>
#include <unistd.h>

namespace floyd {
namespace {

// A SIGCONT already pending says nothing about the stop to come.
void discard_pending_continue() {
    signal_action previous{};
    set_signal_handler(SIGCONT, SIG_IGN, &previous);
    sigaction(SIGCONT, &previous, nullptr);
}

} // namespace

sigset_t job_control_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : stop_signals) {
        sigaddset(&signals, number);
    }
    sigaddset(&signals, SIGCONT);
    return signals;
}

bool stop_for_input_possible(const sigset_t& caller_mask) {
    signal_action current{};
    return sigaction(SIGTTIN, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
           sigismember(&caller_mask, SIGTTIN) == 0;
}

bool wait_until_foreground() {
    for (;;) {
        switch (next_foreground_step(in_foreground(), terminal.can_be_stopped != 0)) {
        case foreground_step::take_terminal:
            return true;
        case foreground_step::give_up:
            return false;
        case foreground_step::stop_until_continued:
            if (!stopped_until_continued(SIGTTIN)) {
                return false;
            }
            break;
        }
    }
}

void take_terminal_again() {
    const int saved_errno = errno;
    for (;;) {
        termios now{};
        const bool readable = tcgetattr(terminal.fd, &now) == 0;
        const continue_step step =
            next_continue_step(readable, readable && terminal_holds_floyds_raw_mode(now),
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
        put_back_found_terminal_mode();
        if (terminal.can_be_stopped == 0 || !stopped_until_continued(SIGTTIN)) {
            break;
        }
    }
    errno = saved_errno;
}

bool stopped_until_continued(int stop_signal) {
    const int saved_errno = errno;
    discard_pending_continue();
    signal_action previous_action{};
    set_signal_handler(stop_signal, SIG_DFL, &previous_action);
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

extern "C" void put_back_then_stop(int signal_number) {
    put_back_found_terminal_mode();
    // An orphaned process group is not stopped, and then no SIGCONT follows: the terminal is
    // taken again at once.
    stopped_until_continued(signal_number);
    take_terminal_again();
}

extern "C" void take_terminal_on_continue(int /*signal_number*/) {
    take_terminal_again();
}

} // namespace floyd
