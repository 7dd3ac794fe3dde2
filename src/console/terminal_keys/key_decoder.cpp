#include "console/terminal_keys/key_decoder.hpp"

#include "console/terminal_keys/character_code.hpp"

namespace floyd {
namespace {

constexpr unsigned char escape_byte = 0x1B;
constexpr unsigned char bell_byte = 0x07;
constexpr unsigned char csi_8bit = 0x9B;
constexpr unsigned char ss3_8bit = 0x8F;
constexpr unsigned char st_8bit = 0x9C;
// What ends a bracketed paste.
constexpr char paste_end[] = "\033[201~";
constexpr std::uint8_t paste_end_length = sizeof paste_end - 1;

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

key_step finish_csi(key_decoder& decoder, unsigned char final_byte) {
    const csi_meaning meaning = csi_sequence_meaning(decoder.csi, final_byte);
    switch (meaning.kind) {
    case csi_kind::key:
        break;
    case csi_kind::not_a_key:
        return end_without_key(decoder);
    case csi_kind::paste_begins:
        // A paste is not a key press: what is pasted is passed over, up to the end marker.
        begin_sequence(decoder, key_phase::paste);
        return wait_for_more(false);
    }
    return end_with_key(decoder, meaning.code);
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
        if (decoder.csi.intermediate != 0) {
            return end_with_key(decoder, 0, false); // parameters after intermediates: broken
        }
        take_csi_parameter(decoder.csi, byte, first);
        return wait_for_more(false);
    }
    if (is_intermediate_byte(byte)) {
        // rxvt ends Shift+key with '$' where others put '~': "ESC [ 2 $" is Shift+Insert.
        if (byte == '$' && decoder.csi.marker == 0 && decoder.csi.intermediate == 0 &&
            decoder.csi.count == 1) {
            return end_with_key(decoder, 0);
        }
        decoder.csi.intermediate = byte;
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

} // namespace floyd
