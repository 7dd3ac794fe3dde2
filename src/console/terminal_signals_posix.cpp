// The signal side of the POSIX key wait. The terminal is the user's, so it is handed back whenever
// floyd lets go of it, as the raw-mode programs people trust do: on any signal that would end the
// process, and on a request to stop (job_control_posix.cpp takes it again on continuing).
#include "deadly_signals_posix.hpp"
#include "terminal_posix.hpp"

namespace floyd {
namespace {

extern "C" void put_back_then_die(int signal_number) {
    put_back_found_terminal_mode();
    // SA_RESETHAND alone is not enough: some systems (macOS, NetBSD) never reset SIGILL and
    // SIGTRAP, and raising them again would only come back here. The signal is held off while
    // this handler runs and takes its default action as soon as it returns.
    set_signal_handler(signal_number, SIG_DFL);
    raise(signal_number);
}

} // namespace

void set_signal_handler(int number, void (*handler)(int), signal_action* previous) {
    signal_action action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, previous);
}

raw_terminal::raw_terminal(int fd) {
    terminal = terminal_state{};
    terminal.fd = fd;
    const sigset_t job_control = job_control_signals();
    sigprocmask(SIG_BLOCK, &job_control, &previous_mask);
    wait_mask = previous_mask;
    for (const int number : stop_signals) {
        sigdelset(&wait_mask, number);
    }
    sigdelset(&wait_mask, SIGCONT);
    terminal.can_be_stopped = stop_for_input_possible(previous_mask) ? 1 : 0;

    if (!wait_until_foreground() || tcgetattr(fd, &terminal.found_modes[0]) != 0) {
        sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
        return;
    }
    catch_signals();
    if (!switch_to_raw_mode()) {
        release_signals();
        sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
        return;
    }
    active = true;
}

raw_terminal::~raw_terminal() {
    if (!active) {
        return;
    }
    // Held off until the terminal is back and the caller's handlers are in place again; then a
    // pending stop stops a process that no longer holds the terminal.
    sigset_t everything;
    sigfillset(&everything);
    sigprocmask(SIG_BLOCK, &everything, nullptr);
    put_back_found_terminal_mode();
    release_signals();
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void raw_terminal::catch_signal(int number, void (*handler)(int), int flags, const sigset_t& mask) {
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

void raw_terminal::catch_signals() {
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
    for (const int number : stop_signals) {
        catch_signal(number, put_back_then_stop, SA_RESTART, job_control_mask);
    }
    catch_signal(SIGCONT, take_terminal_on_continue, SA_RESTART, job_control_mask);
}

void raw_terminal::release_signals() {
    for (std::size_t i = 0; i < caught_count; ++i) {
        sigaction(caught[i].number, &caught[i].previous, nullptr);
    }
    caught_count = 0;
}

} // namespace floyd
