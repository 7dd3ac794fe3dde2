// floyd's raw mode as a function of the mode found: what it changes, what it leaves alone, and
// when a mode is floyd's own.
#include "console/posix/raw_mode.hpp"

#include <gtest/gtest.h>

#include <termios.h>

namespace {

// A cooked mode as a login terminal has it, with the bits floyd leaves alone set too.
termios cooked_mode() {
    // Value-initialised so that every flag and control character not set below is zero; the tests
    // compare whole flag words and would otherwise read indeterminate values.
    termios mode{};
    mode.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT | IUTF8;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD | HUPCL;
    mode.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN | ECHOCTL;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VEOF] = 4;
    return mode;
}

TEST(RawMode, TurnsOffLineEditingEchoSignalsFlowControlAndTranslation) {
    termios found = cooked_mode();
    // These five are missing from the cooked mode and have to be set here, since a bit that was
    // never on would pass the checks below without being cleared. VMIN 0 and VTIME 5 likewise
    // differ from the 1 and 0 expected, so leaving them as found fails.
    found.c_iflag |= INLCR | IGNCR | ISTRIP | PARMRK | IGNBRK;
    found.c_cc[VMIN] = 0;
    found.c_cc[VTIME] = 5;
    const termios raw = floyd::raw_terminal_mode_of(found);
    for (const tcflag_t flag : {ICANON, ECHO, ISIG, IEXTEN}) {
        EXPECT_EQ(raw.c_lflag & flag, 0U) << std::hex << flag;
    }
    for (const tcflag_t flag : {IXON, ICRNL, INLCR, IGNCR, ISTRIP, PARMRK, IGNBRK, BRKINT}) {
        EXPECT_EQ(raw.c_iflag & flag, 0U) << std::hex << flag;
    }
    // One byte at least and no timer: a read blocks until a key arrives, then returns at once.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST(RawMode, LeavesOutputControlAndTheOtherBitsAsFound) {
    const termios found = cooked_mode();
    const termios raw = floyd::raw_terminal_mode_of(found);
    EXPECT_EQ(raw.c_oflag, found.c_oflag); // the rows keep their line ends
    EXPECT_EQ(raw.c_cflag, found.c_cflag);
    // Masked, because ICRNL, IXON and BRKINT in the same word are cleared; comparing all of
    // c_iflag would fail.
    EXPECT_EQ(raw.c_iflag & (IXANY | IMAXBEL | IUTF8), IXANY | IMAXBEL | IUTF8);
    EXPECT_EQ(raw.c_lflag & (ECHOE | ECHOK | ECHOCTL), ECHOE | ECHOK | ECHOCTL);
    EXPECT_EQ(raw.c_cc[VINTR], 3);
    EXPECT_EQ(raw.c_cc[VEOF], 4);
}

TEST(RawMode, AModeIsFloydsWhenWhatFloydSetsIsSet) {
    const termios raw = floyd::raw_terminal_mode_of(cooked_mode());
    EXPECT_TRUE(floyd::is_floyds_raw_mode(raw));
    EXPECT_FALSE(floyd::is_floyds_raw_mode(cooked_mode()));

    termios driver_changed = raw; // bits floyd leaves alone
    driver_changed.c_iflag &= ~IUTF8;
    // Drops OPOST and ONLCR, so the answer may not depend on output flags.
    driver_changed.c_oflag = 0;
    driver_changed.c_lflag |= ECHOCTL;
    EXPECT_TRUE(floyd::is_floyds_raw_mode(driver_changed));

    struct other_mode {
        const char* name;
        // A plain function pointer, so the lambdas below can't capture anything and work only on
        // the mode passed in.
        void (*change)(termios&);
    };
    // Each entry breaks one setting. VMIN is tried on both sides of 1, with 0 and 2, so only an
    // exact match will do.
    const other_mode others[] = {
        {"keeps signals", [](termios& m) { m.c_lflag |= ISIG; }},
        {"echoes", [](termios& m) { m.c_lflag |= ECHO; }},
        {"keeps lines", [](termios& m) { m.c_lflag |= ICANON; }},
        {"keeps IEXTEN", [](termios& m) { m.c_lflag |= IEXTEN; }},
        {"keeps flow control", [](termios& m) { m.c_iflag |= IXON; }},
        {"translates CR", [](termios& m) { m.c_iflag |= ICRNL; }},
        {"strips to seven bits", [](termios& m) { m.c_iflag |= ISTRIP; }},
        {"reads with a timeout", [](termios& m) { m.c_cc[VTIME] = 1; }},
        {"reads without waiting", [](termios& m) { m.c_cc[VMIN] = 0; }},
        {"reads two bytes at least", [](termios& m) { m.c_cc[VMIN] = 2; }},
    };
    for (const auto& other : others) {
        // A fresh copy for each case; a change carried over would make every later case pass
        // whatever it tests.
        termios mode = raw;
        other.change(mode);
        EXPECT_FALSE(floyd::is_floyds_raw_mode(mode)) << other.name;
    }
}

TEST(RawMode, TheTranslationOfTypedAheadKeysIsTheFoundModes) {
    struct translation_case {
        tcflag_t input_flags;
        bool cr_became_nl;
        bool nl_became_cr;
    };
    // The two answers are independent: ICRNL with INLCR swaps the characters, so both are true.
    // IGNCR discards a carriage return before ICRNL could turn it.
    const translation_case cases[] = {
        {ICRNL, true, false},          {0, false, false},
        {ICRNL | IGNCR, false, false}, // a carriage return was thrown away, not turned
        {INLCR, false, true},          {ICRNL | INLCR, true, true},
    };
    for (const auto& c : cases) {
        termios found{};
        found.c_iflag = c.input_flags;
        const floyd::input_translation made = floyd::input_translation_of(found);
        EXPECT_EQ(made.cr_became_nl, c.cr_became_nl) << std::hex << c.input_flags;
        EXPECT_EQ(made.nl_became_cr, c.nl_became_cr) << std::hex << c.input_flags;
    }
}

} // namespace
