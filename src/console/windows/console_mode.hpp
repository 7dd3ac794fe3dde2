#pragma once

#include <cstdint>

namespace floyd {

// The console input mode around the key wait. The mode belongs to the whole console, not to this
// process, so other programs on it can change it at any time; the decisions here are made through
// the calls the platform gives, so they can be tested against consoles that behave as Windows'
// own does.
struct console_mode_calls {
    bool (*get)(void* context, std::uint32_t& mode);
    bool (*set)(void* context, std::uint32_t mode);
    void* context;
};

// The input mode's bits that make the console edit, echo and translate input itself.
namespace console_input {
constexpr std::uint32_t processed = 0x0001;
constexpr std::uint32_t line = 0x0002;
constexpr std::uint32_t echo = 0x0004;
constexpr std::uint32_t virtual_terminal = 0x0200;
} // namespace console_input

// Keys must arrive as key events, not as the console's own line editing, echo, Ctrl+C handling
// or terminal sequences; every other bit stays as found.
constexpr std::uint32_t raw_console_mode_of(std::uint32_t found) {
    return found & ~(console_input::processed | console_input::line | console_input::echo |
                     console_input::virtual_terminal);
}

struct raw_switch {
    bool switched;
    std::uint32_t raw_mode; // with `switched`: the mode as the console keeps it
};

// Switches from `found` to raw. The console applies a mode before it decides to refuse it, so
// after a refusal the mode is read back, and the found one put back if it changed.
raw_switch switch_console_to_raw(const console_mode_calls& calls, std::uint32_t found);

// The mode the wait found, and the raw one it set as the console keeps it.
struct console_modes {
    std::uint32_t found = 0;
    std::uint32_t raw = 0;
};

// Puts the found mode back, but only while the console still holds floyd's own raw mode (or
// cannot tell): a mode another program set during the wait, a second floyd's say, is left in
// place.
void put_back_console_mode(const console_mode_calls& calls, const console_modes& modes);

// The console's control events, by the numbers Windows gives them (CTRL_C_EVENT and the others).
namespace control_event {
constexpr std::uint32_t ctrl_c = 0;
constexpr std::uint32_t ctrl_break = 1;
constexpr std::uint32_t close = 2;
constexpr std::uint32_t logoff = 5;
constexpr std::uint32_t shutdown = 6;
} // namespace control_event

// Whether a control event that reaches floyd's handler during the wait puts the found mode back:
// every event that ends the process once the handlers are done (Ctrl+C reaches the handler only
// where raw mode could not take it away; closing the window, logoff and shutdown end the process
// whatever a handler returns). An event of a kind this program does not know leaves the mode.
bool control_event_puts_mode_back(std::uint32_t event);

} // namespace floyd
