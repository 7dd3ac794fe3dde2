#include "reply.hpp"

#include <algorithm>
#include <cstring>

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

// What one byte did to the reply.
enum class byte_effect : std::uint8_t { taken, number_ended, line_refused };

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

byte_effect effect_of_byte(reply_reader& reader, char c) {
    const bool was_in_digits = reader.phase == reply_phase::in_digits;
    if (reader.phase == reply_phase::rest_of_line) {
        return is_line_end(c) ? byte_effect::line_refused : byte_effect::taken;
    }
    const reply_problem problem = take_byte(reader, c);
    if (problem == reply_problem::none) {
        return was_in_digits && !is_digit(c) ? byte_effect::number_ended : byte_effect::taken;
    }
    // Pass over the rest of the bad reply's line before asking again, unless the character that
    // gave it away was the line end itself.
    reader.problem = problem;
    if (is_line_end(c)) {
        return byte_effect::line_refused;
    }
    reader.phase = reply_phase::rest_of_line;
    return byte_effect::taken;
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
        switch (effect_of_byte(reader, bytes[at])) {
        case byte_effect::taken:
            break;
        case byte_effect::number_ended:
            // The character after the number is left unread.
            return take_number(reader, at);
        case byte_effect::line_refused:
            return refuse(reader, at + 1);
        }
    }
    if (!input_ended) {
        return {reply_outcome::need_more, 0, reply_problem::none, size};
    }
    return finish_at_end_of_input(reader, size);
}

namespace {

constexpr unsigned char utf8_mark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char utf16le_mark[] = {0xFF, 0xFE};

enum class mark_match : std::uint8_t { none, partial, whole };

template <std::size_t length>
mark_match match(const unsigned char (&mark)[length], const unsigned char* bytes,
                 std::size_t size) {
    const std::size_t compared = std::min(size, length);
    if (!std::equal(bytes, bytes + compared, mark)) {
        return mark_match::none;
    }
    return compared == length ? mark_match::whole : mark_match::partial;
}

} // namespace

encoding_start detect_reply_encoding(const unsigned char* bytes, std::size_t size,
                                     bool input_ended) {
    const mark_match utf8 = match(utf8_mark, bytes, size);
    const mark_match utf16le = match(utf16le_mark, bytes, size);
    if (utf8 == mark_match::whole) {
        return {reply_encoding::bytes, sizeof utf8_mark};
    }
    if (utf16le == mark_match::whole) {
        return {reply_encoding::utf16le, sizeof utf16le_mark};
    }
    if (!input_ended && (utf8 == mark_match::partial || utf16le == mark_match::partial)) {
        return {reply_encoding::undecided, 0};
    }
    return {reply_encoding::bytes, 0};
}

std::size_t narrow_utf16le(unsigned char* bytes, std::size_t size) {
    constexpr unsigned char not_of_a_number = '?';
    const std::size_t units = size / 2;
    for (std::size_t at = 0; at < units; ++at) {
        const unsigned char low = bytes[2 * at];
        const unsigned char high = bytes[2 * at + 1];
        bytes[at] = high == 0 && low < 0x80 ? low : not_of_a_number;
    }
    return units;
}

