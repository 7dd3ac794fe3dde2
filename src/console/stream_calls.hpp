#pragma once

// The standard streams as each platform's calls give them (posix/streams.cpp,
// windows/streams.cpp): the only place that knows how bytes reach standard input, output and
// error. What the program makes of them is streams.hpp.
#include <cstddef>
#include <cstdint>

namespace floyd {

enum class standard_stream : std::uint8_t { input = 0, output = 1, error = 2 };

// The platform's part of readying the streams for the program (streams.hpp's
// prepare_standard_streams).
void set_stream_modes();

// The byte that ends the input where it stands in a reply read as bytes, -1 for none
// (streams.hpp's end_of_input_byte).
int input_end_mark();

// Reads what standard input has ready, waiting for it when there is none yet: the number of bytes
// read, 0 at the end of input, or -1 on a read error.
long read_input_bytes(char* bytes, std::size_t capacity);

// Writes all of `bytes`, waiting for the stream whenever it cannot take more yet; false on the
// first failure.
bool write_stream_bytes(standard_stream stream, const char* bytes, std::size_t size);

bool stream_is_terminal(standard_stream stream);

// Moves standard input's position back by `count` bytes where it is a file; false elsewhere.
bool seek_input_back(std::size_t count);

// Reads the line feed that follows a carriage return just read from standard input, where the
// keyboard has already sent it.
void take_queued_line_feed();

// The system's own words for why the last failed call above failed, right after it failed.
const char* last_failure_reason();

} // namespace floyd
