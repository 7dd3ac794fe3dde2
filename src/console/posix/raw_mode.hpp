#pragma once

// floyd's raw mode as a function of the mode the terminal held: no system call, so each rule is
// tested on its own.
#include "console/posix/terminal_rules.hpp"

#include <termios.h>

namespace floyd {

// Raw input whatever the user left set: no line editing, echo, signals or flow control, every
// byte as typed (not stripped to seven bits, no marks for parity errors, no break turned into a
// NUL or a signal). Output is left as it is, so the rows on the screen keep their line ends, and
// so are the control flags: the line's framing is the line's, not floyd's.
//
// A read waits for one byte (MIN 1, TIME 0), as the raw mode every raw-mode program sets does:
// should floyd be killed before it can put the found mode back, the next reader (a shell without
// a line editor, dash) blocks for a key instead of taking an empty read for the end of input and
// ending the user's session. The wait keeps its own time, sleeping in pselect and reading only
// what is already there.
termios raw_terminal_mode_of(const termios& found);

// Whether `mode` is floyd's raw mode: what floyd sets, whatever the rest. A driver may change or
// drop bits floyd leaves alone, and the mode is still floyd's; another program's raw mode that
// keeps any of those off (a program that keeps signals, or reads with a timeout) is its own.
bool is_floyds_raw_mode(const termios& mode);

// How the mode found translated what was typed before raw mode took effect.
input_translation input_translation_of(const termios& found);

} // namespace floyd
