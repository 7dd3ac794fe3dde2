#pragma once

#include <cstdint>

namespace floyd {

// The modifier keys held, as a key record's control-key state gives them: the bits have the
// values of the console's own flags (RIGHT_ALT_PRESSED and the others), so the state is copied
// as it is.
namespace held_keys {
constexpr std::uint32_t right_alt = 0x0001;
constexpr std::uint32_t left_alt = 0x0002;
constexpr std::uint32_t right_ctrl = 0x0004;
constexpr std::uint32_t left_ctrl = 0x0008;
constexpr std::uint32_t shift = 0x0010;
constexpr std::uint32_t ctrl = left_ctrl | right_ctrl;
constexpr std::uint32_t alt = left_alt | right_alt;
} // namespace held_keys

// The fields of one Windows console key record that decide the key wait, in plain types so the
// decision can be tested on any machine. Records that are not key events (mouse, focus, menu,
// window size) never end the wait and never get this far.
struct console_key_fields {
    bool key_down;
    std::uint16_t virtual_key;
    char character; // the first byte of the character in the console's code page, 0 for none
    std::uint32_t held = 0; // held_keys bits; others in the state are ignored
};

// AltGr, the third shift of the layouts that have it, as Windows reports it: Left Ctrl and Right
// Alt held, and no other Ctrl or Alt. A real Ctrl+Alt holds Left Alt or Right Ctrl.
constexpr bool is_altgr(std::uint32_t held) {
    return (held & (held_keys::ctrl | held_keys::alt)) ==
           (held_keys::left_ctrl | held_keys::right_alt);
}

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
// gives the code a terminal sends for it (with either hand's Ctrl and Alt); releases, keys that
// yield nothing by themselves, and AltGr keys that yield nothing (dead keys, whose character
// comes with the next key) pass.
console_verdict judge_console_event(const console_key_fields& key);

} // namespace floyd
