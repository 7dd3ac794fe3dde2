#pragma once

// The signals that make floyd let go of the held terminal (signals.cpp).
#include "console/posix/terminal_state.hpp"

namespace floyd {

// Sets `number`'s handler (or SIG_DFL, SIG_IGN) with nothing else held off while it runs, and
// keeps what was there in `previous` when given.
void set_signal_handler(int number, void (*handler)(int), signal_action* previous = nullptr);

// The stop requests and SIGCONT.
sigset_t job_control_signals();

// Every signal that would end the process puts the found mode back first, and SIGCONT takes the
// terminal again; release_signals puts the caller's handlers back.
void catch_signals();
void release_signals();

} // namespace floyd
