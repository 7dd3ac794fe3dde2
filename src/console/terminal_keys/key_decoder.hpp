#pragma once

#include "console/terminal_keys/csi_sequence.hpp"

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
    bool begun = false; // a byte of the sequence after its introducer has been seen
    csi_parameters csi;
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
    // one go, so where the bytes so far are already a key unless more follows at once (the cases
    // key_waits.hpp lists), a short pause means that key (Esc, Alt plus that key, F1). Anywhere
    // else the bytes so far can only be the start of something longer or a rarely typed key
    // (Alt+[, Alt+O, a Latin-1 byte), and a slow link must not split the unit, so the wait is
    // long.
    bool short_wait;
    // False when the byte given did not belong to the key or report that just ended (a broken
    // sequence, a mouse report whose last value was one byte): it starts whatever comes next.
    bool byte_used;
    // With byte_used false: the unit that byte belongs to began with an ESC already taken (an
    // ESC inside a terminal string that did not begin ST).
    bool escape_began_next = false;
};

key_step feed_key_byte(key_decoder& decoder, unsigned char byte);

// Nothing more arrived in time: end what was begun.
key_step finish_key_on_idle(key_decoder& decoder);

} // namespace floyd
