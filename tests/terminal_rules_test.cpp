// The POSIX key wait's decisions, each from the facts the system calls would give it.
#include "console/posix/terminal_rules.hpp"

#include <gtest/gtest.h>

namespace {

using floyd::continue_action;
using floyd::foreground_action;
using floyd::group_place;
using floyd::mode_found;
using floyd::raw_hold;
using floyd::stop_permission;
using floyd::stream_facts;

// A terminal stream open for reading, whether for writing too or not, is one fact here: both
// are readable, and the rule looks at nothing else.
constexpr stream_facts readable{true, true};
// The first flag says that the stream is a terminal, the second that it can be read; a key stream
// needs both.
constexpr stream_facts write_only{true, false};
// Readable all the same, as a file on standard input is, so the cases show that being readable is
// not enough.
constexpr stream_facts not_a_terminal{false, true};

// The table fixes the order of choice: 0, then 2, then 1, and -1 when no stream is a readable
// terminal. With standard input a file and the other two readable, 2 wins although 1 is the lower
// number.
TEST(TerminalRules, WithoutAControllingTerminalTheFirstReadableTerminalStreamIsTheKeyboard) {
    struct stream_case {
        const char* name;
        stream_facts in, out, error;
        int picked;
    };
    const stream_case cases[] = {
        {"all three on the terminal", readable, readable, readable, 0},
        {"only standard input readable", readable, write_only, write_only, 0},
        {"standard input a file: standard error before output", not_a_terminal, readable, readable,
         2},
        {"standard error write-only: standard output as the last resort", not_a_terminal, readable,
         write_only, 1},
        {"standard input a write-only terminal", write_only, not_a_terminal, readable, 2},
        {"nothing readable", write_only, write_only, write_only, -1},
        {"no terminal", not_a_terminal, not_a_terminal, not_a_terminal, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule answers with an index into this array, which is filled in descriptor order so
        // that the index is the descriptor too.
        const stream_facts streams[3] = {c.in, c.out, c.error};
        EXPECT_EQ(floyd::pick_key_stream(streams), c.picked);
    }
}

// Holds the limit from both sides: a count of 100 is still borne, 101 is a hang-up. A live
// terminal with MIN 0 and TIME 0 also gives empty reads while nothing is typed, so a single one
// proves nothing.
TEST(TerminalRules, OnlyReadsThatGiveNothingAgainAndAgainAreAHangUp) {
    EXPECT_FALSE(floyd::empty_reads_mean_hang_up(1));
    EXPECT_FALSE(floyd::empty_reads_mean_hang_up(100));
    EXPECT_TRUE(floyd::empty_reads_mean_hang_up(101));
}

// The permission changes the answer in the background alone: in the foreground the terminal is
// taken, and on another session's terminal floyd gives up, whichever permission is passed.
TEST(TerminalRules, FromTheBackgroundFloydStopsAsABackgroundReadWould) {
    constexpr auto foreground = group_place::foreground;
    constexpr auto background = group_place::background;
    constexpr auto stoppable = stop_permission::can_be_stopped;
    constexpr auto unstoppable = stop_permission::cannot_be_stopped;
    EXPECT_EQ(floyd::next_foreground_action(foreground, stoppable),
              foreground_action::take_terminal);
    EXPECT_EQ(floyd::next_foreground_action(foreground, unstoppable),
              foreground_action::take_terminal);
    EXPECT_EQ(floyd::next_foreground_action(background, stoppable),
              foreground_action::stop_until_continued);
    // Where a stop signal would have no effect there is no stop to be continued from, so the
    // answer is to give up rather than to wait.
    EXPECT_EQ(floyd::next_foreground_action(background, unstoppable), foreground_action::give_up);
    // Another session's terminal: no stop would ever be followed by a foreground.
    EXPECT_EQ(floyd::next_foreground_action(group_place::another_session, stoppable),
              foreground_action::give_up);
    EXPECT_EQ(floyd::next_foreground_action(group_place::another_session, unstoppable),
              foreground_action::give_up);
}

// Both background rows wait for the foreground, whether the raw mode was let go or is still held.
// In the foreground rows the terminal is left alone while the hold stands and the mode found is
// still raw or cannot be read; a hold let go, or another mode found, means taking it again.
TEST(TerminalRules, OnContinuingTheTerminalIsTakenAgainOnlyWhereThatIsRight) {
    struct continue_case {
        const char* name;
        mode_found mode;
        raw_hold hold;
        group_place place;
        continue_action step;
    };
    constexpr auto foreground = group_place::foreground;
    constexpr auto background = group_place::background;
    const continue_case cases[] = {
        {"after a stop request, in the foreground", mode_found::another, raw_hold::let_go,
         foreground, continue_action::take_again},
        {"after a stop request, the shell left floyd's raw mode", mode_found::floyds_raw,
         raw_hold::let_go, foreground, continue_action::take_again},
        {"after SIGSTOP: still raw, nothing changed", mode_found::floyds_raw, raw_hold::holding,
         foreground, continue_action::leave},
        {"after SIGSTOP, the shell set its mode", mode_found::another, raw_hold::holding,
         foreground, continue_action::take_again},
        {"continued in the background (bg)", mode_found::another, raw_hold::let_go, background,
         continue_action::wait_for_foreground},
        {"after SIGSTOP, continued in the background", mode_found::floyds_raw, raw_hold::holding,
         background, continue_action::wait_for_foreground},
        {"the mode cannot be read", mode_found::unreadable, raw_hold::holding, foreground,
         continue_action::leave},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(floyd::next_continue_action(c.mode, c.hold, c.place), c.step);
    }
}

// Either fact alone rules the stop out, and both together give the same answer as one.
TEST(TerminalRules, SigttinCanStopFloydUnlessTheCallerIgnoredOrBlockedIt) {
    struct permission_case {
        bool ignored;
        bool blocked;
        stop_permission permission;
    };
    const permission_case cases[] = {
        {false, false, stop_permission::can_be_stopped},
        {true, false, stop_permission::cannot_be_stopped}, // nohup's SIG_IGN, a daemon's
        {false, true, stop_permission::cannot_be_stopped}, // a parent that blocked it
        {true, true, stop_permission::cannot_be_stopped},
    };
    for (const auto& c : cases) {
        // These cases have no name to trace, so a failure prints the two flags as digits: 01 is
        // the row not ignored but blocked.
        EXPECT_EQ(floyd::stop_permission_of(c.ignored, c.blocked), c.permission)
            << c.ignored << c.blocked;
    }
}

TEST(TerminalRules, TypedAheadBytesGetBackTheKeyThatSentThem) {
    struct translation {
        unsigned char arrived;
        bool cr_became_nl;
        bool nl_became_cr;
        unsigned char sent;
    };
    // Under ICRNL alone Enter and Ctrl+J both arrive as a line feed, so the byte cannot tell them
    // apart; the first row settles it as Enter. With both flags set each of the two came from the
    // other, and a byte that is neither passes unchanged.
    const translation cases[] = {
        {'\n', true, false, '\r'},  // Enter under ICRNL, the usual cooked mode
        {'\n', false, false, '\n'}, // no translation: Ctrl+J
        {'\r', false, false, '\r'},
        {'\r', true, false, '\r'}, // ICRNL turns no line feed into a carriage return
        {'\r', false, true, '\n'}, // Ctrl+J under INLCR
        {'\n', true, true, '\r'},  // both: the two are swapped
        {'\r', true, true, '\n'},
        {'a', true, true, 'a'},
        {0, true, false, 0}, // a typed-ahead Ctrl+D: cannot be told from Ctrl+Space
    };
    for (const auto& c : cases) {
        floyd::input_translation made;
        made.cr_became_nl = c.cr_became_nl;
        made.nl_became_cr = c.nl_became_cr;
        // The cast prints the byte as a number, since a line feed or a zero would not show as
        // itself in the message.
        EXPECT_EQ(floyd::undo_input_translation(c.arrived, made), c.sent)
            << int{c.arrived} << c.cr_became_nl << c.nl_became_cr;
    }
}

} // namespace
