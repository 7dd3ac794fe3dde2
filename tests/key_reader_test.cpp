// The key wait's reading loop, driven with scripted bytes and pauses: the code each key gives,
// what is taken off the terminal with it, and what is left queued for the next reader.
#include "scripted_terminal.hpp"
#include "split_sequences.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using floyd_test::long_pause;
using floyd_test::piece;
using floyd_test::read_key;
using floyd_test::short_pause;

struct key_case {
    std::vector<piece> typed;
    int result;
    // Still queued after the key. The initializer lets cases leave it out without GCC's
    // missing-initializer warning.
    std::string left{}; // NOLINT(readability-redundant-member-init)
};

std::string shown(const std::vector<piece>& typed) {
    std::string text;
    for (const piece& part : typed) {
        text += part.pause_ms != 0 ? "<pause " + std::to_string(part.pause_ms) + " ms>"
                                   : testing::PrintToString(part.bytes);
    }
    return text;
}

void expect_keys(const std::vector<key_case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.typed));
        const auto got = read_key(c.typed);
        EXPECT_FALSE(got.waits_on);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.left, c.left);
    }
}

TEST(KeyReader, CharacterKeysGiveTheirSignedFirstByte) {
    expect_keys({
        {{"a"}, 97},
        {{" "}, 32},
        {{"\r"}, 13}, // Enter
        {{"\n"}, 10}, // Ctrl+J
        {{"\t"}, 9},
        {{"\x7f"}, 8}, // Backspace sent as DEL ...
        {{"\b"}, 8},   // ... or as ^H
        {{"\x01"}, 1}, // Ctrl+A
        {{"\x03"}, 3}, // Ctrl+C is an ordinary key
        {{"\x1a"}, 26},
        {{"\x1c"}, 28},              // Ctrl+Backslash
        {{std::string(1, '\0')}, 0}, // Ctrl+Space
        {{"\xc3\xa9"}, -61},         // e acute in UTF-8
        {{"\xe2\x82\xac"}, -30},     // the euro sign
        {{"\xf0\x9f\x98\x80"}, -16},
        // The ends of each length's range: one character each, its first byte the code.
        {{"\xc2\xa0"}, -62},         // U+00A0, the first of two bytes
        {{"\xdf\xbf"}, -33},         // U+07FF, the last of two
        {{"\xe0\xa0\x80"}, -32},     // U+0800, the first of three
        {{"\xef\xbf\xbd"}, -17},     // U+FFFD, near the last of three
        {{"\xf0\x90\x80\x80"}, -16}, // U+10000, the first of four
        {{"\xf4\x8f\xbf\xbf"}, -12}, // U+10FFFF, the last of all
        // Bytes that start no character in UTF-8 are keys of their own.
        {{"\xc0\x80"}, -64, "\x80"},
        {{"\xc1\xbf"}, -63, "\xbf"},
        {{"\xf5\x80\x80\x80"}, -11, "\x80\x80\x80"},
        {{"\xa9"}, -87}, // a stray continuation byte is a byte of its own
        {{"\xff"}, -1},
        {{"ab"}, 97, "b"},
        {{"\xc3\xa9z"}, -61, "z"},
        {{"\xc3", long_pause, "z"}, -61, "z"}, // a Latin-1 byte from a terminal that is not UTF-8
    });
}

TEST(KeyReader, AltPlusAKeyGivesThatKeysCode) {
    expect_keys({
        {{"\033a"}, 'a'},
        {{"\033\x7f"}, 8}, // Alt+Backspace
        {{"\033\r"}, 13},
        {{"\033\x01"}, 1}, // Ctrl+Alt+A
        {{"\033\xc3\xa9"}, -61},
        {{"\033\033a"}, 'a'},
        {{"\033\033"}, 27}, // Alt+Esc
        {{"\033["}, '['},   // Alt+[ and Alt+O, once the long wait is over
        {{"\033O"}, 'O'},
        {{"\033P"}, 'P'}, // Alt+Shift+P alone: not a terminal string
        {{"\033]"}, ']'},
        {{"\033ab"}, 'a', "b"},
    });
}

