#pragma once

// The standard streams as the program uses them, one function for each thing it does with them.
// A failure is reported once on standard error, with the system's reason, and the dialogue goes
// on, so the key wait still decides the exit status.
#include <cstddef>

namespace floyd {

// Makes write failures ordinary errors (a closed pipe, a file-size limit) instead of signals that
// kill the process before the key wait; output goes through the platform's text mode, input is
// read as it comes, so that a reply ending in a bare carriage return ends at once.
void prepare_standard_streams();

// Reads what standard input has ready: the number of bytes read, or 0 at the end of input. A read
// error is reported and then counts as the end of input.
std::size_t read_standard_input(char* bytes, std::size_t capacity);

// Takes back the last `count` bytes read from standard input where it is a file, which is then
// read again from there by whoever reads it next; elsewhere (a pipe, a terminal) does nothing.
void give_back_standard_input(std::size_t count);

// The reply typed at the keyboard ended its line at a carriage return, the last byte read: takes
// the line feed of a CR LF that is already there (a serial line that sends both, a terminal with
// CR as its end-of-line character, the rest of a console's line after a full read).
void finish_line_after_carriage_return();

// The byte that ends a reply read as bytes, -1 for none. On Windows it is Ctrl+Z (0x1A): typing
// Ctrl+Z then Enter at a console is how a Windows user says there is no more. It is a byte of the
// reply, so it is looked for once the reply's encoding is known: in UTF-16LE the byte 0x1A is
// half of a character such as U+041A.
int end_of_input_byte();

// Writes all of `bytes` to standard output, unbuffered. The first failure is reported; from then
// on nothing more is written and every call returns false.
bool write_standard_output(const char* bytes, std::size_t size);

bool standard_output_is_terminal();
// A terminal, or on Windows the console.
bool standard_input_is_terminal();

// Writes `message` and a line end to standard error.
void report_problem(const char* message);

} // namespace floyd
