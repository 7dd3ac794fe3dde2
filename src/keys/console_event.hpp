#pragma once

#include <cstdint>

namespace floyd {

// The fields of one Windows console key record that decide the key wait, in plain types so the
// decision can be tested on any machine. Records that are not key events (mouse, focus, menu,
// window size) never end the wait and never get this far.
struct console_key_fields {
    bool key_down;
    std::uint16_t virtual_key;
    char character; // the first byte of the character in the console's code page, 0 for none
    bool ctrl_held = false;
    bool alt_held = false;
};

struct console_verdict {
    bool ends_wait;
    std::int32_t result;
};

// The Alt key's virtual-key code: its release is the one that can carry a character.
constexpr std::uint16_t alt_virtual_key = 0x12;

// Whether a record of this shape hands over the character it carries: a key press does, and so
// does the release of Alt, which is how Windows delivers what was typed as Alt plus keypad digits
// and characters pasted that the keyboard layout lacks.
constexpr bool hands_over_character(bool key_down, std::uint16_t virtual_key) {
    return key_down || virtual_key == alt_virtual_key;
}

// Whether this key event ends the key wait, and with which code: a character gives its byte as a
// signed 8-bit value widened; a special key gives 0; Ctrl with a key that yields no character
// gives the code a terminal sends for it; releases and keys that yield nothing by themselves pass.
console_verdict judge_console_event(const console_key_fields& key);

} // namespace floyd