TEST(KeyReader, SpecialKeysGiveZeroInEveryEncoding) {
    const char* const sequences[] = {
        // xterm, VTE and tmux: cursor keys, normal and application mode, with modifiers.
        "\033[A", "\033[B", "\033[C", "\033[D", "\033OA", "\033OD", "\033[1;2A", "\033[1;5C",
        "\033[1;8D",
        // Home and End, F1 to F4, in their CSI and SS3 forms.
        "\033[H", "\033[F", "\033OH", "\033OF", "\033[1;3H", "\033OP", "\033OS", "\033[1;2P",
        "\033[1;6S",
        // VT220 editing keys and F5 to F12, with modifiers.
        "\033[1~", "\033[2~", "\033[3~", "\033[4~", "\033[5~", "\033[6~", "\033[3;5~", "\033[15~",
        "\033[24~", "\033[15;2~", "\033[24;8~",
        // The Linux console's F1 to F5.
        "\033[[A", "\033[[E",
        // rxvt: Home/End, Shift and Ctrl cursor keys, $ ^ @ endings, its F keys.
        "\033[7~", "\033[8~", "\033[a", "\033[d", "\033Oa", "\033Od", "\033[2$", "\033[3^",
        "\033[5@", "\033[11~", "\033[23$", "\033[24^", "\033[34~",
        // SS3 with parameters (Konsole, VTE).
        "\033O2P", "\033O1;2P",
        // urxvt's Alt plus a special key.
        "\033\033[A", "\033\033[3$", "\033\033OP",
        // F13 and beyond, keypad 5 without Num Lock, and any other complete sequence.
        "\033[25~", "\033[E", "\033[1;2;3;4q", "\033[2 q",
        // A plain cursor-position report has the form of modified F3, so it is that key.
        "\033[12;40R",
        // The SCO layout (cons25, PuTTY's SCO mode, xterm-sco): F2 and on are CSI N onwards (F1,
        // CSI M, has a test of its own).
        "\033[N", "\033[X", "\033[Y",
        // 8-bit controls: CSI (0x9B) and SS3 (0x8F) as one byte each.
        "\233A", "\2333~", "\2331;5C", "\217P", "\217A", "\033\233A",
        // Keys that carry a private marker: xterm's modifyCursorKeys at 3, DEC and Wyse print
        // keys.
        "\033[>1;5A", "\033[>3;2~", "\033[?3i", "\033[?5i"};
    for (const char* sequence : sequences) {
        SCOPED_TRACE(testing::PrintToString(std::string(sequence)));
        const auto got = read_key({sequence, "b"});
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.left, "b"); // a key typed after it stays queued
    }
}

TEST(KeyReader, KeysThatYieldACharacterThroughASequence) {
    expect_keys({
        {{"\033[Z"}, 9},  // Shift+Tab
        {{"\033OM"}, 13}, // keypad Enter in application mode
        {{"\033Oj"}, '*'},
        {{"\033Ok"}, '+'},
        {{"\033Om"}, '-'},
        {{"\033On"}, '.'},
        {{"\033Oo"}, '/'},
        {{"\033Op"}, '0'},
        {{"\033Oy"}, '9'},
        {{"\033OX"}, '='},
    });
}

// Taken whole without ending the wait: alone, the wait goes on; followed by keys, the first of
// them is the key and the rest stays queued.
void expect_passed_over(const std::string& bytes) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const auto alone = read_key({bytes});
    EXPECT_TRUE(alone.waits_on);
    EXPECT_EQ(alone.left, "");
    const auto followed = read_key({bytes, "qr"});
    EXPECT_EQ(followed.result, 'q');
    EXPECT_EQ(followed.left, "r");
}

