/*
 * Turns reply bytes, arriving in blocks of any size, into a number, a refusal or the end of input.
 * `scan_reply` hands each byte to `judge_byte`, which moves the reader's phase on through
 * `take_byte` and says whether the reply is decided. Between calls the state lives in the caller's
 * `reply_reader`, so a number may be split across blocks. Every outcome but `need_more` resets
 * that reader for the next reply.
 */
#include "reply.hpp"

namespace floyd {
namespace {

// Once past this the number is out of range whatever digits follow; capping keeps the arithmetic
// safe for replies of any length.
constexpr std::uint64_t magnitude_cap = std::uint64_t{1} << 32;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A line ends at a line feed, a carriage return, or both: a terminal or console left without
// line input gives Enter as a bare carriage return.
bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool in_range(const reply_reader& reader) {
    // The negative side reaches one further: -2147483648 is accepted, while 2147483648 is out of
    // range.
    const std::uint64_t limit = reader.negative ? std::uint64_t{2147483648} : 2147483647;
    return reader.magnitude <= limit;
}

std::int32_t value_of(const reply_reader& reader) {
    // Negated in 64 bits, because 2147483648 fits 32 signed bits only once the minus is applied.
    // Callers check `in_range` first, so the final cast loses nothing.
    const auto magnitude = static_cast<std::int64_t>(reader.magnitude);
    return static_cast<std::int32_t>(reader.negative ? -magnitude : magnitude);
}

reply_scan refuse(reply_reader& reader, std::size_t consumed) {
    // Copied out first, as the reset wipes it.
    const reply_problem problem = reader.problem;
    reader = reply_reader{};
    return {reply_outcome::ask_again, 0, problem, consumed};
}

enum class byte_verdict : std::uint8_t { go_on, number_ended, line_refused };

reply_problem take_byte(reply_reader& reader, char c) {
    switch (reader.phase) {
    case reply_phase::before_number:
        if (c == '+' || c == '-') {
            reader.negative = c == '-';
            reader.phase = reply_phase::after_sign;
        } else if (is_digit(c)) {
            reader.magnitude = static_cast<std::uint64_t>(c - '0');
            reader.phase = reply_phase::in_digits;
        } else if (!is_space(c)) {
            return reply_problem::no_number;
        }
        return reply_problem::none;
    case reply_phase::after_sign:
        // A sign must touch its number: "- 5" is refused.
        if (!is_digit(c)) {
            return reply_problem::no_number;
        }
        reader.magnitude = static_cast<std::uint64_t>(c - '0');
        reader.phase = reply_phase::in_digits;
        return reply_problem::none;
    case reply_phase::in_digits:
        if (is_digit(c)) {
            // 99999999999 stops at 9999999999 after ten digits, already past the cap; the last
            // digit is dropped and the range check still fails.
            if (reader.magnitude < magnitude_cap) {
                reader.magnitude = reader.magnitude * 10 + static_cast<std::uint64_t>(c - '0');
            }
            return reply_problem::none;
        }
        return in_range(reader) ? reply_problem::none : reply_problem::out_of_range;
    case reply_phase::rest_of_line:
        return reply_problem::none;
    }
    return reply_problem::none;
}

byte_verdict judge_byte(reply_reader& reader, char c) {
    const bool was_in_digits = reader.phase == reply_phase::in_digits;
    if (reader.phase == reply_phase::rest_of_line) {
        return is_line_end(c) ? byte_verdict::line_refused : byte_verdict::go_on;
    }
    const reply_problem problem = take_byte(reader, c);
    if (problem == reply_problem::none) {
        // White space before the number raises no problem either, so only a non-digit that follows
        // digits ends the number.
        return was_in_digits && !is_digit(c) ? byte_verdict::number_ended : byte_verdict::go_on;
    }
    // Pass over the rest of the bad reply's line before asking again, unless the character that
    // gave it away was the line end itself.
    reader.problem = problem;
    // In "-\n" the line feed is both the fault and the end of the line; waiting for another would
    // swallow the next reply.
    if (is_line_end(c)) {
        return byte_verdict::line_refused;
    }
    reader.phase = reply_phase::rest_of_line;
    return byte_verdict::go_on;
}

reply_scan take_number(reply_reader& reader, std::size_t consumed) {
    const std::int32_t value = value_of(reader);
    reader = reply_reader{};
    return {reply_outcome::row_count, value, reply_problem::none, consumed};
}

reply_scan finish_at_end_of_input(reply_reader& reader, std::size_t consumed) {
    switch (reader.phase) {
    case reply_phase::before_number:
        break;
    case reply_phase::after_sign:
        reader.problem = reply_problem::no_number;
        return refuse(reader, consumed);
    case reply_phase::in_digits:
        // A last line without a line end still counts: "7" followed by the end of input gives 7.
        if (in_range(reader)) {
            return take_number(reader, consumed);
        }
        reader.problem = reply_problem::out_of_range;
        return refuse(reader, consumed);
    case reply_phase::rest_of_line:
        return refuse(reader, consumed);
    }
    reader = reply_reader{};
    return {reply_outcome::end_of_input, 0, reply_problem::none, consumed};
}

} // namespace

reply_scan scan_reply(reply_reader& reader, const char* bytes, std::size_t size, bool input_ended) {
    for (std::size_t at = 0; at < size; ++at) {
        switch (judge_byte(reader, bytes[at])) {
        case byte_verdict::go_on:
            break;
        case byte_verdict::number_ended:
            // The character after the number is left unread.
            return take_number(reader, at);
        case byte_verdict::line_refused:
            // The line end is used up. After "x\r\n" the carriage return ends the refused line,
            // and the line feed left over is skipped as white space by the next scan.
            return refuse(reader, at + 1);
        }
    }
    if (!input_ended) {
        return {reply_outcome::need_more, 0, reply_problem::none, size};
    }
    return finish_at_end_of_input(reader, size);
}

} // namespace floyd
