#include "console/terminal_keys/key_decoder.hpp"

#include "console/key_code.hpp"

#include <cstring>

namespace floyd {
namespace {

constexpr unsigned char escape_byte = 0x1B;
constexpr unsigned char bell_byte = 0x07;
constexpr unsigned char csi_8bit = 0x9B;
constexpr unsigned char ss3_8bit = 0x8F;
constexpr unsigned char st_8bit = 0x9C;
constexpr std::uint32_t saturation = 0xFFFFFF;
// What ends a bracketed paste.
constexpr char paste_end[] = "\033[201~";
constexpr std::uint8_t paste_end_length = sizeof paste_end - 1;

// The code a key yields, as a signed 8-bit value widened. Backspace is 8 on Windows
// whether this terminal sends DEL or ^H for it.
int character_code(unsigned char byte) {
    if (byte == 0x7F) {
        return 8;
    }
    return signed_byte_code(byte);
}

std::uint8_t utf8_continuations(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return 0;
}

bool is_parameter_byte(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool is_final_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

bool opens_string(unsigned char byte) {
    return byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X';
}

// DCS, SOS, OSC, PM and APC as a terminal in 8-bit mode sends them: the 7-bit ESC P, ESC X,
// ESC ], ESC ^ and ESC _ in one byte each.
bool opens_8bit_string(unsigned char byte) {
    return byte == 0x90 || byte == 0x98 || byte == 0x9D || byte == 0x9E || byte == 0x9F;
}

bool is_utf8_continuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

key_step wait_for_more(bool short_wait) {
    return {key_outcome::need_more, 0, short_wait, true};
}

key_step end_with_key(key_decoder& decoder, int result, bool byte_used = true) {
    decoder = key_decoder{};
    return {key_outcome::key, result, false, byte_used};
}

key_step end_without_key(key_decoder& decoder, bool byte_used = true) {
    decoder = key_decoder{};
    return {key_outcome::not_a_key, 0, false, byte_used};
}

void begin_sequence(key_decoder& decoder, key_phase phase) {
    decoder = key_decoder{};
    decoder.phase = phase;
}

key_step start_character(key_decoder& decoder, unsigned char byte) {
    if (byte == escape_byte) {
        begin_sequence(decoder, key_phase::escape);
        return wait_for_more(true);
    }
    // Terminals in 8-bit mode send CSI and SS3 as one byte each. In UTF-8 neither can begin a
    // character, and in the ISO 8859 pages both are controls, not characters.
    if (byte == csi_8bit || byte == ss3_8bit) {
        begin_sequence(decoder, byte == csi_8bit ? key_phase::csi : key_phase::ss3);
        decoder.lead = byte;
        return wait_for_more(false);
    }
    // The same goes for the string controls, which open late replies as ESC ] and the others do,
    // and are told from a key the same way: by what follows at once.
    if (opens_8bit_string(byte)) {
        begin_sequence(decoder, key_phase::text);
        decoder.lead = byte;
        return wait_for_more(true);
    }
    const std::uint8_t continuations = utf8_continuations(byte);
    if (continuations != 0) {
        begin_sequence(decoder, key_phase::utf8);
        decoder.lead = byte;
        decoder.remaining = continuations;
        return wait_for_more(false);
    }
    return end_with_key(decoder, character_code(byte));
}

key_step after_escape(key_decoder& decoder, unsigned char byte) {
    if (byte == '[') {
        begin_sequence(decoder, key_phase::csi);
        return wait_for_more(false);
    }
    if (byte == 'O') {
        begin_sequence(decoder, key_phase::ss3);
        return wait_for_more(false);
    }
    if (opens_string(byte)) {
        // Alt plus this key, or the start of a late reply to some other program's query. floyd
        // asks the terminal nothing, and a reply comes in one burst, so only a byte that follows
        // at once can begin one.
        begin_sequence(decoder, key_phase::text);
        decoder.lead = byte;
        return wait_for_more(true);
    }
    // Alt plus a key is that key's own code; urxvt sends Alt plus a special key as ESC followed
    // by the key's own sequence, so a second ESC starts over.
    return start_character(decoder, byte);
}

key_step in_utf8(key_decoder& decoder, unsigned char byte) {
    if (byte < 0x80 || byte > 0xBF) {
        return end_with_key(decoder, character_code(decoder.lead), false);
    }
    if (--decoder.remaining == 0) {
        return end_with_key(decoder, character_code(decoder.lead));
    }
    return wait_for_more(false);
}

// The first byte of a character's UTF-8 form, as a signed 8-bit value widened: the code a
// terminal that types that character in UTF-8 gives.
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

// What a key the keyboard protocols report by a code point of its own (kitty's functional keys,
// in the Private Use Area) is in the legacy encoding.
enum class functional_key : std::uint8_t { none, not_a_key, special, character };

struct functional_verdict {
    functional_key kind;
    int code;
};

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
} // namespace kitty

functional_verdict judge_functional_key(std::uint32_t code_point) {
    using namespace kitty;
    if (code_point < private_use_first || code_point > private_use_last) {
        return {functional_key::none, 0};
    }
    if (code_point == caps_lock || code_point == scroll_lock || code_point == num_lock ||
        code_point == pause || code_point == menu ||
        (code_point >= first_modifier && code_point <= last_modifier)) {
        return {functional_key::not_a_key, 0};
    }
    if (code_point >= keypad_0 && code_point <= keypad_9) {
        return {functional_key::character, static_cast<int>('0' + (code_point - keypad_0))};
    }
    if (code_point > keypad_9 && code_point < keypad_separator) {
        return {functional_key::character, keypad_operators[code_point - keypad_9 - 1]};
    }
    if (code_point == keypad_separator) {
        return {functional_key::character, ','};
    }
    // Print Screen, F13 to F35, the keypad's cursor keys, media keys, and any later addition.
    return {functional_key::special, 0};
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

// A key of the kitty keyboard protocol (CSI code:shifted:base ; modifiers:event ; text u) or of
// xterm's modifyOtherKeys (CSI 27 ; modifiers ; code ~), as the code the same key gives in the
// legacy encoding.
struct protocol_fields {
    std::uint32_t code = 0;
    std::uint32_t shifted = 0; // the code with Shift, where the terminal reports it
    std::uint32_t modifiers = 0;
    std::uint32_t text = 0; // the character typed, where the terminal reports it
};

key_step protocol_key(key_decoder& decoder, const protocol_fields& key) {
    const std::uint32_t code = key.code;
    const std::uint32_t shifted = key.shifted;
    const std::uint32_t modifiers = key.modifiers;
    const std::uint32_t text = key.text;
    using kitty::caps_lock_on;
    using kitty::ctrl;
    using kitty::shift;
    const std::uint32_t held = modifiers > 0 ? modifiers - 1 : 0;
    const functional_verdict functional = judge_functional_key(code);
    if (functional.kind == functional_key::not_a_key) {
        return end_without_key(decoder); // a modifier or lock key on its own
    }
    if (functional.kind != functional_key::none) {
        return end_with_key(decoder, functional.code);
    }
    switch (code) {
    case 27:
    case 13:
    case 9:
        return end_with_key(decoder, static_cast<int>(code));
    case 127:
    case 8:
        return end_with_key(decoder, 8); // Backspace
    default:
        break;
    }
    std::uint32_t character = code;
    if (text != 0) {
        character = text;
    } else if ((held & shift) != 0 && shifted != 0) {
        character = shifted;
    } else if (character >= 'a' && character <= 'z' &&
               ((held & shift) != 0) != ((held & caps_lock_on) != 0)) {
        character = character - 'a' + 'A';
    }
    if ((held & ctrl) != 0) {
        character = with_ctrl(code);
    }
    return end_with_key(decoder, first_utf8_byte(character));
}

// The replies to queries that carry a private marker (device attributes, DECXCPR, DECRPM, the
// kitty flags, window and terminal-parameter reports) end in one of these; keys that carry a
// marker (xterm's cursor keys with modifyCursorKeys at 3, DEC and Wyse print keys) end in a
// key's final byte.
bool is_reply_final(unsigned char final_byte) {
    constexpr char reply_finals[] = "cRuntxy"; // y: DECRPM, CSI ? mode ; value $ y
    return final_byte != 0 && std::strchr(reply_finals, final_byte) != nullptr;
}

// SGR (CSI < b;x;y M or m), urxvt (CSI b;x;y M) and DEC locator (CSI Pe;Pb;Pr;Pc;Pp & w)
// reports. X10 reports have a phase of their own.
bool is_mouse_report(const key_decoder& decoder, unsigned char final_byte) {
    if (decoder.marker == '<') {
        return final_byte == 'M' || final_byte == 'm';
    }
    if (decoder.marker != 0) {
        return false;
    }
    if (decoder.intermediate == 0) {
        return final_byte == 'M' && decoder.parameters == 3;
    }
    return decoder.intermediate == '&' && final_byte == 'w';
}

key_step finish_csi(key_decoder& decoder, unsigned char final_byte) {
    constexpr std::uint32_t release_event = 3;
    const bool plain = decoder.marker == 0 && decoder.intermediate == 0;
    const auto& fields = decoder.fields;
    if (is_mouse_report(decoder, final_byte)) {
        return end_without_key(decoder);
    }
    if (decoder.marker == '?' || decoder.marker == '>') {
        if (is_reply_final(final_byte)) {
            return end_without_key(decoder); // a late reply to some other program's query
        }
        return end_with_key(decoder, 0);
    }
    if (plain && decoder.parameters == 0 && (final_byte == 'I' || final_byte == 'O')) {
        return end_without_key(decoder); // focus in, focus out
    }
    if (plain && final_byte == '~' && decoder.parameters == 1 && fields[0][0] == 200) {
        // A paste is not a key press: what is pasted is passed over, up to the end marker.
        begin_sequence(decoder, key_phase::paste);
        return wait_for_more(false);
    }
    if (plain && final_byte == '~' && decoder.parameters == 1 && fields[0][0] == 201) {
        return end_without_key(decoder); // an end marker on its own
    }
    if (plain && decoder.parameters >= 2 && fields[1][1] == release_event) {
        return end_without_key(decoder); // a key released, in the kitty protocol's event field
    }
    if (plain && final_byte == 'u') {
        protocol_fields kitty;
        kitty.code = fields[0][0];
        kitty.shifted = fields[0][1];
        kitty.modifiers = fields[1][0];
        kitty.text = fields[2][0];
        return protocol_key(decoder, kitty);
    }
    if (plain && final_byte == '~' && decoder.parameters == 3 && fields[0][0] == 27) {
        protocol_fields other_keys;
        other_keys.code = fields[2][0];
        other_keys.modifiers = fields[1][0];
        return protocol_key(decoder, other_keys);
    }
    if (plain && final_byte == 'Z') {
        return end_with_key(decoder, 9); // Shift+Tab is Tab on Windows
    }
    return end_with_key(decoder, 0);
}

// Keeps what telling the sequences apart needs: the private marker, how many parameters there
// are, and the first fields of the first parameters.
void take_csi_parameter(key_decoder& decoder, unsigned char byte, bool first) {
    if (first && byte >= '<') {
        decoder.marker = byte;
        return;
    }
    if (decoder.parameters == 0) {
        decoder.parameters = 1;
    }
    if (byte == ';') {
        if (decoder.parameters < 0xFF) {
            ++decoder.parameters;
        }
        decoder.sub_field = 0;
        return;
    }
    if (byte == ':') {
        if (decoder.sub_field < 0xFF) {
            ++decoder.sub_field;
        }
        return;
    }
    const std::size_t parameter = decoder.parameters - 1U;
    if (byte <= '9' && parameter < 3 && decoder.sub_field < 3) {
        std::uint32_t& field = decoder.fields[parameter][decoder.sub_field];
        if (field < saturation) {
            field = field * 10 + (byte - '0');
        }
    }
}

key_step in_csi(key_decoder& decoder, unsigned char byte) {
    const bool first = !decoder.begun;
    decoder.begun = true;
    if (first && byte == '[') {
        decoder.phase = key_phase::linux_fkey;
        return wait_for_more(false);
    }
    if (first && byte == 'M') {
        // An X10 mouse report's three bytes come in the same write; with nothing after it at
        // once, this is F1 in the SCO layout.
        decoder.phase = key_phase::x10_mouse;
        decoder.lead = 0; // from here on: a UTF-8 lead among the report's values
        decoder.remaining = 3;
        return wait_for_more(true);
    }
    if (is_parameter_byte(byte)) {
        if (decoder.intermediate != 0) {
            return end_with_key(decoder, 0, false); // parameters after intermediates: broken
        }
        take_csi_parameter(decoder, byte, first);
        return wait_for_more(false);
    }
    if (is_intermediate_byte(byte)) {
        // rxvt ends Shift+key with '$' where others put '~': "ESC [ 2 $" is Shift+Insert.
        if (byte == '$' && decoder.marker == 0 && decoder.intermediate == 0 &&
            decoder.parameters == 1) {
            return end_with_key(decoder, 0);
        }
        decoder.intermediate = byte;
        return wait_for_more(false);
    }
    if (is_final_byte(byte)) {
        return finish_csi(decoder, byte);
    }
    return end_with_key(decoder, 0, false);
}

// Application keypad keys arrive as SS3 plus a letter; they give the character on the key.
int ss3_code(unsigned char final_byte) {
    if (final_byte == 'M' || final_byte == 'I' || (final_byte >= 'j' && final_byte <= 'y')) {
        return final_byte - 0x40; // M: Enter (13), I: Tab (9), j..y: * + , - . / 0..9
    }
    if (final_byte == 'X') {
        return '=';
    }
    return 0;
}

key_step in_ss3(key_decoder& decoder, unsigned char byte) {
    const bool first = !decoder.begun;
    decoder.begun = true;
    if (is_parameter_byte(byte)) {
        return wait_for_more(false);
    }
    if (first && byte == ' ') {
        return end_with_key(decoder, ' ');
    }
    if (is_final_byte(byte)) {
        return end_with_key(decoder, ss3_code(byte));
    }
    return end_with_key(decoder, 0, false);
}

// A terminal's reply string is text: printable ASCII, or bytes of UTF-8 in a window title.
bool fits_in_string(unsigned char byte) {
    return (byte >= 0x20 && byte != 0x7F) || byte == escape_byte || byte == bell_byte;
}

// What looked like a string was not one: it was Alt plus the key that opened it (or the 8-bit
// byte's own code), and the byte that showed it starts whatever comes next.
key_step not_a_string(key_decoder& decoder) {
    return end_with_key(decoder, character_code(decoder.lead), false);
}

key_step in_text(key_decoder& decoder, unsigned char byte) {
    // The 8-bit ST ends only a string that an 8-bit control opened: in a 7-bit one it may be a
    // byte of a UTF-8 window title.
    if (byte == bell_byte || (byte == st_8bit && decoder.lead >= 0x80)) {
        return end_without_key(decoder);
    }
    if (!fits_in_string(byte)) {
        return not_a_string(decoder);
    }
    if (byte == escape_byte) {
        decoder.phase = key_phase::text_escape;
    }
    return wait_for_more(false);
}

key_step in_text_escape(key_decoder& decoder, unsigned char byte) {
    if (byte == '\\') {
        return end_without_key(decoder);
    }
    key_step step = not_a_string(decoder);
    step.escape_began_next = true;
    return step;
}

key_step in_paste(key_decoder& decoder, unsigned char byte) {
    if (byte == static_cast<unsigned char>(paste_end[decoder.remaining])) {
        if (++decoder.remaining == paste_end_length) {
            return end_without_key(decoder);
        }
    } else {
        decoder.remaining = byte == escape_byte ? 1 : 0;
    }
    return wait_for_more(false);
}

// One value of an X10 mouse report. With the UTF-8 form (mode 1005) a value of 128 or more, a
// column or row past 95, is two bytes, a lead and a continuation; in the plain form every value
// is one byte, 0x80 and above included. A lead followed by a continuation is taken for one value:
// read as the plain form, the report would then be a value short, and a pause ends it all the
// same, where the other way round its last byte would be left over as a key.
key_step in_x10_mouse(key_decoder& decoder, unsigned char byte) {
    if (decoder.lead != 0) {
        decoder.lead = 0;
        if (is_utf8_continuation(byte)) {
            if (--decoder.remaining == 0) {
                return end_without_key(decoder);
            }
            return wait_for_more(false);
        }
        // The lead was a plain one-byte value, and this byte is the next one.
        if (--decoder.remaining == 0) {
            return end_without_key(decoder, false);
        }
    }
    if (utf8_continuations(byte) == 1) {
        decoder.lead = byte;
        return wait_for_more(false);
    }
    if (--decoder.remaining == 0) {
        return end_without_key(decoder);
    }
    return wait_for_more(false);
}

// What ESC [ or ESC O (or their 8-bit forms) alone were: Alt+[ or Alt+O, or the 8-bit byte's own
// code.
int introducer_code(const key_decoder& decoder, unsigned char seven_bit_final) {
    return decoder.lead != 0 ? character_code(decoder.lead) : seven_bit_final;
}

} // namespace

key_step feed_key_byte(key_decoder& decoder, unsigned char byte) {
    switch (decoder.phase) {
    case key_phase::idle:
        return start_character(decoder, byte);
    case key_phase::escape:
        return after_escape(decoder, byte);
    case key_phase::utf8:
        return in_utf8(decoder, byte);
    case key_phase::csi:
        return in_csi(decoder, byte);
    case key_phase::linux_fkey:
        if (is_final_byte(byte)) {
            return end_with_key(decoder, 0);
        }
        return end_with_key(decoder, 0, false);
    case key_phase::x10_mouse:
        return in_x10_mouse(decoder, byte);
    case key_phase::ss3:
        return in_ss3(decoder, byte);
    case key_phase::text:
        return in_text(decoder, byte);
    case key_phase::text_escape:
        return in_text_escape(decoder, byte);
    case key_phase::paste:
        return in_paste(decoder, byte);
    }
    return end_with_key(decoder, 0);
}

unsigned char undo_input_translation(unsigned char byte, const input_translation& translation) {
    if (byte == '\n' && translation.cr_became_nl) {
        return '\r';
    }
    if (byte == '\r' && translation.nl_became_cr) {
        return '\n';
    }
    return byte;
}

key_step finish_key_on_idle(key_decoder& decoder) {
    switch (decoder.phase) {
    case key_phase::idle:
        return end_without_key(decoder);
    case key_phase::escape:
        return end_with_key(decoder, 27);
    case key_phase::utf8:
        return end_with_key(decoder, character_code(decoder.lead));
    case key_phase::csi:
        // ESC [ and nothing more is Alt+[; a sequence cut short was still a special key.
        return end_with_key(decoder, decoder.begun ? 0 : introducer_code(decoder, '['));
    case key_phase::ss3:
        return end_with_key(decoder, decoder.begun ? 0 : introducer_code(decoder, 'O'));
    case key_phase::linux_fkey:
        return end_with_key(decoder, 0);
    case key_phase::text:
    case key_phase::text_escape:
        // A reply never pauses before its end: this was Alt+P, Alt+], ... (or an 8-bit byte) and
        // what was typed after it at once.
        return end_with_key(decoder, character_code(decoder.lead));
    case key_phase::x10_mouse:
        // Nothing after CSI M: the SCO layout's F1. A mouse report cut short is no key.
        if (decoder.remaining == 3 && decoder.lead == 0) {
            return end_with_key(decoder, 0);
        }
        return end_without_key(decoder);
    case key_phase::paste:
        // A paste that pauses before its end marker is over as far as anyone can tell.
        return end_without_key(decoder);
    }
    return end_without_key(decoder);
}

namespace {

reading_step finished(std::int32_t result) {
    return {true, result, -1};
}

reading_step after(const key_step& step, const key_waits& waits) {
    return {false, 0, step.short_wait ? waits.short_ms : waits.long_ms};
}

// A byte that did not belong to the unit that just ended begins the next one, behind the ESC it
// followed when that ESC was taken with the unit before.
key_step begin_next_unit(key_decoder& decoder, const key_step& ended, unsigned char byte) {
    if (ended.escape_began_next) {
        feed_key_byte(decoder, escape_byte);
    }
    return feed_key_byte(decoder, byte);
}

} // namespace

reading_step read_key_byte(key_reading& reading, unsigned char byte, const key_waits& waits) {
    key_step step = feed_key_byte(reading.decoder, byte);
    if (step.outcome != key_outcome::need_more && !step.byte_used) {
        if (step.outcome == key_outcome::key && !reading.key_known) {
            reading.key_known = true;
            reading.result = step.result;
        }
        step = begin_next_unit(reading.decoder, step, byte);
    }
    switch (step.outcome) {
    case key_outcome::need_more:
        return after(step, waits);
    case key_outcome::not_a_key:
        return reading.key_known ? finished(reading.result) : reading_step{false, 0, -1};
    case key_outcome::key:
        break;
    }
    return finished(reading.key_known ? reading.result : step.result);
}

reading_step read_key_pause(key_reading& reading) {
    const key_step step = finish_key_on_idle(reading.decoder);
    if (reading.key_known) {
        return finished(reading.result);
    }
    if (step.outcome == key_outcome::key) {
        return finished(step.result);
    }
    return {false, 0, -1};
}

reading_step read_key_failure(const key_reading& reading) {
    return finished(reading.key_known ? reading.result : -1);
}

reading_step read_key_character(key_reading& reading, std::int32_t code) {
    if (reading.key_known) {
        return finished(reading.result);
    }
    if (reading.decoder.phase == key_phase::escape) {
        reading.decoder = key_decoder{};
        return finished(code);
    }
    const key_step step = finish_key_on_idle(reading.decoder);
    return finished(step.outcome == key_outcome::key ? step.result : code);
}

bool key_reading_begun(const key_reading& reading) {
    return reading.key_known || reading.decoder.phase != key_phase::idle;
}

} // namespace floyd
