#pragma once

#include "console/key_code.hpp"

#include <cstdint>

namespace floyd {

// The code a terminal's byte gives as a key. Backspace is 8 on Windows whether this terminal
// sends DEL or ^H for it.
constexpr std::int32_t character_code(unsigned char byte) {
    return byte == 0x7F ? 8 : signed_byte_code(byte);
}

} // namespace floyd
