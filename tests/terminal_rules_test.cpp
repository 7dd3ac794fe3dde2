// The POSIX key wait's decisions, each from the facts the system calls would give it.
#include "keys/posix_wait/terminal_rules.hpp"

#include <gtest/gtest.h>

namespace {

using floyd::continue_step;
using floyd::foreground_step;
using floyd::stream_facts;

// The first flag says whether the stream is a terminal, the second whether it can be read. Being
// writable is not recorded, so this value and read_only are equal; the two names only make the
// cases below easier to follow.
constexpr stream_facts read_write{true, true};
constexpr stream_facts read_only{true, true};
constexpr stream_facts write_only{true, false};
// Readable on purpose: a stream with this value can be passed over only because it is no terminal.
constexpr stream_facts not_a_terminal{false, true};

// The order of preference is 0, 2, 1, and -1 when no stream is both a terminal and readable.
TEST(TerminalRules, WithoutAControllingTerminalTheFirstReadableTerminalStreamIsTheKeyboard) {
    struct stream_case {
        const char* name;
        stream_facts in, out, error;
        int picked;
    };
    const stream_case cases[] = {
        {"all three on the terminal", read_write, read_write, read_write, 0},
        {"standard input read-only", read_only, write_only, write_only, 0},
        {"standard input a file: standard error before output", not_a_terminal, read_write,
         read_write, 2},
        {"standard error write-only: standard output as the last resort", not_a_terminal,
         read_write, write_only, 1},
        {"standard input a write-only terminal", write_only, not_a_terminal, read_write, 2},
        {"nothing readable", write_only, write_only, write_only, -1},
        {"no terminal", not_a_terminal, not_a_terminal, not_a_terminal, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index is the descriptor number, so the picked value can be compared directly with 0,
        // 1 or 2.
        const stream_facts streams[3] = {c.in, c.out, c.error};
        EXPECT_EQ(floyd::pick_key_stream(streams), c.picked);
    }
}

// Pins both sides of the limit: 100 empty reads are still tolerated, the 101st counts as a
// hang-up.
TEST(TerminalRules, OnlyReadsThatGiveNothingAgainAndAgainAreAHangUp) {
    EXPECT_FALSE(floyd::empty_reads_mean_hang_up(1));
    EXPECT_FALSE(floyd::empty_reads_mean_hang_up(100));
    EXPECT_TRUE(floyd::empty_reads_mean_hang_up(101));
}

TEST(TerminalRules, FloydHoldsTheForegroundWhenItsGroupIsTheTerminals) {
    EXPECT_TRUE(floyd::holds_foreground(4242, 4242));
    EXPECT_FALSE(floyd::holds_foreground(4242, 4243));
    EXPECT_TRUE(floyd::holds_foreground(-1, 4243)); // no job control on this terminal
}

// With the first flag true the second makes no difference. With it false, the second chooses
// between stopping and giving up.
TEST(TerminalRules, FromTheBackgroundFloydStopsAsABackgroundReadWould) {
    EXPECT_EQ(floyd::next_foreground_step(true, true), foreground_step::take_terminal);
    EXPECT_EQ(floyd::next_foreground_step(true, false), foreground_step::take_terminal);
    EXPECT_EQ(floyd::next_foreground_step(false, true), foreground_step::stop_until_continued);
    EXPECT_EQ(floyd::next_foreground_step(false, false), foreground_step::give_up);
}

// The second flag prevents putting back only while the first is true: (true, false) leaves the
// mode alone, (false, false) still restores it.
TEST(TerminalRules, OnlyFloydsOwnRawModeIsReplaced) {
    EXPECT_TRUE(floyd::should_put_back(true, true));
    EXPECT_FALSE(floyd::should_put_back(true, false)); // the shell's, or another program's
    EXPECT_TRUE(floyd::should_put_back(false, false));
}

TEST(TerminalRules, OnContinuingTheTerminalIsTakenAgainOnlyWhereThatIsRight) {
    struct continue_case {
        const char* name;
        // floyds_raw is what the terminal has now, holding_raw what the program believes it holds.
        // They part after SIGSTOP, which cannot be caught: if the shell then sets a mode,
        // holding_raw stays true while floyds_raw turns false, and the terminal must be taken
        // again.
        bool readable, floyds_raw, holding_raw, foreground;
        continue_step step;
    };
    const continue_case cases[] = {
        {"after a stop request, in the foreground", true, false, false, true,
         continue_step::take_again},
        {"after SIGSTOP: still raw, nothing changed", true, true, true, true, continue_step::leave},
        {"after SIGSTOP, the shell set its mode", true, false, true, true,
         continue_step::take_again},
        {"continued in the background (bg)", true, false, false, false,
         continue_step::wait_for_foreground},
        {"after SIGSTOP, continued in the background", true, true, true, false,
         continue_step::wait_for_foreground},
        {"the mode cannot be read", false, false, false, true, continue_step::leave},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(floyd::next_continue_step(c.readable, c.floyds_raw, c.holding_raw, c.foreground),
                  c.step);
    }
}

} // namespace
