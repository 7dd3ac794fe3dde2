#include "key_reader.hpp"

#include "key_decoder.hpp"

namespace floyd {
namespace {

int wait_after(const key_step& step, const key_waits& waits) {
    return step.short_wait ? waits.short_ms : waits.long_ms;
}

// A byte that did not belong to the key just read starts the next unit, and it is already off the
// terminal: take the rest of that unit too. The key itself is already known, so a failure or a
// pause here only ends the taking.
void take_rest_of_unit(const byte_source& source, const key_waits& waits, const key_step& ended,
                       unsigned char first) {
    key_decoder decoder;
    if (ended.escape_began_next) {
        feed_key_byte(decoder, 0x1B);
    }
    key_step step = feed_key_byte(decoder, first);
    while (step.outcome == key_outcome::need_more) {
        unsigned char byte = 0;
        if (source.next_byte(source.context, wait_after(step, waits), byte) != byte_wait::byte) {
            return;
        }
        step = feed_key_byte(decoder, byte);
        if (!step.byte_used) {
            step = feed_key_byte(decoder, byte);
        }
    }
}

} // namespace

std::int32_t read_one_key(const byte_source& source, const key_waits& waits) {
    key_decoder decoder;
    int timeout_ms = -1;
    for (;;) {
        unsigned char byte = 0;
        const byte_wait status = source.next_byte(source.context, timeout_ms, byte);
        if (status == byte_wait::failed) {
            return -1;
        }
        key_step step =
            status == byte_wait::quiet ? finish_key_on_idle(decoder) : feed_key_byte(decoder, byte);
        if (step.outcome == key_outcome::not_a_key && !step.byte_used) {
            // A report that ended a byte early: that byte starts what comes next.
            step = feed_key_byte(decoder, byte);
        }
        switch (step.outcome) {
        case key_outcome::need_more:
            timeout_ms = wait_after(step, waits);
            break;
        case key_outcome::not_a_key:
            timeout_ms = -1;
            break;
        case key_outcome::key:
            if (!step.byte_used) {
                take_rest_of_unit(source, waits, step, byte);
            }
            return step.result;
        }
    }
}

} // namespace floyd
