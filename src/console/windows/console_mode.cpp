/*
 * Switches console input to raw and back through the caller's calls; no mode is stored here, so
 * the caller keeps both between the steps.
 */
#include "console/windows/console_mode.hpp"

namespace floyd {

raw_switch switch_console_to_raw(const console_mode_calls& calls, std::uint32_t found) {
    const std::uint32_t raw = raw_console_mode_of(found);
    std::uint32_t now = 0;
    if (!calls.set(calls.context, raw)) {
        if (calls.get(calls.context, now) && now != found) {
            calls.set(calls.context, found);
        }
        return {false, 0};
    }
    // put_back_console_mode tests for equality, so a bit the console changed would otherwise make
    // floyd's own mode look foreign and stay.
    return {true, calls.get(calls.context, now) ? now : raw};
}

void put_back_console_mode(const console_mode_calls& calls, const console_modes& modes) {
    std::uint32_t now = 0;
    // With found 0x1F7 and raw 0x1F0, reading 0x1F0 restores 0x1F7, but 0x1F1 stays.
    if (!calls.get(calls.context, now) || now == modes.raw) {
        calls.set(calls.context, modes.found);
    }
}

bool control_event_puts_mode_back(std::uint32_t event) {
    switch (event) {
    case control_event::ctrl_c:
    case control_event::ctrl_break:
    case control_event::close:
    case control_event::logoff:
    case control_event::shutdown:
        return true;
    default:
        return false;
    }
}

} // namespace floyd