// The kitty keyboard protocol and xterm's modifyOtherKeys give what the same key gives in the
// legacy encoding.
TEST(KeyReader, KeyboardProtocolsGiveTheLegacyCode) {
    expect_keys({
        // kitty: CSI code[:shifted[:base]] [; modifiers[:event] [; text]] u
        {{"\033[27u"}, 27},       // Esc
        {{"\033[13u"}, 13},       // Enter, with "report all keys as escape codes"
        {{"\033[9u"}, 9},         // Tab
        {{"\033[9;2u"}, 9},       // Shift+Tab
        {{"\033[127u"}, 8},       // Backspace
        {{"\033[127;5u"}, 8},     // Ctrl+Backspace
        {{"\033[97u"}, 'a'},      // a
        {{"\033[97;1u"}, 'a'},    // no modifier, spelled out
        {{"\033[97;2u"}, 'A'},    // Shift+a, without the shifted field
        {{"\033[97;65u"}, 'A'},   // Caps Lock
        {{"\033[97;66u"}, 'a'},   // Shift with Caps Lock
        {{"\033[49:33;2u"}, '!'}, // Shift+1 with its shifted character
        {{"\033[97;2;65u"}, 'A'}, // with the text field
        {{"\033[50;2;64u"}, '@'}, // Shift+2, the text field carrying its character
        {{"\033[97;5u"}, 1},      // Ctrl+A
        {{"\033[99;5u"}, 3},      // Ctrl+C
        {{"\033[122;5u"}, 26},    // Ctrl+Z
        {{"\033[97;6u"}, 1},      // Ctrl+Shift+A
        {{"\033[91;5u"}, 27},     // Ctrl+[
        {{"\033[32;5u"}, 0},      // Ctrl+Space
        {{"\033[97;3u"}, 'a'},    // Alt+a
        {{"\033[97;7u"}, 1},      // Ctrl+Alt+A
        {{"\033[97;9u"}, 'a'},    // Super+a
        {{"\033[233u"}, -61},     // e acute: its first UTF-8 byte
        {{"\033[8364u"}, -30},    // the euro sign
        {{"\033[128512u"}, -16},  // beyond the Basic Multilingual Plane
        {{"\033[97;1:2u"}, 'a'},  // a repeat is a key press
        {{"\033[97;1:1u"}, 'a'},  // a press, spelled out
        {{"\033[57399u"}, '0'},   // keypad 0
        {{"\033[57411u"}, '*'},   // keypad *
        {{"\033[57414u"}, 13},    // keypad Enter
        {{"\033[57416u"}, ','},   // keypad separator
        {{"\033[57376u"}, 0},     // F13
        {{"\033[57398;5u"}, 0},   // Ctrl+F35
        {{"\033[57361u"}, 0},     // Print Screen
        {{"\033[57417u"}, 0},     // keypad Left
        {{"\033[57427u"}, 0},     // keypad Begin
        {{"\033[57428u"}, 0},     // a media key
        {{"\033[1;1:2A"}, 0},     // Up, repeated
        {{"\033[97;5ub"}, 1, "b"},
        // Ctrl with digits and punctuation: the legacy code of the same key.
        {{"\033[50;5u"}, 0},     // Ctrl+2
        {{"\033[50;6u"}, 0},     // Ctrl+Shift+2 (Ctrl+@)
        {{"\033[51;5u"}, 27},    // Ctrl+3
        {{"\033[52;5u"}, 28},    // Ctrl+4
        {{"\033[53;5u"}, 29},    // Ctrl+5
        {{"\033[54;5u"}, 30},    // Ctrl+6
        {{"\033[55;5u"}, 31},    // Ctrl+7
        {{"\033[47;5u"}, 31},    // Ctrl+/
        {{"\033[56;5u"}, 8},     // Ctrl+8: DEL, which floyd reads as Backspace
        {{"\033[95;5u"}, 31},    // Ctrl+_
        {{"\033[49;5u"}, '1'},   // Ctrl+1: Ctrl changes it not
        {{"\033[12354u"}, -29},  // U+3042, three bytes in UTF-8: the first of them
        {{"\033[27;5;50~"}, 0},  // Ctrl+2, modifyOtherKeys
        {{"\033[27;5;95~"}, 31}, // Ctrl+_
        {{"\033[27;5;55~"}, 31}, // Ctrl+7
        {{"\033[27;5;56~"}, 8},  // Ctrl+8
        // xterm modifyOtherKeys: CSI 27 ; modifiers ; code ~
        {{"\033[27;5;97~"}, 1},   // Ctrl+A
        {{"\033[27;5;99~"}, 3},   // Ctrl+C
        {{"\033[27;3;97~"}, 'a'}, // Alt+a
        {{"\033[27;2;65~"}, 'A'}, // Shift+A
        {{"\033[27;5;13~"}, 13},  // Ctrl+Enter
        {{"\033[27;2;9~"}, 9},    // Shift+Tab
        {{"\033[27;5;27~"}, 27},  // Ctrl+Esc
        {{"\033[27;6;50~"}, 0},   // Ctrl+Shift+2, as the legacy encoding sends it
        {{"\033[27;1;233~"}, -61},
        // A split sequence is still one key.
        {{"\033[97", short_pause, ";5u"}, 1},
        {{"\033[27;5", short_pause, ";99~"}, 3},
    });
}

