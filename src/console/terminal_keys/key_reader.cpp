/*
 * Drives the decoder until one key press is settled. The loop in read_one_key keeps a single
 * key_reading for the whole call and passes each byte, pause or failure to its handler, whose
 * progress either ends the loop or sets the next timeout. Once a broken unit has decided the key,
 * that result outlasts whatever the remaining bytes decode to.
 */
#include "console/terminal_keys/key_reader.hpp"

namespace floyd {
namespace {

constexpr unsigned char escape_byte = 0x1B;

// Callers must test `done`, not the result: 0 is a valid code for a special key.
read_progress key_read(std::int32_t result) {
    return {true, result, -1};
}

read_progress wait_for_rest(const key_step& step, const key_waits& waits) {
    return {false, 0, step.short_wait ? waits.short_ms : waits.long_ms};
}

// A byte that did not belong to the unit that just ended begins the next one, behind the ESC it
// followed when that ESC was taken with the unit before.
key_step begin_next_unit(key_decoder& decoder, const key_step& ended, unsigned char byte) {
    if (ended.escape_began_next) {
        feed_key_byte(decoder, escape_byte);
    }
    return feed_key_byte(decoder, byte);
}

} // namespace

read_progress read_key_byte(key_reading& reading, unsigned char byte, const key_waits& waits) {
    key_step step = feed_key_byte(reading.decoder, byte);
    if (step.outcome != key_outcome::need_more && !step.byte_used) {
        // Only the first broken key is stored, so a second broken unit cannot replace it. A broken
        // report stores nothing, and the unit begun by its leftover byte can still supply the key.
        if (step.outcome == key_outcome::key && !reading.key_known) {
            reading.key_known = true;
            reading.result = step.result;
        }
        step = begin_next_unit(reading.decoder, step, byte);
    }
    switch (step.outcome) {
    case key_outcome::need_more:
        return wait_for_rest(step, waits);
    case key_outcome::not_a_key:
        return reading.key_known ? key_read(reading.result) : read_progress{false, 0, -1};
    case key_outcome::key:
        break;
    }
    return key_read(reading.key_known ? reading.result : step.result);
}

read_progress read_key_pause(key_reading& reading) {
    const key_step step = finish_key_on_idle(reading.decoder);
    if (reading.key_known) {
        return key_read(reading.result);
    }
    if (step.outcome == key_outcome::key) {
        return key_read(step.result);
    }
    return {false, 0, -1};
}

read_progress read_key_failure(const key_reading& reading) {
    return key_read(reading.key_known ? reading.result : -1);
}

read_progress read_key_character(key_reading& reading, std::int32_t code) {
    if (reading.key_known) {
        return key_read(reading.result);
    }
    // The ESC is dropped by resetting the decoder, since finishing it as a pause would return Esc
    // and lose the character.
    if (reading.decoder.phase == key_phase::escape) {
        reading.decoder = key_decoder{};
        return key_read(code);
    }
    const key_step step = finish_key_on_idle(reading.decoder);
    return key_read(step.outcome == key_outcome::key ? step.result : code);
}

bool key_reading_begun(const key_reading& reading) {
    return reading.key_known || reading.decoder.phase != key_phase::idle;
}

std::int32_t read_one_key(const byte_source& source, const key_waits& waits) {
    key_reading reading;
    // The first wait is unlimited. With waits of 50 and 500, a lone ESC sets this to 50, and a
    // quiet source then ends it as Esc.
    int timeout_ms = -1;
    for (;;) {
        unsigned char byte = 0;
        read_progress progress{};
        switch (source.next_byte(source.context, timeout_ms, byte)) {
        case byte_wait::byte:
            progress = read_key_byte(reading, byte, waits);
            break;
        case byte_wait::quiet:
            progress = read_key_pause(reading);
            break;
        case byte_wait::failed:
            progress = read_key_failure(reading);
            break;
        }
        if (progress.done) {
            return progress.result;
        }
        timeout_ms = progress.timeout_ms;
    }
}

} // namespace floyd
