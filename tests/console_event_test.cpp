#include "platform/console_event.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using floyd::console_event_kind;
using floyd::console_key_fields;

constexpr std::uint32_t right_alt = 0x01, left_alt = 0x02, left_ctrl = 0x08, shift = 0x10,
                        num_lock = 0x20, enhanced = 0x100;

console_key_fields press(std::uint16_t virtual_key, char character, std::uint32_t control = 0) {
    return {true, 1, virtual_key, 0, character, control};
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
        {"keypad Enter", press(0x0D, '\r', enhanced), 13},
        {"Tab", press(0x09, '\t'), 9},
        {"Shift+Tab", press(0x09, '\t', shift), 9},
        {"Backspace", press(0x08, '\b'), 8},
        {"Esc", press(0x1B, 27), 27},
        {"Esc as Wine reports it", press(0x1B, 0), 27},
        {"Ctrl+A", press(0x41, 1, left_ctrl), 1},
        {"Ctrl+C", press(0x43, 3, left_ctrl), 3},
        {"Alt+a", press(0x41, 'a', left_alt), 97},
        {"AltGr+e (euro in code page 1252)", press(0x45, '\x80', right_alt | left_ctrl), -128},
        {"e acute in code page 437", press(0xDE, '\x82'), -126},
        {"keypad 7 with Num Lock", press(0x67, '7', num_lock), '7'},
        {"a held down", {true, 5, 0x41, 0x1E, 'a', 0}, 97},
        {"F1", press(0x70, 0), 0},
        {"F12", press(0x7B, 0), 0},
        {"Shift+F5", press(0x74, 0, shift), 0},
        {"Left", press(0x25, 0, enhanced), 0},
        {"Up", press(0x26, 0, enhanced), 0},
        {"Ctrl+Right", press(0x27, 0, enhanced | left_ctrl), 0},
        {"Down", press(0x28, 0, enhanced), 0},
        {"Home", press(0x24, 0, enhanced), 0},
        {"End", press(0x23, 0, enhanced), 0},
        {"Page Up", press(0x21, 0, enhanced), 0},
        {"Alt+Page Down", press(0x22, 0, enhanced | left_alt), 0},
        {"Insert", press(0x2D, 0, enhanced), 0},
        {"Delete", press(0x2E, 0, enhanced), 0},
        {"keypad 5 without Num Lock", press(0x0C, 0), 0},
    };
    for (const auto& c : cases) {
        const auto verdict = floyd::judge_console_event(console_event_kind::key, c.key);
        EXPECT_TRUE(verdict.ends_wait) << c.name;
        EXPECT_EQ(verdict.result, c.result) << c.name;
    }
}

TEST(ConsoleEvent, EverythingElsePassesWithoutEndingTheWait) {
    const std::pair<const char*, console_key_fields> keys[] = {
        {"release of Enter", {false, 1, 0x0D, 0x1C, '\r', 0}},
        {"release of a", {false, 1, 0x41, 0x1E, 'a', 0}},
        {"release of F1", {false, 1, 0x70, 0x3B, 0, 0}},
        {"Shift", press(0x10, 0, shift)},
        {"Ctrl", press(0x11, 0, left_ctrl)},
        {"Alt", press(0x12, 0, left_alt)},
        {"Caps Lock", press(0x14, 0)},
        {"Num Lock", press(0x90, 0)},
        {"Scroll Lock", press(0x91, 0)},
        {"Pause", press(0x13, 0)},
        {"left Windows key", press(0x5B, 0)},
        {"right Windows key", press(0x5C, 0)},
        {"menu key", press(0x5D, 0)},
        {"left Shift", press(0xA0, 0, shift)},
    };
    for (const auto& [name, key] : keys) {
        EXPECT_FALSE(floyd::judge_console_event(console_event_kind::key, key).ends_wait) << name;
    }
    // Other kinds of events pass whatever their fields happen to hold.
    for (const auto kind :
         {console_event_kind::mouse, console_event_kind::window_size, console_event_kind::menu,
          console_event_kind::focus, console_event_kind::other}) {
        EXPECT_FALSE(floyd::judge_console_event(kind, press(0x41, 'a')).ends_wait);
    }
}

} // namespace
