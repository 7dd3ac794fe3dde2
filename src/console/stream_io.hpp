#pragma once

#include <cstddef>

namespace floyd {

// The standard streams as the platform gives them: the only place that knows how bytes reach
// standard input, output and error. On failure these calls leave the reason in errno.
enum class standard_stream : int { input = 0, output = 1, error = 2 };

// Makes write failures ordinary errors (a closed pipe, a file-size limit) instead of signals that
// kill the process before the key wait, and puts the streams in the platform's text mode.
void prepare_standard_streams();

// Reads what standard input has ready, waiting for it when there is none yet: the number of bytes
// read, 0 at the end of input, or -1 on a read error.
long read_standard_input(char* bytes, std::size_t capacity);

// Writes all of `bytes`, waiting for the stream whenever it cannot take more yet; false on the
// first failure.
bool write_all(standard_stream stream, const char* bytes, std::size_t size);

bool is_terminal(standard_stream stream);

} // namespace floyd
