// The Windows console key wait's reading loop, driven with scripted records: zero-record reads,
// surrogate halves with releases between them, stray releases, failures, and escape sequences
// queued as characters under VT input.
#include "console/windows/console_reader.hpp"
#include "utf8_code_page.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using floyd::console_record;
using floyd::record_wait;

constexpr floyd::key_waits test_waits{50, 500};

// One step of a script: a record, a read that succeeds with no record, a pause, or a failure.
enum class step_kind : std::uint8_t { record, empty, pause, failure };
struct step {
    step_kind kind;
    console_record record{};
    int pause_ms = 0;
};

step press(std::uint16_t virtual_key, std::uint16_t unit = 0) {
    return {step_kind::record, {true, true, virtual_key, unit}};
}
step release(std::uint16_t virtual_key, std::uint16_t unit = 0) {
    return {step_kind::record, {true, false, virtual_key, unit}};
}
// Left Ctrl and Right Alt, as Windows reports AltGr (Microsoft's values for the two bits).
constexpr std::uint32_t altgr = 0x0008 | 0x0001;
step altgr_press(std::uint16_t virtual_key, std::uint16_t unit = 0) {
    return {step_kind::record, {true, true, virtual_key, unit, altgr}};
}
step altgr_release(std::uint16_t virtual_key, std::uint16_t unit = 0) {
    return {step_kind::record, {true, false, virtual_key, unit, altgr}};
}
step typed(char character) { // a character record as VT input queues it: no virtual key
    return press(0, static_cast<unsigned char>(character));
}
step mouse() {
    return {step_kind::record, {false, true, 0x41, 'a'}};
}
const step empty_read{step_kind::empty};
const step failure{step_kind::failure};
step pause(int ms) {
    return {step_kind::pause, {}, ms};
}

struct scripted_console {
    std::vector<step> script;
    std::size_t at = 0;
    bool asked_after_end = false;

    floyd::console_read next(int timeout_ms, console_record& record) {
        while (at < script.size() && script[at].kind == step_kind::pause) {
            if (timeout_ms >= 0 && script[at].pause_ms >= timeout_ms) {
                script[at].pause_ms -= timeout_ms;
                return {record_wait::quiet, false, 0};
            }
            ++at;
        }
        if (at == script.size()) {
            if (timeout_ms >= 0) {
                return {record_wait::quiet, false, 0};
            }
            asked_after_end = true; // a real console would wait on: the key never came
            return {record_wait::failed, false, 0};
        }
        const step& next_step = script[at++];
        switch (next_step.kind) {
        case step_kind::empty: // the read succeeds with no record in it
            return {record_wait::ready, true, 0};
        case step_kind::failure: // the read fails
            return {record_wait::ready, false, 0};
        default:
            record = next_step.record;
            return {record_wait::ready, true, 1};
        }
    }
};

struct key_read {
    std::int32_t result;
    std::size_t left; // records (and reads) still queued after the key
    bool waits_on;
};

key_read read_key(std::vector<step> script, bool sequences_queued = false) {
    scripted_console console{std::move(script)};
    const auto next = [](void* context, int timeout_ms, console_record& record) {
        return static_cast<scripted_console*>(context)->next(timeout_ms, record);
    };
    const std::int32_t result = floyd::read_one_console_key(
        {next, floyd_test::first_utf8_byte, &console}, test_waits, sequences_queued);
    std::size_t left = 0;
    for (std::size_t at = console.at; at < console.script.size(); ++at) {
        left += console.script[at].kind == step_kind::pause ? 0 : 1;
    }
    return {result, left, console.asked_after_end};
}

struct reader_case {
    const char* name;
    std::vector<step> script;
    std::int32_t result;
    std::size_t left = 0;
};

void expect_keys(const std::vector<reader_case>& cases, bool sequences_queued) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const key_read got = read_key(c.script, sequences_queued);
        EXPECT_FALSE(got.waits_on);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.left, c.left);
    }
}

constexpr std::uint16_t alt = 0x12;
constexpr std::uint16_t high = 0xD83D; // U+1F600, grinning face: F0 9F 98 80 in UTF-8
constexpr std::uint16_t low = 0xDE00;

TEST(ConsoleReader, RecordsThatAreNotKeyPressesPassAndTheFirstPressEndsTheWait) {
    expect_keys(
        {
            {"a", {press(0x41, 'a')}, 97},
            {"only the first key is taken", {press(0x41, 'a'), press(0x42, 'b')}, 97, 1},
            {"the reply's Enter released, then x", {release(0x0D, '\r'), press(0x58, 'x')}, 120},
            {"mouse, then F1", {mouse(), press(0x70)}, 0},
            {"Shift alone, then z", {press(0x10), release(0x10), press(0x5A, 'z')}, 122},
            {"reads with no record in them", {empty_read, empty_read, press(0x41, 'a')}, 97},
            {"Alt+numpad: the character on Alt's release",
             {press(alt), press(0x61), release(0x61), release(alt, 0xE9)},
             -61},
            {"e acute", {press(0, 0xE9)}, -61},
            {"Esc, typed with VT input off, is Esc however soon a key follows",
             {press(0x1B, 0x1B), press(0x41, 'a')},
             27,
             1},
            {"a queued ESC [ A without VT input is three keys",
             {typed('\033'), typed('['), typed('A')},
             27,
             2},
        },
        false);
}

