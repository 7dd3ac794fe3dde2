#pragma once

#include <cstddef>
#include <cstdint>

namespace floyd {

// How the reply on standard input is written, from what stands at its very start. A byte-order
// mark is not part of the reply: an editor's UTF-8 mark is passed over, and Windows
// PowerShell 5.1's `"4" > reply.txt` writes UTF-16LE behind one, which is read as what it is.
enum class reply_encoding : std::uint8_t {
    undecided, // the bytes so far are the start of a mark, and more may follow
    bytes,     // one byte a character (ASCII, UTF-8 or a code page), behind a UTF-8 mark or none
    utf16le,
};

struct encoding_start {
    reply_encoding encoding;
    std::size_t mark_size; // bytes of the mark, to be passed over
};

encoding_start detect_reply_encoding(const unsigned char* bytes, std::size_t size,
                                     bool input_ended);

// Turns the first `size / 2` UTF-16LE code units of `bytes` into one byte each, in place, and
// returns how many: an ASCII unit is that character, any other one a byte that is no digit, sign
// or white space, so it cannot be mistaken for part of a number. An odd last byte is left where
// it is, for the caller to keep.
std::size_t narrow_utf16le(unsigned char* bytes, std::size_t size);

// Standard input as the reply is read from it: in blocks, so that from a terminal one block is
// one whole line and the rest of the line after the number is taken off the terminal with it,
// never to be mistaken for the key. bytes[start, end) is what is still to be read.
struct reply_input {
    unsigned char bytes[4096];
    std::size_t start = 0;
    std::size_t end = 0;
    bool ended = false;
    reply_encoding encoding = reply_encoding::undecided;
    // In UTF-16LE: the first byte of a code unit whose second byte the next read brings.
    bool odd_byte_kept = false;
    unsigned char odd_byte = 0;
    // A byte that ends the input where it stands in a reply read as bytes (Windows' Ctrl+Z), or -1.
    int end_mark = -1;
};

// Reads what standard input has ready into `bytes`: how many, 0 at the end of input.
using read_function = std::size_t (*)(void* context, char* bytes, std::size_t capacity);

// Called once what was read is used up. The first call reads until the start of the input says
// how the reply is written, and passes over a byte-order mark.
void refill_reply_input(reply_input& input, read_function read, void* context);

} // namespace floyd
