/*
 * Builds raw mode from the mode found and recognises it later by the same masks and the same MIN
 * and TIME, so a flag added to a mask changes both the switch and the check.
 */
#include "console/posix/raw_mode.hpp"

namespace floyd {
namespace {

// What floyd's raw mode changes, and nothing else.
constexpr tcflag_t raw_local_flags_off = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t raw_input_flags_off =
    IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IGNBRK | BRKINT;
constexpr cc_t raw_min = 1;
constexpr cc_t raw_time = 0;

} // namespace

termios raw_terminal_mode_of(const termios& found) {
    termios raw = found;
    raw.c_lflag &= ~raw_local_flags_off;
    raw.c_iflag &= ~raw_input_flags_off;
    raw.c_cc[VMIN] = raw_min;
    raw.c_cc[VTIME] = raw_time;
    return raw;
}

bool is_floyds_raw_mode(const termios& mode) {
    return (mode.c_lflag & raw_local_flags_off) == 0 && (mode.c_iflag & raw_input_flags_off) == 0 &&
           mode.c_cc[VMIN] == raw_min && mode.c_cc[VTIME] == raw_time;
}

input_translation input_translation_of(const termios& found) {
    input_translation translation;
    // IGNCR drops a typed carriage return before ICRNL can turn it into a line feed, so no line
    // feed then stands for Enter.
    translation.cr_became_nl = (found.c_iflag & ICRNL) != 0 && (found.c_iflag & IGNCR) == 0;
    translation.nl_became_cr = (found.c_iflag & INLCR) != 0;
    return translation;
}

} // namespace floyd
