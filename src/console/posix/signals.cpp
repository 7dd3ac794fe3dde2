// The signals that make floyd let go of the terminal: a signal that would end the process puts
// the found mode back first, and SIGCONT takes the terminal again.
#include "console/posix/signals.hpp"
#include "console/posix/job_control.hpp"

#include <cstddef>
#include <iterator>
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

struct caught_signal {
    int number;
    signal_action previous;
};

// Signals are numbered from 1 to below the system's count, NSIG, and each is caught at most once,
// so that many slots hold every one. NSIG is not in POSIX: a system that does not give it gets
// more slots than any system has signals.
#ifdef NSIG
constexpr std::size_t signal_count = NSIG;
#else
constexpr std::size_t signal_count = 256;
#endif
static_assert(std::size(named_deadly_signals) + 1 < signal_count,
              "every signal floyd catches has a slot");
caught_signal caught[signal_count];
std::size_t caught_count = 0;

extern "C" void put_back_then_die(int signal_number) {
    put_back_found_terminal_mode();
    // SA_RESETHAND alone is not enough: some systems (macOS, NetBSD) never reset SIGILL and
    // SIGTRAP, and raising them again would only come back here. Let in, the signal raised again
    // takes its default action at once.
    set_signal_handler(signal_number, SIG_DFL);
    const sigset_t only_this = signal_set_of(signal_number);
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
    if (caught_count == signal_count) {
        return; // a guard only: there are no more signals than slots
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

} // namespace

void set_signal_handler(int number, void (*handler)(int), signal_action* previous) {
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

} // namespace floyd
