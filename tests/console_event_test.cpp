#include "console/windows/console_event.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using floyd::console_key_fields;

// The control-key state bits as Microsoft's console documentation gives them.
constexpr std::uint32_t right_alt = 0x0001;
constexpr std::uint32_t left_alt = 0x0002;
constexpr std::uint32_t right_ctrl = 0x0004;
constexpr std::uint32_t left_ctrl = 0x0008;
constexpr std::uint32_t shift = 0x0010;
constexpr std::uint32_t num_lock = 0x0020;
constexpr std::uint32_t enhanced_key = 0x0100;
constexpr std::uint32_t altgr = left_ctrl | right_alt; // as Windows reports AltGr

// Every record carries the modifier state its name says, as Windows reports it. Where a record
// carries a character, that state decides nothing: Windows has already applied it to the
// character.
console_key_fields press(std::uint16_t virtual_key, char character) {
    return {true, virtual_key, character};
}
console_key_fields held_press(std::uint32_t held, std::uint16_t virtual_key, char character = 0) {
    return {true, virtual_key, character, held};
}
console_key_fields ctrl_press(std::uint16_t virtual_key, char character, bool alt = false) {
    return held_press(left_ctrl | (alt ? left_alt : 0), virtual_key, character);
}
console_key_fields release(std::uint16_t virtual_key, char character) {
    return {false, virtual_key, character};
}

struct event_case {
    const char* name;
    console_key_fields key;
    int result;
};

TEST(ConsoleEvent, KeyPressesEndTheWaitWithTheirCode) {
    const event_case cases[] = {
        {"a", press(0x41, 'a'), 97},
        {"space", press(0x20, ' '), 32},
        {"Enter", press(0x0D, '\r'), 13},
        {"keypad Enter", held_press(enhanced_key, 0x0D, '\r'), 13},
        {"Tab", press(0x09, '\t'), 9},
        {"Shift+Tab", held_press(shift, 0x09, '\t'), 9},
        {"Backspace", press(0x08, '\b'), 8},
        {"Esc", press(0x1B, 27), 27},
        {"Esc as Wine reports it", press(0x1B, 0), 27},
        {"Ctrl+A", ctrl_press(0x41, 1), 1},
        {"Ctrl+C", ctrl_press(0x43, 3), 3},
        {"Alt+a", held_press(left_alt, 0x41, 'a'), 97},
        {"e acute in code page 437", press(0xDE, '\x82'), -126},
        {"keypad 7 with Num Lock", held_press(num_lock, 0x67, '7'), '7'},
        {"F1", press(0x70, 0), 0},
        {"F12", press(0x7B, 0), 0},
        {"Shift+F5", held_press(shift, 0x74), 0},
        {"Left", press(0x25, 0), 0},
        {"Up", press(0x26, 0), 0},
        {"Ctrl+Right", held_press(left_ctrl | enhanced_key, 0x27), 0},
        {"Down", press(0x28, 0), 0},
        {"Home", press(0x24, 0), 0},
        {"End", press(0x23, 0), 0},
        {"Page Up", press(0x21, 0), 0},
        {"Alt+Page Down", held_press(left_alt | enhanced_key, 0x22), 0},
        {"Insert", press(0x2D, 0), 0},
        {"Delete", press(0x2E, 0), 0},
        {"keypad 5 without Num Lock", press(0x0C, 0), 0},
        {"F13", press(0x7C, 0), 0},
        {"F24", press(0x87, 0), 0},
        {"Print Screen", press(0x2C, 0), 0},
        {"Select", press(0x29, 0), 0},
        {"Help", press(0x2F, 0), 0},
        // Alt+numpad entry delivers its character on the release of Alt, as does a pasted
        // character that the keyboard layout lacks.
        {"Alt+numpad 130 (e acute in code page 437)", release(0x12, '\x82'), -126},
        {"Alt+numpad 65", release(0x12, 'A'), 65},
        // With Num Lock off the keypad digits are cursor keys, Alt held or not.
        {"keypad 1 with Alt held, Num Lock off", held_press(left_alt, 0x23), 0},
        // Ctrl with keys the console gives no character for, as a terminal sends them.
        {"Ctrl+2", ctrl_press(0x32, 0), 0},
        {"Ctrl+Shift+2 (Ctrl+@)", held_press(left_ctrl | shift, 0x32), 0},
        {"Ctrl+Alt+A", ctrl_press(0x41, 0, true), 1},
        {"Ctrl+Alt+Z", ctrl_press(0x5A, 0, true), 26},
        // Where the console gives a character, that character stands.
        {"Ctrl+Enter", ctrl_press(0x0D, '\n'), 10},
        {"Ctrl+Backspace", ctrl_press(0x08, 0x7F), 127},
        {"Ctrl+Space", ctrl_press(0x20, ' '), 32},
        {"Ctrl+F1", ctrl_press(0x70, 0), 0},
        // Either hand's Ctrl and Alt.
        {"Right Ctrl+2", held_press(right_ctrl, 0x32), 0},
        {"Right Ctrl+Shift+2", held_press(right_ctrl | shift, 0x32), 0},
        {"Left Ctrl+Left Alt+A", held_press(left_ctrl | left_alt, 0x41), 1},
        {"Right Ctrl+Left Alt+A", held_press(right_ctrl | left_alt, 0x41), 1},
        {"Right Ctrl+Right Alt+Z", held_press(right_ctrl | right_alt, 0x5A), 26},
        {"both Ctrls+Right Alt+B: more than AltGr", held_press(altgr | right_ctrl, 0x42), 2},
        {"Left Ctrl+both Alts+C: more than AltGr", held_press(altgr | left_alt, 0x43), 3},
        // Tab and the keypad keep, with Ctrl, what a terminal sends for them.
        {"Ctrl+Tab", held_press(left_ctrl, 0x09), 9},
        {"Ctrl+Shift+Tab", held_press(left_ctrl | shift, 0x09), 9},
        {"Right Ctrl+Tab", held_press(right_ctrl, 0x09), 9},
        {"Ctrl+keypad /", held_press(left_ctrl | enhanced_key, 0x6F), '/'},
        {"Ctrl+keypad *", held_press(left_ctrl, 0x6A), '*'},
        {"Ctrl+keypad -", held_press(right_ctrl, 0x6D), '-'},
        {"Ctrl+keypad +", held_press(left_ctrl, 0x6B), '+'},
        {"Ctrl+keypad 4, Num Lock on", held_press(left_ctrl | num_lock, 0x64), '4'},
        {"Ctrl+Alt+keypad 9", held_press(left_ctrl | left_alt, 0x69), '9'},
        // AltGr keys that yield a character give it (German AltGr+Q, AltGr+E in 1252).
        {"AltGr+Q", held_press(altgr, 0x51, '@'), 64},
        {"AltGr+E", held_press(altgr, 0x45, '\x80'), -128},
        {"AltGr+F1", held_press(altgr, 0x70), 0},
        {"AltGr+Up", held_press(altgr | enhanced_key, 0x26), 0},
    };
    for (const auto& c : cases) {
        const auto verdict = floyd::judge_console_event(c.key);
        EXPECT_TRUE(verdict.ends_wait) << c.name;
        EXPECT_EQ(verdict.result, c.result) << c.name;
    }
}

