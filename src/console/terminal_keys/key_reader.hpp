#pragma once

#include "console/terminal_keys/key_decoder.hpp"
#include "console/terminal_keys/key_waits.hpp"

#include <cstdint>

namespace floyd {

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

struct read_progress {
    bool done; // the key is read: `result` holds its code
    std::int32_t result;
    int timeout_ms; // otherwise: how long to wait for what comes next, -1 for ever
};

read_progress read_key_byte(key_reading& reading, unsigned char byte, const key_waits& waits);
// Nothing arrived in the time the last progress gave.
read_progress read_key_pause(key_reading& reading);
// The source cannot be read any more: -1, unless the key is already decided.
read_progress read_key_failure(const key_reading& reading);
// A whole character whose code is known arrived where a byte was expected (the Windows console
// hands over a character outside ASCII as one record): after a lone ESC it is Alt plus that key,
// which is the key's own code; a sequence it breaks is the key, the character being a unit of
// its own, taken with it; otherwise the character is the key.
read_progress read_key_character(key_reading& reading, std::int32_t code);
// Whether anything of a key has been read: a byte then belongs to it.
bool key_reading_begun(const key_reading& reading);

enum class byte_wait : std::uint8_t {
    byte,   // a byte arrived in time
    quiet,  // nothing arrived in the time given
    failed, // the terminal cannot be read any more
};

// Where the key wait takes its bytes from: `next_byte` waits at most `timeout_ms` for one byte
// (forever when negative). The terminal's own reading and polling live behind it, so the loop
// below is the same one that the tests and the fuzzer drive with scripted bytes and pauses.
struct byte_source {
    byte_wait (*next_byte)(void* context, int timeout_ms, unsigned char& byte);
    void* context;
};

// Reads exactly one key press and returns its code: a character's byte as a signed 8-bit value
// widened, 0 for a special key, -1 when the source fails first. Reports that are not keys are
// passed over and the wait goes on.
std::int32_t read_one_key(const byte_source& source, const key_waits& waits);

} // namespace floyd
