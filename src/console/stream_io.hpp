#pragma once

#include <cstddef>
#include <cstdint>

namespace floyd {

// The standard streams as the platform gives them: the only place that knows how bytes reach
// standard input, output and error.
enum class standard_stream : std::uint8_t { input = 0, output = 1, error = 2 };

// Makes write failures ordinary errors (a closed pipe, a file-size limit) instead of signals that
// kill the process before the key wait; output goes through the platform's text mode, input is
// read as it comes, so that a reply ending in a bare carriage return ends at once.
void prepare_standard_streams();

// Reads what standard input has ready, waiting for it when there is none yet: the number of bytes
// read, 0 at the end of input, or -1 on a read error.
long read_standard_input(char* bytes, std::size_t capacity);

// The byte that ends a reply read as bytes, -1 for none. On Windows it is Ctrl+Z (0x1A): typing
// Ctrl+Z then Enter at a console is how a Windows user says there is no more. It is a byte of the
// reply, so it is looked for once the reply's encoding is known: in UTF-16LE the byte 0x1A is
// half of a character such as U+041A.
int end_of_input_byte();

// Writes all of `bytes`, waiting for the stream whenever it cannot take more yet; false on the
// first failure.
bool write_all(standard_stream stream, const char* bytes, std::size_t size);

bool is_terminal(standard_stream stream);

// The system's own words for why the last failed call above failed, right after it failed.
const char* failure_reason();

} // namespace floyd
