/*
 * Turns facts the callers gathered into choices, keeping no state between calls: the callers own
 * the counts, flags and modes, and carry out the action returned.
 */
#include "console/posix/terminal_rules.hpp"

#include <algorithm>
#include <iterator>

namespace floyd {

int pick_key_stream(const stream_facts (&facts)[3]) {
    const int* const found =
        std::find_if(std::begin(key_stream_order), std::end(key_stream_order),
                     [&](int fd) { return facts[fd].is_terminal && facts[fd].open_for_reading; });
    return found == std::end(key_stream_order) ? -1 : *found;
}

bool empty_reads_mean_hang_up(int empty_reads_in_a_row) {
    constexpr int most_empty_reads = 100;
    // The 100th empty read in a row is still tolerated and the 101st means a hang-up, so a caller
    // that reads on after a byte must restart its count.
    return empty_reads_in_a_row > most_empty_reads;
}

stop_permission stop_permission_of(bool ttin_ignored, bool ttin_blocked) {
    return ttin_ignored || ttin_blocked ? stop_permission::cannot_be_stopped
                                        : stop_permission::can_be_stopped;
}

foreground_action next_foreground_action(group_place place, stop_permission stopping) {
    if (place == group_place::foreground) {
        return foreground_action::take_terminal;
    }
    if (place == group_place::another_session) {
        return foreground_action::give_up;
    }
    return stopping == stop_permission::can_be_stopped ? foreground_action::stop_until_continued
                                                       : foreground_action::give_up;
}

continue_action next_continue_action(mode_found mode, raw_hold hold, group_place place) {
    if (mode == mode_found::unreadable) {
        return continue_action::leave;
    }
    // Tested before the raw check: continued in the background after SIGSTOP, floyd may still hold
    // its raw mode and must not simply leave it.
    if (place != group_place::foreground) {
        return continue_action::wait_for_foreground;
    }
    if (hold == raw_hold::holding && mode == mode_found::floyds_raw) {
        return continue_action::leave;
    }
    return continue_action::take_again;
}

unsigned char undo_input_translation(unsigned char byte, const input_translation& translation) {
    // Each test looks at the byte as read, so with both flags set the two are swapped once and
    // never turned back.
    if (byte == '\n' && translation.cr_became_nl) {
        return '\r';
    }
    if (byte == '\r' && translation.nl_became_cr) {
        return '\n';
    }
    return byte;
}

} // namespace floyd
