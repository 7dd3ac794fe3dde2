// The Windows console event mapping over arbitrary event fields: only key presses end the wait,
// with a code a byte can give, and a press that carries a character gives exactly that.
#include "platform/console_event.hpp"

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
    if (size < 12) {
        return 0;
    }
    const auto kind = static_cast<floyd::console_event_kind>(data[0] % 6);
    floyd::console_key_fields key{};
    key.key_down = (data[1] & 1) != 0;
    std::memcpy(&key.repeat_count, data + 2, 2);
    std::memcpy(&key.virtual_key, data + 4, 2);
    std::memcpy(&key.scan_code, data + 6, 2);
    key.ascii_char = static_cast<char>(data[8]);
    std::memcpy(&key.control_keys, data + 9, 3);

    const floyd::console_verdict verdict = floyd::judge_console_event(kind, key);
    if (!verdict.ends_wait) {
        return 0;
    }
    if (kind != floyd::console_event_kind::key || !key.key_down) {
        broken("something other than a key press ended the wait");
    }
    if (verdict.result < -128 || verdict.result > 127) {
        broken("a code no byte gives");
    }
    if (key.ascii_char != 0 && verdict.result != static_cast<signed char>(key.ascii_char)) {
        broken("a character key gave another code");
    }
    return 0;
}
