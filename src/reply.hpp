#pragma once

#include <cstddef>
#include <cstdint>

namespace floyd {

// Reads the row count the way a "%d" conversion does: white space (line ends included) is
// skipped, then an optional sign, then decimal digits up to the first character that is not one.
// A reply without a number, or with one outside the 32-bit signed range, is refused: the rest of
// its line is passed over so that the question can be asked again on a clean line.
enum class reply_phase : std::uint8_t { before_number, after_sign, in_digits, rest_of_line };
enum class reply_problem : std::uint8_t { none, no_number, out_of_range };

struct reply_reader {
    reply_phase phase = reply_phase::before_number;
    reply_problem problem = reply_problem::none;
    bool negative = false;
    std::uint64_t magnitude = 0; // stops growing once it is past every 32-bit value
};

enum class reply_outcome : std::uint8_t {
    need_more,    // every byte given was used; more input decides
    row_count,    // a number in range: `row_count` holds it
    ask_again,    // no usable number on that line (`problem` says why)
    end_of_input, // the input ended before any number
};

struct reply_scan {
    reply_outcome outcome;
    std::int32_t row_count;
    reply_problem problem;
    std::size_t consumed; // bytes of `bytes` used; never more than `size`
};

// Goes on from where `reader` stopped, over `size` more bytes. `input_ended` says that nothing
// follows them. After `ask_again` the reader is ready for the next line.
reply_scan scan_reply(reply_reader& reader, const char* bytes, std::size_t size, bool input_ended);

} // namespace floyd
