// Every key capability of the common terminals' descriptions in the system's terminfo database
// (Debian's ncurses-term), run through the key wait's reading loop: data nobody here wrote, which
// says what those terminals send for their keys.
#include "scripted_terminal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const common_terminals[] = {
    "xterm", "xterm-256color", "vte", "gnome", "konsole", "kitty", "alacritty", "foot", "st",
    "wezterm", "iTerm2.app", "mintty", "rxvt", "rxvt-unicode", "screen", "tmux", "putty", "linux",
    "vt100", "vt220",
    // The SCO layout and terminals in 8-bit mode.
    "cons25", "xterm-sco", "scoansi", "putty-sco", "xterm-8bit", "vt220-8bit"};

struct capability {
    std::string name;
    std::string bytes;
};

// A terminfo string as the bytes it stands for: \E, ^X, \n \r \t \b \f \s \l, \^ \\ \, \:, and
// octal escapes, \0 and \200 both being NUL.
std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '^' && at + 1 < text.size()) {
            const char next = text[++at];
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
        } else if (c == '\\' && at + 1 < text.size()) {
            const char next = text[++at];
            if (next >= '0' && next <= '7') {
                int value = 0;
                int digits = 0;
                for (; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7';
                     ++digits, ++at) {
                    value = value * 8 + (text[at] - '0');
                }
                --at;
                bytes += static_cast<char>(value == 0200 ? 0 : value);
                continue;
            }
            switch (next) {
            case 'E':
            case 'e':
                bytes += '\033';
                break;
            case 'n':
            case 'l':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 's':
                bytes += ' ';
                break;
            default:
                bytes += next; // \^ \\ \, \:
                break;
            }
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The string capabilities whose names begin with k (the keys), as `infocmp -1 -x` lists them; an
// empty list when the database has no such entry.
std::vector<capability> key_capabilities(const std::string& terminal) {
    const std::string command = "infocmp -1 -x '" + terminal + "' 2>/dev/null";
    const std::unique_ptr<FILE, int (*)(FILE*)> listing(popen(command.c_str(), "r"), pclose);
    std::vector<capability> keys;
    if (!listing) {
        return keys;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, listing.get()) != nullptr) {
        std::string text(line);
        const std::size_t start = text.find_first_not_of(" \t");
        const std::size_t equals = text.find('=');
        const std::size_t end = text.rfind(',');
        if (start == std::string::npos || text[start] != 'k' || equals == std::string::npos ||
            end == std::string::npos || end < equals) {
            continue;
        }
        keys.push_back({text.substr(start, equals - start),
                        unescape(text.substr(equals + 1, end - equals - 1))});
    }
    return keys;
}

// What the key gives, by the rules the README states: a single byte its code (DEL is Backspace,
// 8); Alt plus a key, ESC and that key, its code; Shift+Tab 9; a keypad key in application mode
// (SS3, 7-bit or 8-bit, and a letter) the character on the key; any other sequence 0.
int expected_code(const std::string& bytes) {
    const auto last = static_cast<unsigned char>(bytes.back());
    if (bytes.size() == 1) {
        return last == 0x7f ? 8 : static_cast<signed char>(last);
    }
    if (bytes.size() == 2 && bytes[0] == '\033') {
        return last;
    }
    const bool ss3 =
        bytes == std::string("\033O") + bytes.back() || bytes == std::string("\x8f") + bytes.back();
    const std::string keypad_letters = "jklmnopqrstuvwxy";
    const std::string keypad_characters = "*+,-./0123456789";
    if (ss3 && keypad_letters.find(bytes.back()) != std::string::npos) {
        return keypad_characters[keypad_letters.find(bytes.back())];
    }
    if (ss3 && (last == 'M' || last == 'X')) {
        return last == 'M' ? 13 : '=';
    }
    if (bytes == "\033[Z" || bytes == "\x9bZ") {
        return 9;
    }
    return 0;
}

// CSI I and CSI O (Page Up and F3 in the SCO layout) have exactly the shape of focus reports,
// which terminals send unasked once a program turned them on: they stay reports.
bool shaped_as_a_focus_report(const std::string& bytes) {
    return bytes == "\033[I" || bytes == "\033[O";
}

TEST(TerminfoKeys, EveryKeyOfTheCommonTerminalsIsOneKeyAndLeavesNothing) {
    std::vector<std::string> absent;
    std::size_t checked = 0;
    for (const char* terminal : common_terminals) {
        const std::vector<capability> keys = key_capabilities(terminal);
        if (keys.empty()) {
            absent.emplace_back(terminal);
            continue;
        }
        for (const capability& key : keys) {
            SCOPED_TRACE(std::string(terminal) + " " + key.name + " " +
                         testing::PrintToString(key.bytes));
            ++checked;
            const auto got = floyd_test::read_key({key.bytes});
            EXPECT_EQ(got.left, "");
            if (shaped_as_a_focus_report(key.bytes)) {
                EXPECT_TRUE(got.waits_on);
                continue;
            }
            EXPECT_FALSE(got.waits_on);
            EXPECT_EQ(got.result, expected_code(key.bytes));
        }
    }
    // Without the database there is nothing to check, and that must not pass for a check.
    ASSERT_GT(checked, 0U) << "no terminfo entries: is ncurses-term installed?";
    for (const std::string& terminal : absent) {
        std::printf("not in this system's terminfo database: %s\n", terminal.c_str());
    }
}

} // namespace
