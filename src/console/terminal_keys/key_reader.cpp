#include "console/terminal_keys/key_reader.hpp"

#include "console/terminal_keys/key_decoder.hpp"

namespace floyd {

std::int32_t read_one_key(const byte_source& source, const key_waits& waits) {
    key_reading reading;
    int timeout_ms = -1;
    for (;;) {
        unsigned char byte = 0;
        reading_step step{};
        switch (source.next_byte(source.context, timeout_ms, byte)) {
        case byte_wait::byte:
            step = read_key_byte(reading, byte, waits);
            break;
        case byte_wait::quiet:
            step = read_key_pause(reading);
            break;
        case byte_wait::failed:
            step = read_key_failure(reading);
            break;
        }
        if (step.done) {
            return step.result;
        }
        timeout_ms = step.timeout_ms;
    }
}

} // namespace floyd
