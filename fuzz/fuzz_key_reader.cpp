// The key wait's reading loop over arbitrary terminal input with pauses in it: every key it
// reads takes at least one byte and never reads past the input, every code is one a byte can
// give, and reading key after key always works through the whole input.
//
// Input: terminal bytes, where 0xFE introduces a pause: 0xFE 0xFE is the byte 0xFE itself, 0xFE
// followed by an even byte a pause between the short and the long wait, by an odd byte a pause
// longer than both.
#include "console/terminal_keys/key_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr floyd::key_waits waits{50, 500};
constexpr unsigned char pause_mark = 0xFE;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "key reader: %s\n", what);
    std::abort();
}

struct fuzzed_terminal {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    int quiet_ms; // of the pause the reader is in
    std::size_t bytes_given;
    bool waited_forever;
};

floyd::byte_wait next_byte(void* context, int timeout_ms, unsigned char& byte) {
    auto& terminal = *static_cast<fuzzed_terminal*>(context);
    if (terminal.waited_forever) {
        broken("asked again after the input had failed");
    }
    for (;;) {
        if (terminal.quiet_ms > 0 && timeout_ms >= 0 && terminal.quiet_ms >= timeout_ms) {
            terminal.quiet_ms -= timeout_ms;
            return floyd::byte_wait::quiet;
        }
        terminal.quiet_ms = 0;
        if (terminal.at == terminal.size) {
            if (timeout_ms >= 0) {
                return floyd::byte_wait::quiet;
            }
            terminal.waited_forever = true;
            return floyd::byte_wait::failed;
        }
        const unsigned char next = terminal.data[terminal.at++];
        if (next == pause_mark && terminal.at < terminal.size &&
            terminal.data[terminal.at] != pause_mark) {
            const unsigned char kind = terminal.data[terminal.at++];
            terminal.quiet_ms = (kind & 1) != 0 ? waits.long_ms + 1 : waits.short_ms + 1;
            continue;
        }
        if (next == pause_mark && terminal.at < terminal.size) {
            ++terminal.at;
        }
        byte = next;
        ++terminal.bytes_given;
        return floyd::byte_wait::byte;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzed_terminal terminal{data, size, 0, 0, 0, false};
    const floyd::byte_source source{next_byte, &terminal};
    // Key after key, as successive waits would read them, until the input runs out.
    for (;;) {
        const std::size_t given_before = terminal.bytes_given;
        const std::int32_t result = floyd::read_one_key(source, waits);
        if (terminal.waited_forever) {
            if (result != -1) {
                broken("a key from input that had failed");
            }
            return 0;
        }
        if (result < -128 || result > 127) {
            broken("a code no byte gives");
        }
        // The source counts through the pointer it was given, which cppcheck does not follow.
        // cppcheck-suppress knownConditionTrueFalse
        if (terminal.bytes_given == given_before) {
            broken("a key from no byte at all");
        }
    }
}
