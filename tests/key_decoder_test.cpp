#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using floyd::key_outcome;

struct key_case {
    std::string bytes;
    int result;
    std::size_t consumed; // of bytes; the rest belongs to later keys
};

floyd::key_decoding decode(const std::string& bytes, bool idle) {
    return floyd::decode_key(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             idle);
}

template <std::size_t count> void expect_keys(const key_case (&cases)[count], bool idle) {
    for (const auto& c : cases) {
        const auto got = decode(c.bytes, idle);
        EXPECT_EQ(got.outcome, key_outcome::key) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got.result, c.result) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got.consumed, c.consumed) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, CharacterKeysGiveTheirSignedFirstByte) {
    const key_case cases[] = {
        {"a", 97, 1},
        {" ", 32, 1},
        {"\r", 13, 1}, // Enter
        {"\n", 10, 1}, // Ctrl+J
        {"\t", 9, 1},
        {"\x7f", 8, 1},               // Backspace sent as DEL ...
        {"\b", 8, 1},                 // ... or as ^H
        {"\x01", 1, 1},               // Ctrl+A
        {"\x03", 3, 1},               // Ctrl+C is an ordinary key
        {"\x1a", 26, 1},              // Ctrl+Z
        {"\x1c", 28, 1},              // Ctrl+Backslash
        {std::string(1, '\0'), 0, 1}, // Ctrl+Space
        {"\xc3\xa9", -61, 2},         // é in UTF-8
        {"\xe2\x82\xac", -30, 3},     // the euro sign
        {"\xf0\x9f\x98\x80", -16, 4},
        {"\xa9", -87, 1}, // a stray continuation byte is a byte of its own
        {"\xff", -1, 1},
        {"ab", 97, 1}, // b stays queued
        {"\xc3\xa9z", -61, 2},
        {"\xc3"
         "a",
         -61, 1}, // a lead byte without its continuation ends at the lead
    };
    expect_keys(cases, false);
}

TEST(KeyDecoder, AltPlusAKeyGivesThatKeysCode) {
    const key_case cases[] = {
        {"\033a", 'a', 2},        {"\033\x7f", 8, 2}, // Alt+Backspace
        {"\033\r", 13, 2},        {"\033\x01", 1, 2}, // Ctrl+Alt+A
        {"\033\xc3\xa9", -61, 3}, {"\033\033a", 'a', 3},
    };
    expect_keys(cases, false);
}

TEST(KeyDecoder, SpecialKeysGiveZeroInEveryEncoding) {
    const key_case cases[] = {
        // xterm, VTE and tmux: cursor keys, normal and application mode, with modifiers.
        {"\033[A", 0, 3},
        {"\033[B", 0, 3},
        {"\033[C", 0, 3},
        {"\033[D", 0, 3},
        {"\033OA", 0, 3},
        {"\033OD", 0, 3},
        {"\033[1;2A", 0, 6},
        {"\033[1;5C", 0, 6},
        {"\033[1;8D", 0, 6},
        // Home and End, F1 to F4, in their CSI and SS3 forms.
        {"\033[H", 0, 3},
        {"\033[F", 0, 3},
        {"\033OH", 0, 3},
        {"\033OF", 0, 3},
        {"\033[1;3H", 0, 6},
        {"\033OP", 0, 3},
        {"\033OS", 0, 3},
        {"\033[1;2P", 0, 6},
        {"\033[1;6S", 0, 6},
        // VT220 editing keys and F5 to F12, with modifiers.
        {"\033[1~", 0, 4},
        {"\033[2~", 0, 4},
        {"\033[3~", 0, 4},
        {"\033[4~", 0, 4},
        {"\033[5~", 0, 4},
        {"\033[6~", 0, 4},
        {"\033[3;5~", 0, 6},
        {"\033[15~", 0, 5},
        {"\033[24~", 0, 5},
        {"\033[15;2~", 0, 7},
        {"\033[24;8~", 0, 7},
        // The Linux console's F1 to F5.
        {"\033[[A", 0, 4},
        {"\033[[E", 0, 4},
        // rxvt: Home/End, Shift and Ctrl cursor keys, $ ^ @ endings, its F keys.
        {"\033[7~", 0, 4},
        {"\033[8~", 0, 4},
        {"\033[a", 0, 3},
        {"\033[d", 0, 3},
        {"\033Oa", 0, 3},
        {"\033Od", 0, 3},
        {"\033[2$", 0, 4},
        {"\033[3^", 0, 4},
        {"\033[5@", 0, 4},
        {"\033[11~", 0, 5},
        {"\033[23$", 0, 5},
        {"\033[24^", 0, 5},
        {"\033[34~", 0, 5},
        // SS3 with parameters (Konsole, VTE).
        {"\033O2P", 0, 4},
        {"\033O1;2P", 0, 6},
        // urxvt's Alt plus a special key, and Alt in front of any of the above.
        {"\033\033[A", 0, 4},
        {"\033\033[3$", 0, 5},
        {"\033\033OP", 0, 4},
        // Any other complete sequence is consumed whole.
        {"\033[?1;2c", 0, 7},
        {"\033[1;2;3;4q", 0, 10},
        {"\033[2 q", 0, 5},
        // A special key followed by another key leaves that key queued.
        {"\033[Ab", 0, 3},
        {"\033OPx", 0, 3},
    };
    expect_keys(cases, false);
}

