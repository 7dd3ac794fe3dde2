#include "console/terminal_keys/keyboard_protocols.hpp"

#include "console/terminal_keys/character_code.hpp"

namespace floyd {
namespace {

// The first byte of a character's UTF-8 form, as a key's code: the code a terminal that types
// that character in UTF-8 gives.
int first_utf8_byte(std::uint32_t code_point) {
    if (code_point < 0x80) {
        return character_code(static_cast<unsigned char>(code_point));
    }
    std::uint32_t lead = 0;
    if (code_point < 0x800) {
        lead = 0xC0 | (code_point >> 6);
    } else if (code_point < 0x10000) {
        lead = 0xE0 | (code_point >> 12);
    } else {
        lead = 0xF0 | ((code_point >> 18) & 0x07);
    }
    return character_code(static_cast<unsigned char>(lead));
}

// kitty's code points for keys without a character.
namespace kitty {
constexpr std::uint32_t caps_lock = 57358;
constexpr std::uint32_t scroll_lock = 57359;
constexpr std::uint32_t num_lock = 57360;
constexpr std::uint32_t pause = 57362;
constexpr std::uint32_t menu = 57363;
constexpr std::uint32_t keypad_0 = 57399;
constexpr std::uint32_t keypad_9 = 57408;
constexpr std::uint32_t keypad_separator = 57416;
constexpr std::uint32_t first_modifier = 57441; // left Shift; the last is ISO level 5 shift
constexpr std::uint32_t last_modifier = 57454;
constexpr std::uint32_t private_use_first = 0xE000;
constexpr std::uint32_t private_use_last = 0xF8FF;
// Keypad . / * - + Enter =, in kitty's order after keypad 9.
constexpr char keypad_operators[] = {'.', '/', '*', '-', '+', '\r', '='};
// Modifier bits, once 1 is taken off the modifiers parameter.
constexpr std::uint32_t shift = 1;
constexpr std::uint32_t ctrl = 4;
constexpr std::uint32_t caps_lock_on = 64;
// The event field: 1 press, 2 repeat, 3 release.
constexpr std::uint32_t release_event = 3;
} // namespace kitty

// A key the protocols report by a code point of its own (kitty's functional keys, in the Private
// Use Area), in the legacy encoding; `other` for a code point that is a character.
protocol_key functional_key(std::uint32_t code_point) {
    using namespace kitty;
    if (code_point < private_use_first || code_point > private_use_last) {
        return {protocol_kind::other, 0};
    }
    if (code_point == caps_lock || code_point == scroll_lock || code_point == num_lock ||
        code_point == pause || code_point == menu ||
        (code_point >= first_modifier && code_point <= last_modifier)) {
        return {protocol_kind::not_a_key, 0};
    }
    if (code_point >= keypad_0 && code_point <= keypad_9) {
        return {protocol_kind::key, static_cast<int>('0' + (code_point - keypad_0))};
    }
    if (code_point > keypad_9 && code_point < keypad_separator) {
        return {protocol_kind::key, keypad_operators[code_point - keypad_9 - 1]};
    }
    if (code_point == keypad_separator) {
        return {protocol_kind::key, ','};
    }
    // Print Screen, F13 to F35, the keypad's cursor keys, media keys, and any later addition.
    return {protocol_kind::key, 0};
}

// Ctrl plus a key, as the legacy encoding sends it: Ctrl+A to Ctrl+Z are 1 to 26 in either case,
// Ctrl+@ and Ctrl+Space 0, Ctrl+[ \ ] ^ _ 27 to 31, and the digit row as xterm and the VT220
// send it: Ctrl+2 0, Ctrl+3 to Ctrl+7 27 to 31, Ctrl+8 DEL, Ctrl+/ 31. Ctrl changes no other key.
std::uint32_t with_ctrl(std::uint32_t code_point) {
    if (code_point >= 'a' && code_point <= 'z') {
        return code_point - 'a' + 1;
    }
    if (code_point >= '@' && code_point <= '_') {
        return code_point - '@';
    }
    if (code_point >= '3' && code_point <= '7') {
        return code_point - '3' + 27;
    }
    switch (code_point) {
    case ' ':
    case '2':
        return 0;
    case '8':
        return 0x7F;
    case '/':
        return 31;
    default:
        return code_point;
    }
}

struct reported_key {
    std::uint32_t code = 0;
    std::uint32_t shifted = 0; // the code with Shift, where the terminal reports it
    std::uint32_t modifiers = 0;
    std::uint32_t text = 0; // the character typed, where the terminal reports it
};

protocol_key legacy_key(const reported_key& key) {
    using kitty::caps_lock_on;
    using kitty::ctrl;
    using kitty::shift;
    const protocol_key functional = functional_key(key.code);
    if (functional.kind != protocol_kind::other) {
        return functional;
    }
    const std::uint32_t held = key.modifiers > 0 ? key.modifiers - 1 : 0;
    std::uint32_t character = key.code;
    if (key.text != 0) {
        character = key.text;
    } else if ((held & shift) != 0 && key.shifted != 0) {
        character = key.shifted;
    } else if (character >= 'a' && character <= 'z' &&
               ((held & shift) != 0) != ((held & caps_lock_on) != 0)) {
        character = character - 'a' + 'A';
    }
    if ((held & ctrl) != 0) {
        character = with_ctrl(key.code);
    }
    return {protocol_kind::key, first_utf8_byte(character)};
}

} // namespace

protocol_key keyboard_protocol_key(const csi_parameters& sequence, unsigned char final_byte) {
    const auto& fields = sequence.fields;
    if (sequence.count >= 2 && fields[1][1] == kitty::release_event) {
        return {protocol_kind::not_a_key, 0};
    }
    if (final_byte == 'u') {
        reported_key key;
        key.code = fields[0][0];
        key.shifted = fields[0][1];
        key.modifiers = fields[1][0];
        key.text = fields[2][0];
        return legacy_key(key);
    }
    if (final_byte == '~' && sequence.count == 3 && fields[0][0] == 27) {
        reported_key key;
        key.code = fields[2][0];
        key.modifiers = fields[1][0];
        return legacy_key(key);
    }
    return {protocol_kind::other, 0};
}

} // namespace floyd
