#pragma once

#include "console/terminal_keys/key_reader.hpp"

namespace floyd {

// The byte source of the held terminal: one byte at most `timeout_ms` away (forever when
// negative), a key typed before raw mode took effect given back as the key sent it. Job-control
// signals can arrive only while it sleeps. `context` is unused.
byte_wait read_terminal_byte(void* context, int timeout_ms, unsigned char& byte);

} // namespace floyd
