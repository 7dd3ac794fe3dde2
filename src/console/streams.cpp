/*
 * Forwards each stream operation to the platform's calls and turns a failed read or output write
 * into a line on standard error, so callers see only a count or a bool.
 */
#include "console/streams.hpp"

#include "console/stream_calls.hpp"

#include <cstring>

namespace floyd {
namespace {

// Set by the first failed write and never cleared; it covers standard output alone, so problems
// can still be reported.
bool output_failed = false;

void report_failure(const char* lead) {
    // Fetched before anything is written, since writing the lead could itself fail and replace the
    // reason.
    const char* reason = last_failure_reason();
    write_stream_bytes(standard_stream::error, lead, std::strlen(lead));
    report_problem(reason);
}

} // namespace

void prepare_standard_streams() {
    set_stream_modes();
}

int end_of_input_byte() {
    return input_end_mark();
}

std::size_t read_standard_input(char* bytes, std::size_t capacity) {
    const long got = read_input_bytes(bytes, capacity);
    // Zero passes through here too, so a caller cannot tell end of input from a reported error.
    if (got >= 0) {
        return static_cast<std::size_t>(got);
    }
    report_failure("floyd: cannot read standard input: ");
    return 0;
}

void give_back_standard_input(std::size_t count) {
    if (count != 0) {
        seek_input_back(count); // a pipe cannot: nothing to report
    }
}

void finish_line_after_carriage_return() {
    take_queued_line_feed();
}

bool write_standard_output(const char* bytes, std::size_t size) {
    if (output_failed) {
        return false;
    }
    if (write_stream_bytes(standard_stream::output, bytes, size)) {
        return true;
    }
    output_failed = true;
    report_failure("floyd: cannot write to standard output: ");
    return false;
}

bool standard_output_is_terminal() {
    return stream_is_terminal(standard_stream::output);
}

bool standard_input_is_terminal() {
    return stream_is_terminal(standard_stream::input);
}

// Write results are ignored: a failure on standard error has nowhere left to be reported.
void report_problem(const char* message) {
    write_stream_bytes(standard_stream::error, message, std::strlen(message));
    write_stream_bytes(standard_stream::error, "\n", 1);
}

} // namespace floyd
