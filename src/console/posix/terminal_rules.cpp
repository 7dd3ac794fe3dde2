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
    return empty_reads_in_a_row > most_empty_reads;
}

foreground_step next_foreground_step(group_place place, stop_permission stopping) {
    if (place == group_place::foreground) {
        return foreground_step::take_terminal;
    }
    if (place == group_place::another_session) {
        return foreground_step::give_up;
    }
    return stopping == stop_permission::can_be_stopped ? foreground_step::stop_until_continued
                                                       : foreground_step::give_up;
}

continue_step next_continue_step(mode_found mode, raw_hold hold, group_place place) {
    if (mode == mode_found::unreadable) {
        return continue_step::leave;
    }
    if (place != group_place::foreground) {
        return continue_step::wait_for_foreground;
    }
    if (hold == raw_hold::holding && mode == mode_found::floyds_raw) {
        return continue_step::leave;
    }
    return continue_step::take_again;
}

} // namespace floyd