// Keys that yield nothing by themselves, key releases and replies to other programs' queries do
// not end the wait, and nothing of them is left over.
TEST(KeyReader, ModifierKeysReleasesAndRepliesAreNotKeys) {
    const std::string not_keys[] = {
        "\033[57441;2u",   // left Shift, reported alone
        "\033[57442;5u",   // left Ctrl
        "\033[57443;3u",   // left Alt
        "\033[57444;9u",   // left Super
        "\033[57445u",     // left Hyper
        "\033[57446u",     // left Meta
        "\033[57447;2u",   // right Shift
        "\033[57452u",     // right Meta
        "\033[57453u",     // ISO level 3 shift
        "\033[57454u",     // ISO level 5 shift
        "\033[57358u",     // Caps Lock
        "\033[57359u",     // Scroll Lock
        "\033[57360u",     // Num Lock
        "\033[57362u",     // Pause
        "\033[57363u",     // Menu
        "\033[57441;1:3u", // left Shift released
        "\033[97;1:3u",    // a released
        "\033[13;1:3u",    // Enter released
        "\033[1;1:3A",     // Up released, in the legacy form
        "\033[3;5:3~",     // Ctrl+Delete released
        "\033[?62;22c",    // primary device attributes
        "\033[>1;10;0c",   // secondary device attributes
        "\033[?12;40R",    // DECXCPR
        "\033[?2004;2$y",  // DECRPM
        "\033[?31u",       // the kitty flags
        "\033[?0n",        // device status
        "\033[?1;2$y",     // DECRPM with another mode
        "\033[>0;276;0c",  // secondary device attributes of xterm
        "\033[?1;2x",      // terminal parameters
        "\033[>3t",        // a window report
    };
    for (const auto& bytes : not_keys) {
        expect_passed_over(bytes);
    }
}