TEST(KeyDecoder, KeysThatYieldACharacterThroughASequence) {
    const key_case cases[] = {
        {"\033[Z", 9, 3},  // Shift+Tab
        {"\033OM", 13, 3}, // keypad Enter in application mode
        {"\033Oj", '*', 3}, {"\033Ok", '+', 3}, {"\033Om", '-', 3}, {"\033On", '.', 3},
        {"\033Oo", '/', 3}, {"\033Op", '0', 3}, {"\033Oy", '9', 3}, {"\033OX", '=', 3},
    };
    expect_keys(cases, false);
}

TEST(KeyDecoder, ReportsAreConsumedWholeAndAreNotKeys) {
    const std::string reports[] = {
        "\033[I",                         // focus in
        "\033[O",                         // focus out
        "\033[M !!",                      // X10 mouse
        "\033[M\xff\033\x80",             // X10 with raw high bytes and an ESC among them
        "\033[<0;12;5M",                  // SGR mouse press
        "\033[<0;12;5m",                  // SGR mouse release
        "\033[32;10;5M",                  // urxvt mouse
        "\033[200~",                      // paste start
        "\033[201~",                      // paste end
        "\033]11;rgb:0000/0000/0000\x07", // OSC ended by BEL
        "\033]11;rgb:ffff\033\\",         // OSC ended by ST
        "\033P1$r0m\033\\",               // DCS
    };
    for (const auto& report : reports) {
        const auto got = decode(report, false);
        EXPECT_EQ(got.outcome, key_outcome::not_a_key) << testing::PrintToString(report);
        EXPECT_EQ(got.consumed, report.size()) << testing::PrintToString(report);
        // A key right after a report is left for later.
        const auto followed = decode(report + "a", false);
        EXPECT_EQ(followed.consumed, report.size()) << testing::PrintToString(report);
    }
}

TEST(KeyDecoder, AskForMoreOnlyWhileAUnitIsOpen) {
    const std::pair<std::string, bool> open_units[] = {
        // A short pause decides these: each is already a whole key if nothing follows at once.
        {"\033", true},
        {"\033\033", true},
        {"\033]", true},
        {"\033P", true},
        {"\033_", true},
        // These can only be the start of something longer, or a rare key: a slow link must not
        // split them, so the wait is long.
        {"\033[", false},
        {"\033O", false},
        {"\xc3", false},
        {"\xe2\x82", false},
        {"\033\xc3", false},
        {"\033[1", false},
        {"\033[1;5", false},
        {"\033[<0;1", false},
        {"\033[M", false},
        {"\033[M ", false},
        {"\033]11;", false},
        {"\033]11;x\033", false},
        {"\033O1", false},
        {"\033[[", false},
    };
    for (const auto& [bytes, short_wait] : open_units) {
        const auto got = decode(bytes, false);
        EXPECT_EQ(got.outcome, key_outcome::need_more) << testing::PrintToString(bytes);
        EXPECT_EQ(got.consumed, bytes.size()) << testing::PrintToString(bytes);
        EXPECT_EQ(got.short_wait, short_wait) << testing::PrintToString(bytes);
    }
}

TEST(KeyDecoder, WhenTheTerminalGoesQuietWhatWasBegunEnds) {
    const key_case keys[] = {
        {"\033", 27, 1},     // Esc alone
        {"\033\033", 27, 2}, // Alt+Esc
        {"\033[", '[', 2},   // Alt+[
        {"\033O", 'O', 2},   // Alt+Shift+O
        {"\033P", 'P', 2},   // Alt+Shift+P, not a string
        {"\xc3", -61, 1},    // a Latin-1 byte from a terminal that is not UTF-8
        {"\033[1;5", 0, 5},  // a special key cut short is still a special key
        {"\033O2", 0, 3},
        // A reply arrives in one burst, so a string that pauses before its end was typed: Alt
        // plus the key that opened it.
        {"\033]11;rgb", ']', 8},
        {"\033P1$r\033", 'P', 6},
    };
    expect_keys(keys, true);
    const auto mouse = decode("\033[M ", true);
    EXPECT_EQ(mouse.outcome, key_outcome::not_a_key);
    EXPECT_EQ(mouse.consumed, 4U);
}

TEST(KeyDecoder, ABrokenSequenceEndsBeforeTheByteThatBrokeIt) {
    const key_case cases[] = {
        {"\033[1\033[A", 0, 3}, // the second ESC starts the next unit
        {"\033[1\x01", 0, 3},
        {"\033O\r", 0, 2},
        {"\033[[\r", 0, 3},
        {"\033[2$1~", 0, 4},
        // A control byte cannot be in a terminal string: what began as one was Alt plus a key,
        // and Enter typed after it is not swallowed.
        {"\033]\r", ']', 2},
        {"\033]x\r", ']', 3},
        {"\033P\x01", 'P', 2},
        {"\033_ab\t", '_', 4},
        {"\033^\x7f", '^', 2},
        {"\033X\x1b[A", 'X', 3},
        {"\033]ab\033x", ']', 5}, // ESC inside a string must begin ST
    };
    expect_keys(cases, false);
}

TEST(KeyDecoder, TypedAheadBytesGetBackTheKeyThatSentThem) {
    struct translation {
        unsigned char arrived;
        bool cr_became_nl;
        bool nl_became_cr;
        unsigned char sent;
    };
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
        EXPECT_EQ(floyd::undo_input_translation(c.arrived, c.cr_became_nl, c.nl_became_cr), c.sent)
            << int{c.arrived} << c.cr_became_nl << c.nl_became_cr;
    }
}

} // namespace