namespace {

// The reply as it is read: bytes[start, end) is what is still to be scanned.
struct reply_input {
    unsigned char bytes[4096];
    std::size_t start = 0;
    std::size_t end = 0;
    bool ended = false;
    // Bytes the last refill took from the stream (less a byte-order mark), a mark that ends the
    // input and what follows it included: what the stream would have to take back.
    std::size_t filled = 0;
    reply_encoding encoding = reply_encoding::undecided;
    // In UTF-16LE: the first byte of a code unit whose second byte the next read brings.
    bool odd_byte_kept = false;
    unsigned char odd_byte = 0;
    // A byte that ends the input where it stands in a reply read as bytes (Windows' Ctrl+Z), or -1.
    int end_mark = -1;
};

std::size_t read_into(reply_input& input, std::size_t at, const reply_streams& streams) {
    const std::size_t got = streams.read(streams.context, reinterpret_cast<char*>(input.bytes + at),
                                         sizeof input.bytes - at);
    input.ended = got == 0;
    return got;
}

// Called once what was read is used up. The first call reads until the start of the input says
// how the reply is written, and passes over a byte-order mark.
void refill_reply_input(reply_input& input, const reply_streams& streams) {
    std::size_t size = 0;
    if (input.encoding == reply_encoding::undecided) {
        encoding_start start{};
        do {
            size += read_into(input, size, streams);
            start = detect_reply_encoding(input.bytes, size, input.ended);
        } while (start.encoding == reply_encoding::undecided);
        input.encoding = start.encoding;
        size -= start.mark_size;
        std::memmove(input.bytes, input.bytes + start.mark_size, size);
    } else {
        if (input.odd_byte_kept) {
            input.bytes[0] = input.odd_byte;
            size = 1;
        }
        size += read_into(input, size, streams);
    }
    input.filled = size;
    if (input.encoding == reply_encoding::bytes && input.end_mark >= 0) {
        const void* const mark = std::memchr(input.bytes, input.end_mark, size);
        if (mark != nullptr) {
            size = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - input.bytes);
            input.ended = true;
        }
    }
    input.start = 0;
    input.end = size;
    if (input.encoding == reply_encoding::utf16le) {
        input.odd_byte_kept = size % 2 != 0;
        if (input.odd_byte_kept) {
            input.odd_byte = input.bytes[size - 1];
        }
        input.end = narrow_utf16le(input.bytes, size);
    }
}

// The bytes of the last refill that nothing has used: in UTF-16LE each unit scanned stands for
// two, and an odd byte kept for the next unit is not used either.
std::size_t unused_bytes(const reply_input& input) {
    const std::size_t used =
        input.encoding == reply_encoding::utf16le ? 2 * input.start : input.start;
    return input.filled - used;
}

constexpr char prompt[] = "Input a number : ";

// Reads on to the end of the line the number ended on (the line end included), or of the input.
// A line feed right after its carriage return belongs to the line end too, whether it is in hand
// or still to be read.
void pass_over_rest_of_line(reply_input& input, const reply_streams& streams) {
    for (;;) {
        for (; input.start < input.end; ++input.start) {
            const char c = static_cast<char>(input.bytes[input.start]);
            if (is_line_end(c)) {
                ++input.start;
                if (c == '\r' && input.start == input.end && !input.ended) {
                    streams.finish_line(streams.context);
                }
                return;
            }
        }
        if (input.ended) {
            return;
        }
        refill_reply_input(input, streams);
    }
}

const char* problem_message(reply_problem problem) {
    if (problem == reply_problem::out_of_range) {
        return "floyd: that number is out of range; type one from -2147483648 to 2147483647";
    }
    return "floyd: that is not a whole number; type one such as 4";
}

} // namespace

std::int32_t read_row_count(const reply_streams& streams) {
    reply_input input;
    input.end_mark = streams.end_mark;
    for (;;) {
        streams.write(streams.context, prompt, sizeof prompt - 1);
        reply_reader reader;
        for (;;) {
            if (input.start == input.end && !input.ended) {
                refill_reply_input(input, streams);
            }
            const reply_scan scan =
                scan_reply(reader, reinterpret_cast<const char*>(input.bytes + input.start),
                           input.end - input.start, input.ended);
            input.start += scan.consumed;
            if (scan.outcome == reply_outcome::row_count) {
                if (streams.source == reply_source::keyboard) {
                    pass_over_rest_of_line(input, streams);
                } else {
                    streams.give_back(streams.context, unused_bytes(input));
                }
                return scan.row_count;
            }
            if (scan.outcome == reply_outcome::end_of_input) {
                return 0;
            }
            if (scan.outcome == reply_outcome::ask_again) {
                streams.report(streams.context, problem_message(scan.problem));
                break;
            }
        }
    }
}

} // namespace floyd
