#pragma once

// The user's terminal during the POSIX key wait: its modes, and what the signal handlers share
// with the wait. The wait changes this state only while the job-control handlers are held off.
// Those handlers hold off each other; a deadly signal interrupts them on purpose, so that it still
// ends a process stopped inside one, and every write here leaves the state whole at any moment.
#include <csignal>
#include <cstddef>
#include <termios.h>

namespace floyd {

struct terminal_state {
    int fd = -1;
    // The mode to put back is found_modes[found_index]: a new one is written into the other slot
    // and only then made current, so a deadly signal arriving at any moment reads a whole mode.
    termios found_modes[2]{};
    volatile std::sig_atomic_t found_index = 0;
    termios raw_mode{}; // the raw mode as the terminal reported it back once set
    volatile std::sig_atomic_t holding_raw = 0;
    // Bytes that were already queued when raw mode took effect, typed while the terminal was
    // still cooked and translated by it.
    volatile std::sig_atomic_t typed_ahead = 0;
    volatile std::sig_atomic_t cr_became_nl = 0;
    volatile std::sig_atomic_t nl_became_cr = 0;
    // SIGTTIN can stop floyd: the caller neither ignored nor blocked it.
    volatile std::sig_atomic_t can_be_stopped = 0;
};
extern terminal_state terminal;

// All of these are async-signal-safe.

// The terminal's modes (terminal_mode_posix.cpp).
bool in_foreground();
bool terminal_holds_floyds_raw_mode(const termios& now);
// Never stops the process: from a background process group a mode change raises SIGTTOU, which is
// held off here.
void put_back_found_terminal_mode();
bool switch_to_raw_mode();

// Job control (job_control_posix.cpp): stopping, continuing, and waiting for the foreground.
sigset_t job_control_signals();
bool stop_for_input_possible(const sigset_t& caller_mask);
// Until floyd's process group is the terminal's foreground group; false when it will not become
// it (a background read would fail the same way).
bool wait_until_foreground();
// On continuing: takes the terminal again, or, continued in the background, gives it back and
// waits to be brought to the foreground.
void take_terminal_again();
// Stops the process by `stop_signal`'s default action until it is continued. False when it was
// not stopped: the kernel does not stop an orphaned process group. SIGCONT must be held off.
bool stopped_until_continued(int stop_signal);
extern "C" void put_back_then_stop(int signal_number);
extern "C" void take_terminal_on_continue(int signal_number);

// The C type by a name of its own: `struct sigaction name{}` is formatted apart by different
// versions of clang-format.
using signal_action = struct sigaction;

// Sets `number`'s handler (or SIG_DFL, SIG_IGN) with nothing else held off while it runs, and
// keeps what was there in `previous` when given.
void set_signal_handler(int number, void (*handler)(int), signal_action* previous = nullptr);

struct caught_signal {
    int number;
    signal_action previous;
};

// Holds the terminal in raw mode for its lifetime and puts back the mode it found, whichever way
// the wait ends. From the background it first waits to be brought to the foreground. Job-control
// signals are held off except while the wait sleeps in `wait_mask`, so the handlers that change
// the shared state never run in the middle of reading.
struct raw_terminal {
    bool active = false;
    sigset_t previous_mask{};
    sigset_t wait_mask{};
    caught_signal caught[128]{};
    std::size_t caught_count = 0;

    explicit raw_terminal(int fd);
    raw_terminal(const raw_terminal&) = delete;
    raw_terminal& operator=(const raw_terminal&) = delete;
    ~raw_terminal();

  private:
    void catch_signal(int number, void (*handler)(int), int flags, const sigset_t& mask);
    void catch_signals();
    void release_signals();
};

} // namespace floyd
