// The console input mode around the Windows key wait, against consoles that behave as Windows'
// own does: one that applies a mode before refusing it, and one another program changes.
#include "console/windows/console_mode.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint32_t cooked = 0x01F7; // what cmd.exe leaves: line, echo, processed and more
constexpr std::uint32_t raw = 0x01F0;    // the same without line, echo and processed input

struct fake_console {
    std::uint32_t mode = cooked;
    bool refuses_after_applying = false; // the console host with a mode it does not accept
    bool refuses_outright = false;
    bool unreadable = false;
    int sets = 0;
};

floyd::console_mode_calls calls_for(fake_console& console) {
    const auto get = [](void* context, std::uint32_t& mode) {
        const auto& c = *static_cast<fake_console*>(context);
        mode = c.mode;
        return !c.unreadable;
    };
    const auto set = [](void* context, std::uint32_t mode) {
        auto& c = *static_cast<fake_console*>(context);
        ++c.sets;
        if (c.refuses_outright) {
            return false;
        }
        c.mode = mode;
        if (c.refuses_after_applying) {
            c.refuses_after_applying = false; // the found mode it does take back
            return false;
        }
        return true;
    };
    return {get, set, &console};
}

TEST(ConsoleMode, RawTakesOffTheConsolesOwnEditingEchoAndTranslationOnly) {
    EXPECT_EQ(floyd::raw_console_mode_of(0x01F7), 0x01F0U);
    EXPECT_EQ(floyd::raw_console_mode_of(0x0207), 0x0000U); // VT input too
    EXPECT_EQ(floyd::raw_console_mode_of(0x0080), 0x0080U); // extended flags stay
}

TEST(ConsoleMode, ASwitchTakesTheModeTheConsoleKeeps) {
    fake_console console;
    const floyd::raw_switch got = floyd::switch_console_to_raw(calls_for(console), cooked);
    EXPECT_TRUE(got.switched);
    EXPECT_EQ(got.raw_mode, raw);
    EXPECT_EQ(console.mode, raw);
}

TEST(ConsoleMode, ARefusedSwitchThatChangedTheModeAnywayIsUndone) {
    fake_console console;
    console.refuses_after_applying = true;
    const floyd::raw_switch got = floyd::switch_console_to_raw(calls_for(console), cooked);
    EXPECT_FALSE(got.switched);
    EXPECT_EQ(console.mode, cooked);
}

TEST(ConsoleMode, ARefusedSwitchThatChangedNothingWritesNothingMore) {
    fake_console console;
    console.refuses_outright = true;
    EXPECT_FALSE(floyd::switch_console_to_raw(calls_for(console), cooked).switched);
    EXPECT_EQ(console.sets, 1);
    EXPECT_EQ(console.mode, cooked);
}

TEST(ConsoleMode, OnlyFloydsOwnRawModeIsPutBack) {
    struct put_back_case {
        const char* name;
        std::uint32_t now;
        bool unreadable;
        std::uint32_t after;
    };
    const put_back_case cases[] = {
        {"still floyd's raw mode", raw, false, cooked},
        {"another program's mode set during the wait", 0x0007, false, 0x0007},
        {"a second floyd's raw mode of another found mode", 0x0000, false, 0x0000},
        {"a mode that cannot be read", raw, true, cooked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_console console;
        console.mode = c.now;
        console.unreadable = c.unreadable;
        floyd::console_modes modes;
        modes.found = cooked;
        modes.raw = raw;
        floyd::put_back_console_mode(calls_for(console), modes);
        EXPECT_EQ(console.mode, c.after);
    }
}

// The control handler runs on a thread of the system's own when an event arrives; Wine cannot send
// Ctrl+Break, so which events put the mode back is decided here. The numbers are Microsoft's.
TEST(ConsoleMode, EveryControlEventThatEndsFloydPutsTheModeBack) {
    const std::pair<std::uint32_t, bool> events[] = {
        {0, true},  // CTRL_C_EVENT: reaches the handler only where raw mode did not take effect
        {1, true},  // CTRL_BREAK_EVENT, in any input mode
        {2, true},  // CTRL_CLOSE_EVENT: the console window closed
        {5, true},  // CTRL_LOGOFF_EVENT
        {6, true},  // CTRL_SHUTDOWN_EVENT
        {3, false}, // no event has these numbers
        {4, false}, {7, false}, {0x8000, false},
    };
    for (const auto& [event, puts_back] : events) {
        EXPECT_EQ(floyd::control_event_puts_mode_back(event), puts_back) << event;
    }
}

} // namespace
