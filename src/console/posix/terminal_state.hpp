#pragma once

// What the parts of the held terminal share (terminal.cpp, which keeps it, signals.cpp,
// job_control.cpp, terminal_reads.cpp), and only they: this folder's own header.
//
// Everything the signal handlers run is async-signal-safe. Stop requests have no handler: they
// stay pending until the wait obeys them (obey_stop_requests). The state the SIGCONT handler
// shares with the wait is changed by the wait only while SIGCONT is held off. A deadly signal
// interrupts that handler on purpose, so that it still ends a process stopped inside it: it reads
// `holding_raw` and the current found mode. The found mode is written into the spare slot and only
// then made current, so that one is read whole; whether the terminal holds floyd's raw mode is told
// from the flags and control characters floyd sets, which are constants, so there is no copy of it
// to be read half-written.
#include "console/posix/terminal_rules.hpp"

#include <csignal>
#include <termios.h>

namespace floyd {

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
    // Reads in a row that found nothing (the wait's own; no handler reads it).
    int empty_reads_in_a_row = 0;
};
extern terminal_state terminal;

// The caller's mask, and the one the wait sleeps in: SIGCONT is held off except while the wait
// sleeps, so its handler, which changes the shared state, never runs in the middle of reading;
// the stop requests are held off throughout.
extern sigset_t previous_mask;
extern sigset_t wait_mask;

// Stop requests: each gives the terminal back first, and on continuing floyd takes it again.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

inline sigset_t signal_set_of(int number) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, number);
    return signals;
}

// The C type by a one-word name, declared and formatted like any other type.
using signal_action = struct sigaction;

// The mode, as terminal.cpp keeps it.
mode_found mode_now(termios& now);
bool switch_to_raw_mode();
void put_back_found_terminal_mode();

} // namespace floyd
