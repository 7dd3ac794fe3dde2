#pragma once

// A byte read from the terminal on standard input before the key wait, to see whether it was the
// line feed of the reply's CR LF, and that was not: it is given to whoever reads that terminal
// next, the reply's next read or the key wait, so that no key is lost. posix/streams.cpp keeps it.
namespace floyd {

// Takes the byte that was read ahead from `fd`'s terminal, when there is one: true then.
bool take_read_ahead_byte(int fd, unsigned char& byte);

} // namespace floyd
