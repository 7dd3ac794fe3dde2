/*
 * Fills the reply buffer through a read function and leaves one byte per character for the scan.
 * The first refill reads until `detect_reply_encoding` has decided, then drops the mark; later
 * refills read once and keep that decision. UTF-16LE text is narrowed in place, with a split code
 * unit carried over in `reply_input`.
 */
#include "reply_input.hpp"

#include <algorithm>
#include <cstring>

namespace floyd {
namespace {

constexpr unsigned char utf8_mark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char utf16le_mark[] = {0xFF, 0xFE};

enum class mark_match : std::uint8_t { none, partial, whole };

template <std::size_t length>
mark_match match(const unsigned char (&mark)[length], const unsigned char* bytes,
                 std::size_t size) {
    // With no bytes yet the comparison is empty and succeeds, so the result is `partial`.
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
    // Once the input has ended a partial mark cannot be completed, so a lone 0xEF is taken as
    // plain bytes.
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
        // Writing at `at` never overtakes the pair read from `2 * at`. The bytes 34 00 become '4',
        // while AC 20 becomes '?'.
        bytes[at] = high == 0 && low < 0x80 ? low : not_of_a_number;
    }
    return units;
}

namespace {

std::size_t read_into(reply_input& input, std::size_t at, read_function read, void* context) {
    const std::size_t got =
        read(context, reinterpret_cast<char*>(input.bytes + at), sizeof input.bytes - at);
    input.ended = got == 0;
    return got;
}

} // namespace

void refill_reply_input(reply_input& input, read_function read, void* context) {
    std::size_t size = 0;
    if (input.encoding == reply_encoding::undecided) {
        encoding_start start{};
        // This ends because each read either adds a byte or sets `ended`, which rules out
        // `undecided`.
        do {
            size += read_into(input, size, read, context);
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
        size += read_into(input, size, read, context);
    }
    // Not for UTF-16LE, where the same byte value could be half of another character.
    if (input.encoding == reply_encoding::bytes && input.end_mark >= 0) {
        const void* const mark = std::memchr(input.bytes, input.end_mark, size);
        if (mark != nullptr) {
            size = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - input.bytes);
            input.ended = true;
        }
    }
    // The range can come out empty before the input is over, as when a read brings just the
    // UTF-16LE mark; `ended` tells the two apart.
    input.start = 0;
    input.end = size;
    if (input.encoding == reply_encoding::utf16le) {
        // Of five bytes, two units are narrowed and the fifth goes in front of the next read.
        input.odd_byte_kept = size % 2 != 0;
        if (input.odd_byte_kept) {
            input.odd_byte = input.bytes[size - 1];
        }
        input.end = narrow_utf16le(input.bytes, size);
    }
}

} // namespace floyd
