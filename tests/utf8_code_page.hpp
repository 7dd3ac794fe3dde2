#pragma once

// A console whose input code page is UTF-8 (65001), for the Windows record loop's tests and
// fuzzer: the first byte of a character's UTF-8 form, as the console's conversion gives it, and
// '?' for a lone surrogate.
#include <cstdint>

namespace floyd_test {

inline char first_utf8_byte(void* /*context*/, const std::uint16_t* units, int count) {
    const std::uint32_t unit = units[0];
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return count == 2 ? '\xF0' : '?';
    }
    if (unit < 0x80) {
        return static_cast<char>(unit);
    }
    return static_cast<char>(unit < 0x800 ? 0xC0 | (unit >> 6) : 0xE0 | (unit >> 12));
}

} // namespace floyd_test
