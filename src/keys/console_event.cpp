#include "console_event.hpp"

namespace floyd {
namespace {

// Virtual-key codes, as the Windows console reports them.
constexpr std::uint16_t vk_clear = 0x0C;
constexpr std::uint16_t vk_menu = 0x12; // Alt
constexpr std::uint16_t vk_escape = 0x1B;
constexpr std::uint16_t vk_page_up = 0x21;
constexpr std::uint16_t vk_down = 0x28;
constexpr std::uint16_t vk_select = 0x29;
constexpr std::uint16_t vk_snapshot = 0x2C;
constexpr std::uint16_t vk_insert = 0x2D;
constexpr std::uint16_t vk_delete = 0x2E;
constexpr std::uint16_t vk_help = 0x2F;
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

} // namespace

console_verdict judge_console_event(console_event_kind kind, const console_key_fields& key) {
    if (kind != console_event_kind::key) {
        return {false, 0};
    }
    // The byte as a signed 8-bit value: 0x80 and above are negative.
    const auto byte = static_cast<unsigned char>(key.character);
    const std::int32_t code = byte < 0x80 ? byte : byte - 0x100;
    if (!key.key_down) {
        if (key.virtual_key == vk_menu && key.character != 0) {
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
    if (is_special_key(key.virtual_key)) {
        return {true, 0};
    }
    return {false, 0};
}

} // namespace floyd
