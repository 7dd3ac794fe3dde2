#pragma once

// Job control for the held terminal (job_control.cpp).
#include "console/posix/terminal_state.hpp"

namespace floyd {

bool is_pty_master(int fd);
// Whether SIGTTIN can stop floyd, from the caller's handler and `caller_mask`.
stop_permission caller_stop_permission(const sigset_t& caller_mask);
group_place place_of_floyd();
bool wait_until_foreground();
void take_terminal_again();
bool stopped_for_background_read();
bool obey_stop_requests();

} // namespace floyd
