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

// How the reply is written, from what stands at its very start. A byte-order mark is not part of
// the reply: an editor's UTF-8 mark is passed over, and Windows PowerShell 5.1's
// `"4" > reply.txt` writes UTF-16LE behind one, which is read as what it is.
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

// Where the reply is typed. At the keyboard (a console, a terminal), standard input is the
// shell's too: whatever of the number's line is not read would be the shell's next command line,
// so the whole line is read. From a file or a pipe the rest is left for whoever reads next: a
// file is given back everything after the number (the reply is read in blocks, so the platform
// seeks back over what the block held past it); a pipe cannot take bytes back, and what its last
// block held past the number (up to a block, 4 KiB) is gone.
enum class reply_source : std::uint8_t { keyboard, file_or_pipe };

// Where the dialogue's question goes and its answer comes from: standard input and output, and
// standard error for a refused reply, in the program.
struct reply_streams {
    // Reads what is ready into `bytes`: how many, 0 at the end of input.
    std::size_t (*read)(void* context, char* bytes, std::size_t capacity);
    // Takes back the last `count` bytes read, which the reply did not use, where the input can
    // (a file seeks back); does nothing where it cannot (a pipe).
    void (*give_back)(void* context, std::size_t count);
    // At the keyboard, the number's line ended at a carriage return, the last byte read: takes
    // the line feed of a CR LF where it is already there, so that it is not taken for the key or
    // left for the next program.
    void (*finish_line)(void* context);
    // Writes the question; false when it could not, which the dialogue goes on past (the
    // failure is the writer's to report).
    bool (*write)(void* context, const char* text, std::size_t size);
    void (*report)(void* context, const char* message);
    void* context;
    // A byte that ends the input where it stands in a reply read as bytes (Windows' Ctrl+Z), or
    // -1 for none.
    int end_mark;
    reply_source source;
};

// The dialogue's question: writes the prompt, reads the reply, and asks again after a reply
// without a usable number, until one comes; the end of input before any number means no rows.
// The reply is read in blocks, so that from a terminal one block is one whole line and the rest
// of the line after the number is taken off the terminal with it, never to be mistaken for the
// key; at the keyboard a line longer than a block is read to its end.
std::int32_t read_row_count(const reply_streams& streams);

} // namespace floyd