TEST(ConsoleReader, ACharacterInTwoSurrogateRecordsGivesItsFirstByte) {
    expect_keys(
        {
            {"both halves pressed", {press(0, high), press(0, low)}, -16},
            {"releases between the halves",
             {press(0, high), release(0, high), release(0x10), press(0, low)},
             -16},
            {"on Alt's release, as a paste delivers it",
             {release(alt, high), release(alt, low)},
             -16},
            {"a high half released does not begin a character: the next press is the key",
             {release(0x41, high), press(0x42, 'b')},
             98},
            {"a high half cut short by another press gives the default character, and that "
             "press is passed over",
             {press(0, high), press(0x42, 'b'), press(0x43, 'c')},
             '?',
             1},
            {"a low half alone", {press(0, low)}, '?'},
        },
        false);
}

TEST(ConsoleReader, AFailingConsoleEndsTheWaitWithMinusOne) {
    expect_keys(
        {
            {"at once", {failure, press(0x41, 'a')}, -1, 1},
            {"after records that are not keys", {release(0x0D, '\r'), mouse(), failure}, -1},
            {"between surrogate halves", {press(0, high), failure}, -1},
            {"inside a queued sequence", {typed('\033'), typed('['), failure}, -1},
        },
        true);
}

TEST(ConsoleReader, SequencesQueuedUnderVtInputAreOneKeyAndLeaveNothing) {
    expect_keys(
        {
            {"Up", {typed('\033'), typed('['), typed('A')}, 0},
            {"Up, its releases between",
             {typed('\033'), release(0, 0x1B), typed('['), typed('A')},
             0},
            {"F1 as SS3 P", {typed('\033'), typed('O'), typed('P')}, 0},
            {"Delete", {typed('\033'), typed('['), typed('3'), typed('~')}, 0},
            {"Up, then a", {typed('\033'), typed('['), typed('A'), typed('a')}, 0, 1},
            {"a focus report is passed over",
             {typed('\033'), typed('['), typed('I'), typed('q')},
             'q'},
            {"a lone Esc, then nothing", {typed('\033')}, 27},
            {"a lone Esc pressed, then a after a pause",
             {press(0x1B, 0x1B), pause(200), press(0x41, 'a')},
             27,
             1},
            {"Alt+a as VT input queues it", {typed('\033'), typed('a')}, 'a'},
            {"a plain character", {typed('x')}, 'x'},
            {"a sequence cut short by a special key",
             {typed('\033'), typed('['), typed('1'), press(0x70), press(0x41, 'a')},
             0,
             1},
            {"ESC [ cut short is Alt+[", {typed('\033'), typed('['), press(0x70)}, '['},
            // Esc followed at once by another key is Alt plus that key: e acute's own code (its
            // first byte in UTF-8 here), its press taken with the ESC, the a after it left.
            {"Esc, then e acute at once",
             {typed('\033'), press(0, 0xE9), press(0x41, 'a')},
             -61,
             1},
            {"a broken sequence, then Up: the rest is taken",
             {typed('\033'), typed('['), typed('1'), typed('\033'), typed('['), typed('A'),
              press(0x41, 'a')},
             0,
             1},
            {"a broken sequence, a string it breaks, then Up: all of it taken",
             {typed('\033'), typed('['), typed('1'), typed('\033'), typed(']'), typed('a'),
              typed('\033'), typed('['), typed('A'), press(0x41, 'a')},
             0,
             1},
            {"a broken sequence, then e acute: the character is the rest",
             {typed('\033'), typed('['), typed('1'), press(0, 0xE9), press(0x41, 'a')},
             0,
             1},
        },
        true);
}

// A dead key on AltGr (French AltGr+2 for ~, the Czech caron on AltGr+2 as well) gives no
// character itself; the key after it brings the composed one, and that ends the wait. The
// records are those Windows sends: Ctrl and Alt go down as AltGr, the dead key's press and
// release, AltGr's releases, then the next key.
TEST(ConsoleReader, AnAltGrDeadKeyWaitsForTheCharacterItComposes) {
    const std::vector<step> dead_key = {
        altgr_press(0x11),   altgr_press(0x12), altgr_press(0x32),
        altgr_release(0x32), release(0x11),     release(0x12),
    };
    std::vector<step> tilde = dead_key;
    tilde.push_back(press(0x20, '~'));
    EXPECT_EQ(read_key(tilde).result, '~');
    EXPECT_EQ(read_key(tilde).left, 0U);

    // In code page 1250, c with caron is the byte 0xE8.
    std::vector<step> caron = dead_key;
    caron.push_back(press(0x43, 0x010D));
    caron.push_back(release(0x43, 0x010D));
    scripted_console console{caron};
    const auto next = [](void* context, int timeout_ms, console_record& record) {
        return static_cast<scripted_console*>(context)->next(timeout_ms, record);
    };
    const auto code_page_1250 = [](void*, const std::uint16_t* units, int) {
        return units[0] == 0x010D ? '\xE8' : static_cast<char>(units[0]);
    };
    EXPECT_EQ(floyd::read_one_console_key({next, code_page_1250, &console}, test_waits, false),
              -24);
    EXPECT_EQ(console.at, caron.size() - 1); // the c's release stays queued
}

} // namespace
