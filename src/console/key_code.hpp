#pragma once

#include <cstdint>

namespace floyd {

// A key's code is its byte as a signed 8-bit value widened, the way the Windows console's one-byte
// console read hands it over: 0x80 and above are negative.
constexpr std::int32_t signed_byte_code(unsigned char byte) {
    return byte < 0x80 ? static_cast<std::int32_t>(byte) : static_cast<std::int32_t>(byte) - 0x100;
}

} // namespace floyd
