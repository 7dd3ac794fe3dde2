#pragma once

#include <cstdint>

namespace floyd {

// The fields of one Windows console input record that decide the key wait, in plain types so the
// decision can be tested on any machine.
enum class console_event_kind : std::uint8_t { key, mouse, window_size, menu, focus, other };

struct console_key_fields {
    bool key_down;
    std::uint16_t virtual_key;
    char character; // the first byte of the character in the console's code page, 0 for none
};

struct console_verdict {
    bool ends_wait;
    std::int32_t result;
};

// Whether this event ends the key wait, and with which code: a key press yielding a character
// gives that character as a signed 8-bit value widened; a special key gives 0; releases, other
// kinds of events and keys that yield nothing by themselves pass. The one release that ends the
// wait is the Alt key's when it carries a character: that is how Windows delivers what was typed
// as Alt plus keypad digits, and characters pasted that the keyboard layout lacks.
console_verdict judge_console_event(console_event_kind kind, const console_key_fields& key);

} // namespace floyd
