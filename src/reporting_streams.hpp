#pragma once

#include <cstddef>

namespace floyd {

// What the dialogue makes of the standard streams: a failure is reported once on standard error,
// with the system's reason, and the dialogue goes on, so the key wait still decides the exit
// status.

// Reads what standard input has ready: the number of bytes read, or 0 at the end of input. A read
// error is reported and then counts as the end of input.
std::size_t read_standard_input_or_end(char* bytes, std::size_t capacity);

// Writes all of `bytes` to standard output, unbuffered. The first failure is reported; from then
// on nothing more is written and every call returns false.
bool write_standard_output(const char* bytes, std::size_t size);

bool standard_output_is_terminal();

// Writes `message` and a line end to standard error.
void report_problem(const char* message);

} // namespace floyd
