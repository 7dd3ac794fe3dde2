// The Windows console event mapping over arbitrary event fields: only key presses (and the
// release of Alt that carries a character) end the wait, with a code a byte can give, and a
// record that carries a character gives exactly that.
#include "keys/console_event.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "console event: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const auto kind = static_cast<floyd::console_event_kind>(data[0] % 6);
    floyd::console_key_fields key{};
    key.key_down = (data[1] & 1) != 0;
    std::memcpy(&key.virtual_key, data + 2, 2);
    key.character = static_cast<char>(data[4]);

    const floyd::console_verdict verdict = floyd::judge_console_event(kind, key);
    if (!verdict.ends_wait) {
        return 0;
    }
    constexpr std::uint16_t alt_key = 0x12;
    const bool alt_release = !key.key_down && key.virtual_key == alt_key && key.character != 0;
    if (kind != floyd::console_event_kind::key || (!key.key_down && !alt_release)) {
        broken("something other than a key press ended the wait");
    }
    if (verdict.result < -128 || verdict.result > 127) {
        broken("a code no byte gives");
    }
    if (key.character != 0 && verdict.result != static_cast<signed char>(key.character)) {
        broken("a character key gave another code");
    }
    return 0;
}
