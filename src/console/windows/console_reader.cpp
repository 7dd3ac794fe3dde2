#include "console/windows/console_reader.hpp"

#include "console/terminal_keys/key_reader.hpp"
#include "console/windows/console_event.hpp"

namespace floyd {
namespace {

constexpr std::uint16_t escape_unit = 0x1B;

bool is_high_surrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool hands_over(const console_record& record) {
    return record.unit != 0 && hands_over_character(record.key_down, record.virtual_key);
}

console_verdict judge(const record_source& source, const console_record& record,
                      const std::uint16_t* units, int count) {
    const char character =
        units[0] == 0 ? '\0' : source.first_code_page_byte(source.context, units, count);
    return judge_console_event({record.key_down, record.virtual_key, character, record.held});
}

struct console_wait {
    const record_source& source;
    const key_waits& waits;
    bool sequences_queued;
    key_reading keys{};
    // A record that handed over a high surrogate, waiting for its low half.
    console_record high{};
    bool high_pending = false;
};

// What comes next leaves the wait as it was.
read_progress wait_on(int timeout_ms) {
    return {false, 0, timeout_ms};
}

read_progress progress_of(const console_verdict& verdict, int timeout_ms) {
    return verdict.ends_wait ? read_progress{true, verdict.result, -1} : wait_on(timeout_ms);
}

// The low half completes the character. Another key press ends it as it is (the conversion then
// gives the code page's default character) and is itself passed over; releases between the halves
// pass.
bool take_low_half(const console_wait& state, const console_record& record,
                   console_verdict& verdict) {
    if (hands_over(record) && is_low_surrogate(record.unit)) {
        const std::uint16_t pair[] = {state.high.unit, record.unit};
        verdict = judge(state.source, state.high, pair, 2);
        return true;
    }
    if (record.key_down) {
        verdict = judge(state.source, state.high, &state.high.unit, 1);
        return true;
    }
    return false;
}

// Under VT input, keys typed before the wait sit in the queue as the characters of their escape
// sequences: a press of ESC, and every press after it while the key it began is being read, is
// read as a terminal's bytes (key_reading's rules, the same as the terminal's byte loop).
bool in_sequence(const console_wait& state, const console_record& record) {
    return state.sequences_queued && record.key_down &&
           (key_reading_begun(state.keys) || record.unit == escape_unit);
}

read_progress take_sequence_record(console_wait& state, const console_record& record) {
    if (record.unit != 0 && record.unit < 0x80) {
        return read_key_byte(state.keys, static_cast<unsigned char>(record.unit), state.waits);
    }
    const console_verdict verdict = judge(state.source, record, &record.unit, 1);
    if (record.unit != 0 && verdict.ends_wait) {
        return read_key_character(state.keys, verdict.result);
    }
    // A key that yields no character cannot be part of a sequence: what was begun ends as a
    // pause would end it, and the key then counts as itself.
    const read_progress ended = read_key_pause(state.keys);
    return ended.done ? ended : progress_of(verdict, -1);
}

read_progress take_key_record(console_wait& state, const console_record& record, int timeout_ms) {
    console_verdict verdict{false, 0};
    if (state.high_pending) {
        if (!take_low_half(state, record, verdict)) {
            return wait_on(timeout_ms);
        }
        state.high_pending = false;
    } else if (hands_over(record) && is_high_surrogate(record.unit)) {
        state.high = record;
        state.high_pending = true;
        return wait_on(timeout_ms);
    } else if (in_sequence(state, record)) {
        return take_sequence_record(state, record);
    } else {
        verdict = judge(state.source, record, &record.unit, 1);
    }
    return progress_of(verdict, timeout_ms);
}

} // namespace

std::int32_t read_one_console_key(const record_source& source, const key_waits& waits,
                                  bool sequences_queued) {
    console_wait state{source, waits, sequences_queued};
    int timeout_ms = -1;
    for (;;) {
        console_record record;
        read_progress progress = wait_on(timeout_ms);
        const console_read got = source.next_record(source.context, timeout_ms, record);
        switch (got.wait) {
        case record_wait::ready:
            if (!got.succeeded) {
                progress = read_key_failure(state.keys);
            } else if (got.read != 0 && record.is_key) {
                progress = take_key_record(state, record, timeout_ms);
            }
            break;
        case record_wait::quiet:
            progress = read_key_pause(state.keys);
            break;
        case record_wait::failed:
            progress = read_key_failure(state.keys);
            break;
        }
        if (progress.done) {
            return progress.result;
        }
        timeout_ms = progress.timeout_ms;
    }
}

} // namespace floyd
