#pragma once

#include "console/terminal_keys/key_waits.hpp"

#include <cstdint>

namespace floyd {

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
// passed over and the wait goes on. What happens at a broken unit is key_reading's rule
// (key_decoder.hpp).
std::int32_t read_one_key(const byte_source& source, const key_waits& waits);

} // namespace floyd
