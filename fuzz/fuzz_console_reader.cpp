// The Windows console key wait's reading loop over arbitrary records, with pauses and empty reads
// among them, with and without escape sequences queued as characters: every key it reads takes at
// least one record and never reads past the input, every code is one a byte can give, and reading
// key after key always works through the whole input.
//
// Input: a first byte whose bit 0 says whether sequences are queued, then four bytes a record:
// flags (bit 0 a key event, bit 1 pressed, bits 2 and 3 Left Ctrl and Right Alt held, bits 6 and
// 7 Left Alt and Right Ctrl held, bit 4 a pause longer than every wait before it, bit 5 an empty
// read before it), the virtual-key code, and the UTF-16 unit, low byte first.
#include "console/windows/console_reader.hpp"
#include "utf8_code_page.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr floyd::key_waits waits{50, 500};
constexpr std::size_t record_size = 4;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "console reader: %s\n", what);
    std::abort();
}

struct fuzzed_console {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    bool pause_taken;
    bool empty_taken;
    std::size_t records_given;
    bool failed;
};

floyd::console_read next_record(void* context, int timeout_ms, floyd::console_record& record) {
    auto& console = *static_cast<fuzzed_console*>(context);
    if (console.failed) {
        broken("asked again after the console had failed");
    }
    if (console.at + record_size > console.size) {
        // Nothing more comes: a wait with a time ends quiet, one without it would never end, and
        // the console is taken to have failed.
        if (timeout_ms >= 0) {
            return {floyd::record_wait::quiet, false, 0};
        }
        console.failed = true;
        return {floyd::record_wait::ready, false, 0};
    }
    const std::uint8_t* fields = console.data + console.at;
    if ((fields[0] & 0x10) != 0 && !console.pause_taken && timeout_ms >= 0) {
        console.pause_taken = true;
        return {floyd::record_wait::quiet, false, 0};
    }
    if ((fields[0] & 0x20) != 0 && !console.empty_taken) {
        console.empty_taken = true;
        return {floyd::record_wait::ready, true, 0};
    }
    console.at += record_size;
    console.pause_taken = false;
    console.empty_taken = false;
    ++console.records_given;
    record = {(fields[0] & 1) != 0, (fields[0] & 2) != 0, fields[1],
              static_cast<std::uint16_t>(fields[2] | (fields[3] << 8)),
              static_cast<std::uint32_t>(
                  ((fields[0] & 4) != 0 ? 0x8 : 0) | ((fields[0] & 8) != 0 ? 0x1 : 0) |
                  ((fields[0] & 0x40) != 0 ? 0x2 : 0) | ((fields[0] & 0x80) != 0 ? 0x4 : 0))};
    return {floyd::record_wait::ready, true, 1};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool sequences_queued = (data[0] & 1) != 0;
    fuzzed_console console{data + 1, size - 1, 0, false, false, 0, false};
    const floyd::record_source source{next_record, floyd_test::first_utf8_byte, &console};
    // Key after key, as successive waits would read them, until the input runs out.
    for (;;) {
        const std::size_t before = console.records_given;
        const std::int32_t result = floyd::read_one_console_key(source, waits, sequences_queued);
        if (console.failed) {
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
        if (console.records_given == before) {
            broken("a key that took no record");
        }
    }
}