TEST(ConsoleEvent, EverythingElsePassesWithoutEndingTheWait) {
    const std::pair<const char*, console_key_fields> keys[] = {
        {"release of Enter", release(0x0D, '\r')},
        {"release of a", release(0x41, 'a')},
        {"release of F1", release(0x70, 0)},
        {"release of Alt without a character", release(0x12, 0)},
        {"release of Ctrl carrying a character", release(0x11, 'a')},
        // Alt+numpad entry: the keypad digits typed with Alt held (Num Lock on) carry nothing.
        {"keypad 1 with Alt held", held_press(left_alt | num_lock, 0x61)},
        {"release of keypad 1 with Alt held", {false, 0x61, 0, left_alt | num_lock}},
        {"F25 and beyond: no key of the keyboard", press(0x88, 0)},
        {"Shift", held_press(shift, 0x10)},
        {"Ctrl", held_press(left_ctrl, 0x11)},
        {"Alt", held_press(left_alt, 0x12)},
        {"Caps Lock", press(0x14, 0)},
        {"Num Lock", press(0x90, 0)},
        {"Scroll Lock", press(0x91, 0)},
        {"Pause", press(0x13, 0)},
        {"left Windows key", press(0x5B, 0)},
        {"right Windows key", press(0x5C, 0)},
        {"menu key", press(0x5D, 0)},
        {"left Shift", held_press(shift, 0xA0)},
        {"Ctrl+Alt alone", ctrl_press(0x12, 0, true)},
        {"Ctrl+Shift alone", ctrl_press(0x10, 0)},
        {"Alt+2 without Ctrl", held_press(left_alt, 0x32)},
        {"Right Alt+2 without Ctrl", held_press(right_alt, 0x32)},
        // AltGr dead keys (French AltGr+2 and AltGr+7, the Czech caron): the character comes with
        // the next key.
        {"German ^, a dead key without AltGr", press(0xDC, 0)},
        {"Shift+German `, a dead key without AltGr", held_press(shift, 0xDD)},
        {"AltGr+2, a dead key", held_press(altgr, 0x32)},
        {"AltGr+Shift+2", held_press(altgr | shift, 0x32)},
        {"AltGr+7, a dead key", held_press(altgr, 0x37)},
        {"AltGr+A with no character", held_press(altgr, 0x41)},
        {"AltGr+Z with no character", held_press(altgr, 0x5A)},
        {"AltGr alone", held_press(altgr, 0x12)},
        {"Right Ctrl alone", held_press(right_ctrl, 0x11)},
        {"Right Ctrl+Num Lock", held_press(right_ctrl, 0x90)},
    };
    for (const auto& [name, key] : keys) {
        EXPECT_FALSE(floyd::judge_console_event(key).ends_wait) << name;
    }
}

} // namespace
