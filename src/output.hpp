#pragma once

#include <cstddef>

namespace floyd {

// Lets a closed pipe on standard output show up as a failed write (reported like any other)
// instead of silently killing the process before the key wait can decide its exit status.
void prepare_standard_output();

// Writes all of `bytes` to standard output, unbuffered. The first failure is reported on standard
// error with the system's reason; from then on nothing more is written and every call returns
// false, so a broken output is reported once and the dialogue can still go on.
bool write_standard_output(const char* bytes, std::size_t size);

bool standard_output_is_terminal();

// Writes `message` and a line end to standard error.
void report_problem(const char* message);

} // namespace floyd
