#include "reply.hpp"

namespace floyd {
namespace {

// Once past this the number is out of range whatever digits follow; capping keeps the arithmetic
// safe for replies of any length.
constexpr std::uint64_t magnitude_cap = std::uint64_t{1} << 32;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool in_range(const reply_reader& reader) {
    const std::uint64_t limit = reader.negative ? std::uint64_t{2147483648} : 2147483647;
    return reader.magnitude <= limit;
}

std::int32_t value_of(const reply_reader& reader) {
    const auto magnitude = static_cast<std::int64_t>(reader.magnitude);
    return static_cast<std::int32_t>(reader.negative ? -magnitude : magnitude);
}

reply_scan refuse(reply_reader& reader, std::size_t consumed) {
    const reply_problem problem = reader.problem;
    reader = reply_reader{};
    return {reply_outcome::ask_again, 0, problem, consumed};
}

} // namespace

reply_scan scan_reply(reply_reader& reader, const char* bytes, std::size_t size, bool input_ended) {
    for (std::size_t at = 0; at < size; ++at) {
        const char c = bytes[at];
        reply_problem problem = reply_problem::none;
        switch (reader.phase) {
        case reply_phase::before_number:
            if (c == '+' || c == '-') {
                reader.negative = c == '-';
                reader.phase = reply_phase::after_sign;
            } else if (is_digit(c)) {
                reader.magnitude = static_cast<std::uint64_t>(c - '0');
                reader.phase = reply_phase::in_digits;
            } else if (!is_space(c)) {
                problem = reply_problem::no_number;
            }
            break;
        case reply_phase::after_sign:
            if (is_digit(c)) {
                reader.magnitude = static_cast<std::uint64_t>(c - '0');
                reader.phase = reply_phase::in_digits;
            } else {
                problem = reply_problem::no_number;
            }
            break;
        case reply_phase::in_digits:
            if (is_digit(c)) {
                if (reader.magnitude < magnitude_cap) {
                    reader.magnitude = reader.magnitude * 10 + static_cast<std::uint64_t>(c - '0');
                }
            } else if (in_range(reader)) {
                // The number ends here; the character after it is left unread.
                const std::int32_t value = value_of(reader);
                reader = reply_reader{};
                return {reply_outcome::row_count, value, reply_problem::none, at};
            } else {
                problem = reply_problem::out_of_range;
            }
            break;
        case reply_phase::rest_of_line:
            if (c == '\n') {
                return refuse(reader, at + 1);
            }
            break;
        }
        if (problem != reply_problem::none) {
            // Pass over the rest of the bad reply's line before asking again, unless the
            // character that gave it away was the line end itself.
            reader.problem = problem;
            if (c == '\n') {
                return refuse(reader, at + 1);
            }
            reader.phase = reply_phase::rest_of_line;
        }
    }
    if (!input_ended) {
        return {reply_outcome::need_more, 0, reply_problem::none, size};
    }
    switch (reader.phase) {
    case reply_phase::before_number:
        break;
    case reply_phase::after_sign:
        reader.problem = reply_problem::no_number;
        return refuse(reader, size);
    case reply_phase::in_digits:
        if (in_range(reader)) {
            const std::int32_t value = value_of(reader);
            reader = reply_reader{};
            return {reply_outcome::row_count, value, reply_problem::none, size};
        }
        reader.problem = reply_problem::out_of_range;
        return refuse(reader, size);
    case reply_phase::rest_of_line:
        return refuse(reader, size);
    }
    reader = reply_reader{};
    return {reply_outcome::end_of_input, 0, reply_problem::none, size};
}

} // namespace floyd
