// The control-sequence parser and the two keyboard protocols, fed the sequences terminals send
// (everything after ESC [), each straight to the function that decides it.
#include "console/terminal_keys/csi_sequence.hpp"
#include "console/terminal_keys/keyboard_protocols.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using floyd::csi_kind;
using floyd::protocol_kind;

struct parsed_sequence {
    floyd::csi_parameters parameters;
    unsigned char final_byte = 0;
};

// Parameters and intermediates as the decoder takes them, up to the final byte.
parsed_sequence parse(const char* body) {
    parsed_sequence parsed;
    const std::size_t length = std::strlen(body);
    for (std::size_t at = 0; at < length; ++at) {
        const auto byte = static_cast<unsigned char>(body[at]);
        if (floyd::is_parameter_byte(byte)) {
            floyd::take_csi_parameter(parsed.parameters, byte, at == 0);
        } else if (floyd::is_intermediate_byte(byte)) {
            parsed.parameters.intermediate = byte;
        } else {
            EXPECT_TRUE(floyd::is_final_byte(byte)) << body;
            EXPECT_EQ(at + 1, length) << body << ": bytes after the final one";
            parsed.final_byte = byte;
        }
    }
    return parsed;
}

struct protocol_case {
    const char* body;
    protocol_kind kind;
    int code;
};

TEST(KeyboardProtocols, KittyKeysGiveTheirLegacyCodes) {
    const protocol_case cases[] = {
        {"97u", protocol_kind::key, 'a'},
        {"97;2u", protocol_kind::key, 'A'},       // Shift, no shifted key reported
        {"97:65;2u", protocol_kind::key, 'A'},    // Shift with the shifted key
        {"49:33;2u", protocol_kind::key, '!'},    // Shift+1 on a US layout
        {"97;65u", protocol_kind::key, 'A'},      // Caps Lock on
        {"97;66u", protocol_kind::key, 'a'},      // Caps Lock and Shift
        {"97;2;65u", protocol_kind::key, 'A'},    // with the text it typed
        {"97;5u", protocol_kind::key, 1},         // Ctrl+A
        {"97;6u", protocol_kind::key, 1},         // Ctrl+Shift+A
        {"122;5u", protocol_kind::key, 26},       // Ctrl+Z
        {"32;5u", protocol_kind::key, 0},         // Ctrl+Space
        {"50;5u", protocol_kind::key, 0},         // Ctrl+2
        {"51;5u", protocol_kind::key, 27},        // Ctrl+3
        {"55;5u", protocol_kind::key, 31},        // Ctrl+7
        {"56;5u", protocol_kind::key, 8},         // Ctrl+8: DEL, which is Backspace
        {"47;5u", protocol_kind::key, 31},        // Ctrl+/
        {"91;5u", protocol_kind::key, 27},        // Ctrl+[
        {"49;5u", protocol_kind::key, '1'},       // Ctrl changes no other key
        {"27u", protocol_kind::key, 27},          // Esc
        {"13u", protocol_kind::key, 13},          // Enter
        {"13;5u", protocol_kind::key, 13},        // Ctrl+Enter
        {"9u", protocol_kind::key, 9},            // Tab
        {"9;2u", protocol_kind::key, 9},          // Shift+Tab
        {"127u", protocol_kind::key, 8},          // Backspace
        {"127;5u", protocol_kind::key, 8},        // Ctrl+Backspace
        {"233u", protocol_kind::key, -61},        // é: its first UTF-8 byte, C3
        {"8364u", protocol_kind::key, -30},       // €: E2
        {"128512u", protocol_kind::key, -16},     // an emoji: F0
        {"97;1:1u", protocol_kind::key, 'a'},     // a press, with its event
        {"97;1:2u", protocol_kind::key, 'a'},     // a repeat
        {"97;1:3u", protocol_kind::not_a_key, 0}, // a release
        {"1;1:3A", protocol_kind::not_a_key, 0},  // Up released, in the legacy form
        {"57399u", protocol_kind::key, '0'},      // keypad 0
        {"57408u", protocol_kind::key, '9'},      // keypad 9
        {"57409u", protocol_kind::key, '.'},      // keypad .
        {"57414u", protocol_kind::key, 13},       // keypad Enter
        {"57415u", protocol_kind::key, '='},      // keypad =
        {"57416u", protocol_kind::key, ','},      // keypad separator
        {"57376u", protocol_kind::key, 0},        // F13
        {"57417u", protocol_kind::key, 0},        // keypad Left
        {"57358u", protocol_kind::not_a_key, 0},  // Caps Lock
        {"57360u", protocol_kind::not_a_key, 0},  // Num Lock
        {"57363u", protocol_kind::not_a_key, 0},  // Menu
        {"57441u", protocol_kind::not_a_key, 0},  // left Shift
        {"57454u", protocol_kind::not_a_key, 0},  // ISO level 5 shift
        {"57455u", protocol_kind::key, 0},        // past the modifiers: a special key
        {"63743u", protocol_kind::key, 0},        // the Private Use Area's last
        {"63744u", protocol_kind::key, -17},      // past it: a character, EF
    };
    for (const auto& c : cases) {
        const parsed_sequence parsed = parse(c.body);
        const floyd::protocol_key key =
            floyd::keyboard_protocol_key(parsed.parameters, parsed.final_byte);
        EXPECT_EQ(key.kind, c.kind) << c.body;
        if (c.kind == protocol_kind::key) {
            EXPECT_EQ(key.code, c.code) << c.body;
        }
    }
}

