/*
 * Turns a stream of console records into one key code. A key record goes first to the surrogate
 * pairing, then to the escape sequence decoder, and is judged by itself when neither takes it.
 * These steps share one `reading`, which lasts for a single call. It also holds the timeout of the
 * next read, so a step that moves the decoder into or out of a sequence has to set that as well.
 */
#include "console_reader.hpp"

#include "console_event.hpp"
#include "keys/terminal_bytes/key_decoder.hpp"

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
    // Unit 0 skips the conversion: a key without a character is judged with '\0', by its virtual
    // key and held keys.
    const char character =
        units[0] == 0 ? '\0' : source.first_code_page_byte(source.context, units, count);
    return judge_console_event({record.key_down, record.virtual_key, character, record.held});
}

struct reading {
    const record_source& source;
    const key_waits& waits;
    bool sequences_queued;
    key_decoder decoder{};
    // Negative waits forever, right while the decoder is idle; inside a sequence this is one of
    // `waits`.
    int timeout_ms = -1;
    // A record that handed over a high surrogate, waiting for its low half.
    console_record high{};
    bool high_pending = false;
};

// The low half completes the character. Another key press ends it as it is (the conversion then
// gives the code page's default character) and is itself passed over; releases between the halves
// pass.
bool take_low_half(const reading& state, const console_record& record, console_verdict& verdict) {
    if (hands_over(record) && is_low_surrogate(record.unit)) {
        const std::uint16_t pair[] = {state.high.unit, record.unit};
        // The high half's record supplies the virtual key and held keys; the low one adds only its
        // unit.
        verdict = judge(state.source, state.high, pair, 2);
        return true;
    }
    if (record.key_down) {
        verdict = judge(state.source, state.high, &state.high.unit, 1);
        return true;
    }
    return false;
}

enum class sequence_step : std::uint8_t { not_in_one, goes_on, ended };

// Escape sequences queued as characters, fed to the terminal key decoder. A record that cannot
// be part of one ends what was begun as it is.
sequence_step take_sequence_record(reading& state, const console_record& record,
                                   std::int32_t& result) {
    const bool inside = state.decoder.phase != key_phase::idle;
    // A release leaves the decoder and its timeout as they are. While idle only ESC opens a
    // sequence, so a unit such as 0x9B is judged as an ordinary character.
    if (!state.sequences_queued || !record.key_down || (!inside && record.unit != escape_unit)) {
        return sequence_step::not_in_one;
    }
    key_step step{};
    if (record.unit != 0 && record.unit < 0x80) {
        const auto byte = static_cast<unsigned char>(record.unit);
        step = feed_key_byte(state.decoder, byte);
        if (step.outcome == key_outcome::not_a_key && !step.byte_used) {
            step = feed_key_byte(state.decoder, byte);
        }
    } else {
        // Reached only inside a sequence, by unit 0 or a unit of 0x80 and above. After a lone ESC
        // this gives 27 and the record is passed over; inside a paste no key results, so the
        // record goes on to be judged itself.
        step = finish_key_on_idle(state.decoder);
        if (step.outcome != key_outcome::key) {
            state.timeout_ms = -1;
            return sequence_step::not_in_one;
        }
    }
    switch (step.outcome) {
    case key_outcome::need_more:
        // A queued Up, ESC [ A, takes the short wait after ESC, the long one after '[', and ends
        // with 0 at 'A'.
        state.timeout_ms = step.short_wait ? state.waits.short_ms : state.waits.long_ms;
        return sequence_step::goes_on;
    case key_outcome::not_a_key:
        // A report or paste was consumed whole; the decoder is idle again, so the wait for a real
        // key has no limit.
        state.timeout_ms = -1;
        return sequence_step::goes_on;
    case key_outcome::key:
        break;
    }
    result = step.result;
    return sequence_step::ended;
}

// Whether this key record ends the wait, and with which code in `result`.
bool take_key_record(reading& state, const console_record& record, std::int32_t& result) {
    console_verdict verdict{false, 0};
    if (state.high_pending) {
        if (!take_low_half(state, record, verdict)) {
            return false;
        }
        // Cleared even if the verdict does not end the wait, or the next record would be taken for
        // a low half.
        state.high_pending = false;
    } else if (hands_over(record) && is_high_surrogate(record.unit)) {
        state.high = record;
        state.high_pending = true;
        return false;
    } else {
        const sequence_step sequence = take_sequence_record(state, record, result);
        if (sequence != sequence_step::not_in_one) {
            return sequence == sequence_step::ended;
        }
        verdict = judge(state.source, record, &record.unit, 1);
    }
    result = verdict.result;
    return verdict.ends_wait;
}

} // namespace

std::int32_t read_one_console_key(const record_source& source, const key_waits& waits,
                                  bool sequences_queued) {
    reading state{source, waits, sequences_queued};
    for (;;) {
        console_record record;
        const record_wait status = source.next_record(source.context, state.timeout_ms, record);
        if (status == record_wait::failed) {
            return -1;
        }
        if (status == record_wait::quiet) {
            // Silence settles what was begun: a lone ESC becomes 27, while an unfinished mouse
            // report or paste is dropped and the wait goes on.
            const key_step step = finish_key_on_idle(state.decoder);
            if (step.outcome == key_outcome::key) {
                return step.result;
            }
            state.timeout_ms = -1;
            continue;
        }
        std::int32_t result = 0;
        // Empty reads and records that are not keys loop with the timeout unchanged, so each one
        // inside a sequence starts the pause anew.
        if (status == record_wait::record && record.is_key &&
            take_key_record(state, record, result)) {
            return result;
        }
    }
}

} // namespace floyd
