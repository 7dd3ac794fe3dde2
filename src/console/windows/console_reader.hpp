#pragma once

#include "console/terminal_keys/key_waits.hpp"

#include <cstdint>

namespace floyd {

// One Windows console input record, in plain types: what the key wait reads of it.
struct console_record {
    bool is_key = false; // mouse, focus, menu and window-size events are not
    bool key_down = false;
    std::uint16_t virtual_key = 0;
    std::uint16_t unit = 0; // the UTF-16 code unit of its character, 0 for none
    std::uint32_t held = 0; // the control-key state; console_event.hpp's held_keys bits count
};

enum class record_wait : std::uint8_t {
    ready,  // input was there, and a read was made
    quiet,  // nothing arrived in the time given
    failed, // the wait for input failed
};

// One read of the console as its API reported it, judged by the loop, not by the caller: a read
// that succeeds with no record in it is neither a key nor a failure, and the loop reads again.
struct console_read {
    record_wait wait;
    bool succeeded;     // with `ready`: what the read call returned
    std::uint32_t read; // with `ready`: how many records it read, 0 or 1
};

// Where the console key wait takes its records from: `next_record` waits at most `timeout_ms`
// for input (forever when negative) and reads one record into `record`; `first_code_page_byte`
// converts a character (one UTF-16 unit, or a surrogate pair) into the console's input code page
// and gives its first byte, 0 for none. The console API lives behind it, so the loop below is the
// one the tests drive with scripted records.
struct record_source {
    console_read (*next_record)(void* context, int timeout_ms, console_record& record);
    char (*first_code_page_byte)(void* context, const std::uint16_t* units, int count);
    void* context;
};

// Reads records until a key press ends the wait and returns its code (as judge_console_event
// gives it), or -1 when the console cannot be read. A character outside the Basic Multilingual
// Plane arrives as two records, its high surrogate first, with releases possibly between them.
//
// With `sequences_queued` (the console's mode had VT input on when the wait began), keys typed
// before the wait sit in the queue as the characters of their escape sequences; those are read
// as a terminal's bytes are (key_reading, key_reader.hpp), with `waits` telling a lone Esc from
// the start of a sequence, so that a typed-ahead Up gives 0 and leaves nothing behind.
std::int32_t read_one_console_key(const record_source& source, const key_waits& waits,
                                  bool sequences_queued);

} // namespace floyd
