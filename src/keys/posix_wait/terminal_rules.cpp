/*
 * Decides for the POSIX key wait from facts passed in; the functions make no system calls and keep
 * no state.
 */
#include "terminal_rules.hpp"

#include <algorithm>
#include <iterator>

namespace floyd {

int pick_key_stream(const stream_facts (&facts)[3]) {
    // The search runs over descriptors in order of preference: with 0 redirected from a file and
    // both others readable terminals, 2 is picked.
    const int* const found =
        std::find_if(std::begin(key_stream_order), std::end(key_stream_order),
                     [&](int fd) { return facts[fd].is_terminal && facts[fd].open_for_reading; });
    return found == std::end(key_stream_order) ? -1 : *found;
}

bool empty_reads_mean_hang_up(int empty_reads_in_a_row) {
    constexpr int most_empty_reads = 100;
    // The 100th empty read in a row is still tolerated; the 101st means a hang-up.
    return empty_reads_in_a_row > most_empty_reads;
}

bool holds_foreground(long terminal_group, long own_group) {
    return terminal_group < 0 || terminal_group == own_group;
}

foreground_step next_foreground_step(bool in_foreground, bool can_be_stopped) {
    if (in_foreground) {
        return foreground_step::take_terminal;
    }
    return can_be_stopped ? foreground_step::stop_until_continued : foreground_step::give_up;
}

bool should_put_back(bool mode_readable, bool mode_is_floyds_raw) {
    return !mode_readable || mode_is_floyds_raw;
}

continue_step next_continue_step(bool mode_readable, bool mode_is_floyds_raw, bool holding_raw,
                                 bool in_foreground) {
    if (!mode_readable) {
        return continue_step::leave;
    }
    // Tested before the raw mode check, so floyd continued in the background waits even if its raw
    // mode is still set.
    if (!in_foreground) {
        return continue_step::wait_for_foreground;
    }
    if (holding_raw && mode_is_floyds_raw) {
        return continue_step::leave;
    }
    return continue_step::take_again;
}

} // namespace floyd