// Reports are passed over whole and the wait goes on to the key after them.
TEST(KeyReader, ReportsAreConsumedWholeAndAreNotKeys) {
    const std::string reports[] = {
        "\033[I",                               // focus in
        "\033[O",                               // focus out
        "\033[M !!",                            // X10 mouse
        "\033[M\xff\033\x80",                   // X10 with raw high bytes and an ESC among them
        "\033[<0;12;5M",                        // SGR mouse press
        "\033[<0;12;5m",                        // SGR mouse release
        "\033[32;10;5M",                        // urxvt mouse
        "\033[201~",                            // a paste's end marker on its own
        "\033[200~x\033[201~",                  // a bracketed paste: what was pasted is no key
        "\033[200~\033[A\033\033[20~\033[201~", // a paste of escape sequences
        "\033[200~\033[201~",                   // an empty paste
        "\033]11;rgb:0000/0000/0000\x07",       // OSC ended by BEL
        "\033]11;rgb:ffff\033\\",               // OSC ended by ST
        "\033P1$r0m\033\\",                     // DCS
        "\033_Gi=1;OK\033\\",                   // APC
        // The UTF-8 mouse form (mode 1005): a value past 127 (a column or row past 95) is two
        // bytes. A click at column 200, row 5; at column 96, row 300; and both past.
        "\033[M \xc3\xa8%",
        "\033[M \xc2\x80\xc5\x8c",
        "\033[M#\xc3\xa8\xc4\xa0",
        // The plain form's bytes that look like the start of a UTF-8 value, followed by a byte
        // that cannot go on with one.
        "\033[M \xc3\x41",
        "\033[M\xc3\xc3\xc3",
        // DEC locator reports: button down at row 10, column 20, page 1; and one without a page.
        "\033[2;4;10;20;1&w",
        "\033[1;0;5;7&w",
        // Strings from a terminal in 8-bit mode: OSC ended by ST (0x9C) or BEL, DCS, APC, PM
        // and SOS, and one ended by the 7-bit ST.
        "\23511;rgb:0000/0000/0000\234",
        "\2350;title\x07",
        "\2201$r0m\234",
        "\237Gi=1;OK\234",
        "\236privacy\234",
        "\230start of string\234",
        "\23511;rgb:ffff\033\\",
        // A 7-bit OSC whose UTF-8 title holds the byte 0x9C (U+015C): that byte ends nothing.
        "\033]2;\xc5\x9c title\x07",
    };
    for (const auto& report : reports) {
        expect_passed_over(report);
    }
}

// Where a mouse report's last value turns out to be a single byte, the byte that showed it
// belongs to what comes next, and is not lost.
TEST(KeyReader, AMouseReportEndedByTheNextByteLeavesThatByteItsOwn) {
    expect_keys({
        {{"\033[M !\xc3q"}, 'q'},
        {{"\033[M !\xc3\033[A"}, 0},
        {{"\033[M !\xc3\033[Ar"}, 0, "r"},
        // Cut short by a pause, a report is still no key.
        {{"\033[M !\xc3", long_pause, "q"}, 'q'},
    });
}

// An 8-bit string control that nothing follows at once is a byte of its own, as ESC ] alone is
// Alt+]; one followed by a byte no string holds is that control's code, and the byte that showed
// it is taken with it, as after ESC ].
TEST(KeyReader, AnEightBitStringControlAloneIsItsOwnByte) {
    expect_keys({
        {{"\x9d"}, -99},
        {{"\x90", short_pause, "x"}, -112, "x"},
        {{"\x9f\x01"}, -97},
        {{"\235ab\x01z"}, -99, "z"},
    });
}

// A terminal writes one key in one go; a slow link may still split it, anywhere after its start,
// and it is still one key (a report still none: the key after it ends the wait).
TEST(KeyReader, AKeySplitByASlowLinkIsStillOneKey) {
    for (const auto& sequence : floyd_test::split_sequences) {
        const std::string after = sequence.is_key ? "" : "q";
        const int result = sequence.is_key ? sequence.code : 'q';
        for (std::size_t split = floyd_test::first_split(sequence.bytes);
             split < sequence.bytes.size(); ++split) {
            expect_keys({{{sequence.bytes.substr(0, split), short_pause,
                           sequence.bytes.substr(split) + after},
                          result}});
        }
    }
}

