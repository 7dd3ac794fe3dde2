#include "console/windows/console_event.hpp"

#include "console/key_code.hpp"

namespace floyd {
namespace {

// Virtual-key codes, as the Windows console reports them.
constexpr std::uint16_t vk_tab = 0x09;
constexpr std::uint16_t vk_clear = 0x0C;
constexpr std::uint16_t vk_escape = 0x1B;
constexpr std::uint16_t vk_page_up = 0x21;
constexpr std::uint16_t vk_down = 0x28;
constexpr std::uint16_t vk_select = 0x29;
constexpr std::uint16_t vk_snapshot = 0x2C;
constexpr std::uint16_t vk_insert = 0x2D;
constexpr std::uint16_t vk_delete = 0x2E;
constexpr std::uint16_t vk_help = 0x2F;
constexpr std::uint16_t vk_2 = 0x32;
constexpr std::uint16_t vk_a = 0x41;
constexpr std::uint16_t vk_z = 0x5A;
constexpr std::uint16_t vk_numpad_0 = 0x60;
constexpr std::uint16_t vk_numpad_9 = 0x69;
constexpr std::uint16_t vk_multiply = 0x6A;
constexpr std::uint16_t vk_add = 0x6B;
constexpr std::uint16_t vk_subtract = 0x6D;
constexpr std::uint16_t vk_divide = 0x6F;
constexpr std::uint16_t vk_f1 = 0x70;
constexpr std::uint16_t vk_f24 = 0x87;

// The keys of the PC keyboard that yield no character yet are keys in their own right: the
// function keys, the cursor and editing block (Page Up through Down, then Insert and Delete),
// and a few rarer ones that a terminal also reports as sequences (keypad 5 with Num Lock off,
// Print Screen, Select, Help). Modifiers, lock keys, Pause, the Windows and menu keys, and
// anything else yielding no character do not end the wait.
bool is_special_key(std::uint16_t virtual_key) {
    return (virtual_key >= vk_page_up && virtual_key <= vk_down) ||
           (virtual_key >= vk_select && virtual_key <= vk_snapshot) || virtual_key == vk_insert ||
           virtual_key == vk_delete || virtual_key == vk_help || virtual_key == vk_clear ||
           (virtual_key >= vk_f1 && virtual_key <= vk_f24);
}

// The character of a keypad key that is the same on every layout, which the console leaves out
// with Ctrl held; 0 for none.
char keypad_character(std::uint16_t virtual_key) {
    if (virtual_key >= vk_numpad_0 && virtual_key <= vk_numpad_9) {
        return static_cast<char>('0' + (virtual_key - vk_numpad_0));
    }
    switch (virtual_key) {
    case vk_multiply:
        return '*';
    case vk_add:
        return '+';
    case vk_subtract:
        return '-';
    case vk_divide:
        return '/';
    default:
        return 0;
    }
}

// Ctrl with a key the console gives no character for, as a terminal sends it: Ctrl+2 (and
// Ctrl+Shift+2, Ctrl+@) is NUL, Ctrl+Tab is Tab, Ctrl with a keypad key is that key's character,
// and Ctrl+Alt plus a letter is Alt plus that letter's control code, which is that code. Either
// hand's Ctrl and Alt count, but AltGr is no Ctrl+Alt: an AltGr key without a character is a dead
// key or nothing. -1 where the console's silence stands.
std::int32_t terminal_code_with_ctrl(const console_key_fields& key) {
    if ((key.held & held_keys::ctrl) == 0 || is_altgr(key.held)) {
        return -1;
    }
    if (key.virtual_key == vk_2) {
        return 0;
    }
    if (key.virtual_key == vk_tab) {
        return 9;
    }
    const char keypad = keypad_character(key.virtual_key);
    if (keypad != 0) {
        return keypad;
    }
    if ((key.held & held_keys::alt) != 0 && key.virtual_key >= vk_a && key.virtual_key <= vk_z) {
        return key.virtual_key - vk_a + 1;
    }
    return -1;
}

} // namespace

console_verdict judge_console_event(const console_key_fields& key) {
    const std::int32_t code = signed_byte_code(static_cast<unsigned char>(key.character));
    if (!key.key_down) {
        if (hands_over_character(key.key_down, key.virtual_key) && key.character != 0) {
            return {true, code};
        }
        return {false, 0};
    }
    // A held key's repeat count does not matter: one event, one key.
    if (key.character != 0) {
        return {true, code};
    }
    // Windows gives Esc its character, 27; Wine's console reports the key without it.
    if (key.virtual_key == vk_escape) {
        return {true, 27};
    }
    const std::int32_t with_ctrl = terminal_code_with_ctrl(key);
    if (with_ctrl >= 0) {
        return {true, with_ctrl};
    }
    if (is_special_key(key.virtual_key)) {
        return {true, 0};
    }
    return {false, 0};
}

} // namespace floyd