TEST(KeyboardProtocols, ModifyOtherKeysGivesTheLegacyCodes) {
    const protocol_case cases[] = {
        {"27;5;97~", protocol_kind::key, 1},    // Ctrl+A
        {"27;2;65~", protocol_kind::key, 'A'},  // Shift+A
        {"27;5;13~", protocol_kind::key, 13},   // Ctrl+Enter
        {"27;2;9~", protocol_kind::key, 9},     // Shift+Tab
        {"27;3;120~", protocol_kind::key, 'x'}, // Alt+X: the key's own code
        {"27;5;127~", protocol_kind::key, 8},   // Ctrl+Backspace
        {"27;5~", protocol_kind::other, 0},     // two parameters: a legacy key with modifiers
        {"28;5;97~", protocol_kind::other, 0},  {"2~", protocol_kind::other, 0}, // Insert
        {"1;5A", protocol_kind::other, 0},                                       // Ctrl+Up
        {"A", protocol_kind::other, 0},
    };
    for (const auto& c : cases) {
        const parsed_sequence parsed = parse(c.body);
        const floyd::protocol_key key =
            floyd::keyboard_protocol_key(parsed.parameters, parsed.final_byte);
        EXPECT_EQ(key.kind, c.kind) << c.body;
        if (c.kind == protocol_kind::key) {
            EXPECT_EQ(key.code, c.code) << c.body;
        }
    }
}

TEST(CsiSequences, EachSequenceIsAKeyAReportOrAPaste) {
    struct meaning_case {
        const char* body;
        csi_kind kind;
        int code;
    };
    const meaning_case cases[] = {
        {"A", csi_kind::key, 0},             // Up
        {"1;5A", csi_kind::key, 0},          // Ctrl+Up
        {"15~", csi_kind::key, 0},           // F5
        {"Z", csi_kind::key, 9},             // Shift+Tab
        {"97;5u", csi_kind::key, 1},         // kitty's Ctrl+A
        {"97;1:3u", csi_kind::not_a_key, 0}, // its release
        {"27;5;97~", csi_kind::key, 1},      // modifyOtherKeys' Ctrl+A
        {"200~", csi_kind::paste_begins, 0},
        {"201~", csi_kind::not_a_key, 0},        // a paste's end marker on its own
        {"I", csi_kind::not_a_key, 0},           // focus in
        {"O", csi_kind::not_a_key, 0},           // focus out
        {"1I", csi_kind::key, 0},                // with a parameter it is no focus report
        {"<0;10;5M", csi_kind::not_a_key, 0},    // SGR mouse press
        {"<0;10;5m", csi_kind::not_a_key, 0},    // and release
        {"32;10;5M", csi_kind::not_a_key, 0},    // urxvt mouse
        {"2;5M", csi_kind::key, 0},              // two parameters: no mouse report
        {"1;2;3;4;5&w", csi_kind::not_a_key, 0}, // DEC locator
        {"?1;2c", csi_kind::not_a_key, 0},       // device attributes
        {">1;10;0c", csi_kind::not_a_key, 0},    // secondary device attributes
        {"?5u", csi_kind::not_a_key, 0},         // kitty's flags
        {"?2004;1$y", csi_kind::not_a_key, 0},   // DECRPM
        {"?1;2R", csi_kind::not_a_key, 0},       // DECXCPR
        {">1;2A", csi_kind::key, 0},             // a cursor key with a marker
        {"?2i", csi_kind::key, 0},               // a DEC print key
        {"=1;2c", csi_kind::key, 0},             // another marker is no reply
    };
    for (const auto& c : cases) {
        const parsed_sequence parsed = parse(c.body);
        const floyd::csi_meaning meaning =
            floyd::csi_sequence_meaning(parsed.parameters, parsed.final_byte);
        EXPECT_EQ(meaning.kind, c.kind) << c.body;
        if (c.kind == csi_kind::key) {
            EXPECT_EQ(meaning.code, c.code) << c.body;
        }
    }
}

TEST(CsiSequences, ParametersKeepTheirFirstFieldsAndSaturate) {
    const parsed_sequence parsed = parse("1:2:3:4;99999999999;7;8u");
    const floyd::csi_parameters& p = parsed.parameters;
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.fields[0][0], 1U);
    EXPECT_EQ(p.fields[0][1], 2U);
    EXPECT_EQ(p.fields[0][2], 3U);        // the fourth field is not kept
    EXPECT_GE(p.fields[1][0], 0xFFFFFFU); // stops growing, and never wraps to a small value
    EXPECT_LT(p.fields[1][0], 0xFFFFFFU * 10 + 10);
    EXPECT_EQ(p.fields[2][0], 7U);
    EXPECT_EQ(parse("?1;2c").parameters.marker, '?');
    EXPECT_EQ(parse("1;?c").parameters.marker, 0); // a marker only opens a sequence
    EXPECT_EQ(parse("M").parameters.count, 0);
    EXPECT_EQ(parse(";M").parameters.count, 2);
}

} // namespace
