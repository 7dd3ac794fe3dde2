#pragma once

#include "console/terminal_keys/key_waits.hpp"

#include <cstddef>
#include <cstdint>

namespace floyd {

// Turns the bytes a terminal sends into key presses, one byte at a time, so that exactly the
// bytes of one key are taken and a later key stays queued for whoever reads the terminal next.
enum class key_phase : std::uint8_t {
    idle,        // nothing of a key seen yet
    escape,      // after ESC: a lone Esc, Alt plus a key, or the start of a sequence
    utf8,        // inside a multi-byte UTF-8 character
    csi,         // after ESC [
    linux_fkey,  // after ESC [ [: one more byte names F1..F5
    x10_mouse,   // after ESC [ M: three values follow (a byte each, or UTF-8), or none (SCO F1)
    ss3,         // after ESC O
    text,        // inside what may be a terminal string (DCS, OSC, APC, PM, SOS) up to ST or BEL
    text_escape, // ESC inside such a string: ST only if a backslash follows
    paste,       // between the bracketed-paste markers ESC [ 200 ~ and ESC [ 201 ~
};

struct key_decoder {
    key_phase phase = key_phase::idle;
    // The UTF-8 lead byte, the byte that opened a string (the key after ESC, or an 8-bit string
    // control), the 8-bit CSI or SS3 that opened a sequence (0 when ESC [ or ESC O did), or in a
    // mouse report a UTF-8 lead whose continuation may follow.
    unsigned char lead = 0;
    // UTF-8 continuation bytes or mouse values still to come; in a paste, how much of the end
    // marker has been seen.
    std::uint8_t remaining = 0;
    bool begun = false;          // a byte of the sequence after its introducer has been seen
    unsigned char marker = 0;    // CSI private marker ('<', '=', '>', '?'), or 0
    std::uint8_t parameters = 0; // CSI parameters begun (saturating)
    std::uint8_t sub_field = 0;  // ':'-separated field of the current parameter
    // The first three fields of the first three parameters (saturating; 0 when absent): enough
    // for `code:shifted:base ; modifiers:event ; text` of the keyboard protocols.
    std::uint32_t fields[3][3]{};
    unsigned char intermediate = 0; // the CSI intermediate byte last seen, or 0
};

enum class key_outcome : std::uint8_t {
    need_more, // the bytes so far are the start of something longer
    key,       // a key press ended: `result` holds its code
    not_a_key, // a terminal report (focus, mouse, paste marker, string) was passed over
};

struct key_step {
    key_outcome outcome;
    int result;
    // With need_more: how long to wait for the next byte. A terminal writes what one key sends in
    // one go, so after a lone ESC, or ESC and a key that can open a terminal string, a short
    // pause already means a key (Esc, Alt plus that key). Anywhere else the bytes so far can only
    // be the start of something longer or a rarely typed key (Alt+[, Alt+O, a Latin-1 byte), and
    // a slow link must not split the unit, so the wait is long.
    bool short_wait;
    // False when the byte given did not belong to the key or report that just ended (a broken
    // sequence, a mouse report whose last value was one byte): it starts whatever comes next.
    bool byte_used;
    // With byte_used false: the unit that byte belongs to began with an ESC already taken (an
    // ESC inside a terminal string that did not begin ST).
    bool escape_began_next = false;
};

key_step feed_key_byte(key_decoder& decoder, unsigned char byte);

// A key typed before raw mode took effect went through the terminal's cooked-mode input
// translation: with ICRNL, Enter's carriage return arrived as a line feed; with INLCR, a line
// feed as a carriage return. A line feed under ICRNL alone could also have been Ctrl+J; Enter is
// by far the likelier key.
struct input_translation {
    bool cr_became_nl = false;
    bool nl_became_cr = false;
};

// Gives back the byte the key sent.
unsigned char undo_input_translation(unsigned char byte, const input_translation& translation);

// Nothing more arrived in time: end what was begun.
key_step finish_key_on_idle(key_decoder& decoder);

// Reading one key press from what a terminal sends, as bytes and pauses: the decoder's steps
// turned into what the reader does next, for the terminal's byte loop and the Windows console's
// record loop alike. A byte that breaks a unit ends the key begun so far, which is the result;
// the rest of the unit that byte begins is taken too (and of the next, while each is broken), so
// that no tail is left for the shell. After a complete key nothing more is read.
struct key_reading {
    key_decoder decoder;
    bool key_known = false; // the key is decided, and the rest of a unit is being taken
    std::int32_t result = 0;
};

struct reading_step {
    bool done; // the key is read: `result` holds its code
    std::int32_t result;
    int timeout_ms; // otherwise: how long to wait for what comes next, -1 for ever
};

reading_step read_key_byte(key_reading& reading, unsigned char byte, const key_waits& waits);
// Nothing arrived in the time the last step gave.
reading_step read_key_pause(key_reading& reading);
// The source cannot be read any more: -1, unless the key is already decided.
reading_step read_key_failure(const key_reading& reading);
// A whole character whose code is known arrived where a byte was expected (the Windows console
// hands over a character outside ASCII as one record): after a lone ESC it is Alt plus that key,
// which is the key's own code; a sequence it breaks is the key, the character being a unit of
// its own, taken with it; otherwise the character is the key.
reading_step read_key_character(key_reading& reading, std::int32_t code);
// Whether anything of a key has been read: a byte then belongs to it.
bool key_reading_begun(const key_reading& reading);

} // namespace floyd
