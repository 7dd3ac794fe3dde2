#pragma once

// The user's terminal as the POSIX key wait holds it: raw for the wait, and handed back whenever
// floyd lets go of it (the wait's end, a stop request, a signal that would end the process).

namespace floyd {

// Takes `fd`, the user's terminal, into raw mode, first waiting to be brought to the foreground
// when floyd is in the background; false when it cannot (and nothing was changed).
bool take_terminal(int fd);

// Puts back the mode found, unless someone else set another since, and the caller's signal
// handlers and mask. Only after take_terminal succeeded.
void give_terminal_back();

// Holds the terminal for its lifetime.
struct held_terminal {
    bool active;
    explicit held_terminal(int fd) : active(take_terminal(fd)) {}
    held_terminal(const held_terminal&) = delete;
    held_terminal& operator=(const held_terminal&) = delete;
    ~held_terminal() {
        if (active) {
            give_terminal_back();
        }
    }
};

} // namespace floyd