TEST(KeyReader, APauseEndsWhatWasBegun) {
    expect_keys({
        {{"\033", short_pause, "x"}, 27, "x"},   // Esc, then a key of its own
        {{"\033[1;5", long_pause, "A"}, 0, "A"}, // a special key cut short is still one
        {{"\033O2", long_pause, "P"}, 0, "P"},
        {{"\033[", long_pause, "A"}, '[', "A"},
        {{"\xe2\x82", long_pause, "\xac"}, -30, "\xac"},
        // A reply arrives in one burst, so a string that pauses before its end was typed: Alt
        // plus the key that opened it.
        {{"\033]11;rgb", long_pause, "x"}, ']', "x"},
        {{"\033P1$r\033", long_pause, "\\"}, 'P', "\\"},
        {{"\033]", short_pause, "x"}, ']', "x"},
    });
    // A mouse report cut short is still no key; nothing after CSI M at all is SCO F1.
    EXPECT_TRUE(read_key({"\033[M ", long_pause}).waits_on);
    expect_keys({
        {{"\033[M"}, 0},
        {{"\033[M", short_pause, " !!"}, 0, " !!"},
        {{"\x9b", long_pause, "A"}, -101, "A"}, // an 8-bit CSI alone is that byte
        {{"\x8f", long_pause, "P"}, -113, "P"},
        // A paste that pauses before its end marker is over; the next key ends the wait.
        {{"\033[200~abc", long_pause, "q"}, 'q'},
    });
    // ... and until then, nothing of it is a key.
    EXPECT_TRUE(read_key({"\033[200~abc", short_pause, "def"}).waits_on);
}

// The byte that breaks a unit is already off the terminal and cannot be put back: the key begun
// is the result, and the unit that byte begins is taken whole, so no tail reaches the shell.
TEST(KeyReader, ABrokenUnitIsTheKeyBegunAndTheUnitAfterItIsTakenWhole) {
    expect_keys({
        {{"\033[1\033[A"}, 0},
        {{"\033[1\033[Ab"}, 0, "b"},
        {{"\033[1\033[1;5Cb"}, 0, "b"},
        {{"\033[1\x01z"}, 0, "z"},
        {{"\033O\r"}, 0},
        {{"\033[[\r"}, 0},
        {{"\033[2$1~"}, 0, "1~"},
        {{"\xc3"
          "a"},
         -61},
        {{"\xc3\033[A"}, -61},
        // A control byte cannot be in a terminal string: what began as one was Alt plus a key.
        // The Enter typed after it ends the wait at once, and it is gone with the key.
        {{"\033]\r"}, ']'},
        {{"\033]\rx"}, ']', "x"},
        {{"\033]x\r"}, ']'},
        {{"\033P\x01"}, 'P'},
        {{"\033_ab\t"}, '_'},
        {{"\033^\x7f"}, '^'},
        {{"\033X\033[A"}, 'X'}, // the ESC that did not begin ST begins the next unit
        {{"\033]a\033[1;5Aq"}, ']', "q"},
        {{"\033]ab\033x"}, ']'}, // ESC inside a string must begin ST
        {{"\033[1\033[1\033[Aq"}, 0, "q"},
        // The unit that breaks the key is broken in its turn, and the one after that is taken.
        {{"\033[1\033]a\033[A"}, 0},
        {{"\033[1\033]a\033[Aq"}, 0, "q"},
        // The unit that breaks the key is itself cut short: the wait still ends.
        {{"\033[1\033[", long_pause, "x"}, 0, "x"},
        {{"\033[1\033]ab", long_pause, "x"}, 0, "x"},
        // DEL cannot be in a terminal string: what began as one was a key.
        {{"\033]ab\x7fq"}, ']', "q"},
    });
}

TEST(KeyReader, AFailingTerminalEndsTheWaitWithMinusOne) {
    for (const std::vector<piece>& typed :
         std::vector<std::vector<piece>>{{}, {"\033[I"}, {"\033[<0;1;1M", long_pause}}) {
        SCOPED_TRACE(shown(typed));
        const auto got = read_key(typed);
        EXPECT_EQ(got.result, -1);
        EXPECT_TRUE(got.waits_on);
    }
}

} // namespace
