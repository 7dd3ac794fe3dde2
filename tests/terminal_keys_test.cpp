// The key wait on pseudo-terminals of the tests' own: which key gives which code, what is taken
// off the terminal and what stays queued, keys typed early, late or in pieces, and which terminal
// the key is read from.
#include "split_sequences.hpp"
#include "terminal_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iterator>
#include <random>
#include <signal.h>
#include <string>

namespace {

using namespace floyd_test;

struct key_press {
    const char* name;
    std::string bytes;
    int status; // the POSIX exit status: the code's low 8 bits
};

TEST(Keys, EveryKindOfKeyEndsTheWaitWithItsCode) {
    const key_press keys[] = {
        {"a", "a", 97},
        {"space", " ", 32},
        {"Esc", "\033", 27},
        {"Enter", "\r", 13},
        {"Tab", "\t", 9},
        {"Backspace (DEL)", "\x7f", 8},
        {"Backspace (^H)", "\b", 8},
        {"Ctrl+A", "\x01", 1},
        {"Ctrl+C", "\x03", 3},
        {"Ctrl+Z", "\x1a", 26},
        {"Ctrl+S", "\x13", 19},
        {"Ctrl+Q", "\x11", 17},
        {"Ctrl+V", "\x16", 22},
        {"Ctrl+\\", "\x1c", 28},
        {"e acute", "\xc3\xa9", 195},
        {"Alt+x", "\033x", 'x'},
        {"Shift+Tab", "\033[Z", 9},
        {"Up", "\033[A", 0},
        {"Up, application mode", "\033OA", 0},
        {"Ctrl+Right", "\033[1;5C", 0},
        {"F1", "\033OP", 0},
        {"F5", "\033[15~", 0},
        {"Shift+F12", "\033[24;2~", 0},
        {"Delete", "\033[3~", 0},
        {"Linux console F1", "\033[[A", 0},
        {"rxvt Shift+Delete", "\033[3$", 0},
        {"urxvt Alt+Up", "\033\033[A", 0},
        {"keypad Enter", "\033OM", 13},
        {"keypad 7", "\033Ow", '7'},
        {"kitty Esc", "\033[27u", 27},
        {"kitty Ctrl+C", "\033[99;5u", 3},
        {"kitty a, all keys as escape codes", "\033[97u", 'a'},
        {"kitty Enter, all keys as escape codes", "\033[13u", 13},
        {"modifyOtherKeys Ctrl+A", "\033[27;5;97~", 1},
        {"modifyOtherKeys Alt+a", "\033[27;3;97~", 'a'},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd, "1\r");
        floyd.type(key.bytes);
        EXPECT_EQ(floyd.wait_for_exit(), key.status);
        EXPECT_EQ(floyd.end_signal(), 0);
        // The key is never shown.
        EXPECT_EQ(as_lines(floyd.screen()), prompt + "1\n   1\n");
        expect_terminal_put_back(floyd);
    }
}

// Raw input: one key ends the wait without Enter, is not echoed, and the terminal's own keys
// (interrupt, stop, flow control, literal next) are ordinary ones; output is left as it was, so
// the rows keep their line ends.
TEST(Keys, DuringTheWaitAKeyIsTakenAloneUnechoedAndOutputIsUntouched) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd, "2\r");
    const termios during = floyd.mode();
    EXPECT_EQ(during.c_oflag, floyd.initial_mode().c_oflag);
    EXPECT_EQ(during.c_cflag, floyd.initial_mode().c_cflag);
    const std::string before = floyd.screen();
    floyd.type("\x13"); // Ctrl+S: not flow control
    EXPECT_EQ(floyd.wait_for_exit(), 19);
    EXPECT_EQ(floyd.screen(), before);
    expect_terminal_put_back(floyd);
}

TEST(Keys, ReportsThatAreNotKeysDoNotEndTheWait) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd, "1\r");
    floyd.type("\033[I\033[<0;10;3M\033[<0;10;3m\033[M !!\033[200~\033[O"
               "\033[57441;2u\033[97;1:3u\033[?62;22c\033[>1;10;0c\033[?2004;2$y\033[?31u");
    pause_ms(700);
    EXPECT_TRUE(floyd.running());
    floyd.type("z");
    EXPECT_EQ(floyd.wait_for_exit(), 'z');
    expect_terminal_put_back(floyd);
}

TEST(Keys, OnlyTheFirstKeyIsTakenAndTheRestStaysQueued) {
    const std::pair<std::string, std::string> typed[] = {
        {"ab", "b"},
        {"\033[Ab", "b"},
        {"\033[1;5D\033[B", "\033[B"},
        {"\xc3\xa9x", "x"},
        {"\033[97;5u\033[B", "\033[B"},
        // A broken unit: the key begun is the result, and the unit after it is taken whole.
        {"\033[1\033[A", ""},
        {"\033[1\033[Ab", "b"},
    };
    for (const auto& [keys, left] : typed) {
        SCOPED_TRACE(testing::PrintToString(keys));
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd, "1\r");
        floyd.type(keys);
        floyd.wait_for_exit();
        EXPECT_EQ(floyd.queued_input(), left);
    }
}

TEST(Keys, AnEscFollowedLaterByAKeyIsEscAlone) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd, "1\r");
    floyd.type("\033");
    pause_ms(300);
    floyd.type("x");
    EXPECT_EQ(floyd.wait_for_exit(), 27);
    EXPECT_EQ(floyd.queued_input(), "x");
}

TEST(Keys, AKeyTypedBeforeTheWaitGivesTheCodeOfTheKeyPressed) {
    // Typed while the rows are written, these went through the cooked terminal's translation.
    const std::pair<std::string, int> typed[] = {
        {"3\r\r", 13}, // Enter pressed twice
        {"3\rq", 'q'},
        {"3\r\x04", 0}, // Ctrl+D typed ahead reaches the wait as NUL, like Ctrl+Space
    };
    for (const auto& [keys, status] : typed) {
        SCOPED_TRACE(testing::PrintToString(keys));
        terminal_session floyd = start();
        ASSERT_TRUE(floyd.wait_for_screen(prompt));
        floyd.type(keys);
        EXPECT_EQ(floyd.wait_for_exit(), status);
        expect_terminal_put_back(floyd);
    }
}

// Only what was typed before the wait went through the cooked terminal's translation: a line
// feed typed during the wait is Ctrl+J, and a carriage return is Enter.
TEST(Keys, DuringTheWaitALineFeedIsCtrlJ) {
    const std::pair<std::string, int> keys[] = {{"\n", 10}, {"\r", 13}};
    for (const auto& [key, status] : keys) {
        SCOPED_TRACE(testing::PrintToString(key));
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd, "3\r");
        floyd.type(key);
        EXPECT_EQ(floyd.wait_for_exit(), status);
        expect_terminal_put_back(floyd);
    }
}

// Whatever input settings the user left, the wait reads every byte as it was typed: not stripped
// to seven bits (istrip), with no parity mark doubling a 0xFF (parmrk), and a break neither
// ignored nor made an interrupt. The line's framing is left as found, and the mode found put back.
TEST(Keys, TheRawModeIsRawWhateverInputSettingsTheUserLeft) {
    const tcflag_t settings = ISTRIP | PARMRK | IGNBRK | BRKINT;
    const std::pair<std::string, int> keys[] = {{"\xc3\xa9", 195}, {"\xff", 255}, {"\x80", 128}};
    for (const auto& [key, status] : keys) {
        SCOPED_TRACE(testing::PrintToString(key));
        session_options options;
        options.extra_input_flags = settings;
        terminal_session floyd = start(options);
        ASSERT_EQ(floyd.initial_mode().c_iflag & settings, settings);
        answer_and_reach_key_wait(floyd, "2\r");
        const termios during = floyd.mode();
        EXPECT_EQ(during.c_iflag & settings, 0U);
        EXPECT_EQ(during.c_cflag, floyd.initial_mode().c_cflag);
        floyd.type(key);
        EXPECT_EQ(floyd.wait_for_exit(), status);
        expect_terminal_put_back(floyd);
    }
}

// Longer than the pause that tells a lone Esc from a sequence, shorter than a slow link's wait.
constexpr int slow_link_pause_ms = 150;

TEST(Keys, ASequenceSplitAnywhereAfterItsStartIsStillOneKey) {
    for (const auto& sequence : floyd_test::split_sequences) {
        const std::string& bytes = sequence.bytes;
        for (std::size_t split = floyd_test::first_split(bytes); split < bytes.size(); ++split) {
            SCOPED_TRACE(testing::PrintToString(bytes) + " split after " + std::to_string(split));
            terminal_session floyd = start();
            answer_and_reach_key_wait(floyd);
            floyd.type(bytes.substr(0, split));
            pause_ms(slow_link_pause_ms);
            floyd.type(bytes.substr(split));
            if (!sequence.is_key) { // a report: not a key, so the wait goes on
                pause_ms(slow_link_pause_ms);
                EXPECT_TRUE(floyd.running());
                floyd.type("m");
                EXPECT_EQ(floyd.wait_for_exit(), 'm');
            } else {
                EXPECT_EQ(floyd.wait_for_exit(), sequence.code & 0xFF);
            }
            expect_terminal_put_back(floyd);
        }
    }
}

// Inside a sequence the wait for its rest is half a second: a pause shorter than that keeps the
// key whole, a longer one ends it, and what comes after is a key of its own.
TEST(Keys, TheWaitInsideASequenceIsHalfASecond) {
    const std::pair<int, int> pauses[] = {{200, 0}, {1000, 0}};
    for (const auto& [pause, status] : pauses) {
        SCOPED_TRACE(pause);
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd);
        floyd.type("\033[1;5");
        pause_ms(pause);
        floyd.type("Cq");
        EXPECT_EQ(floyd.wait_for_exit(), status);
        // Cut short, the key was ESC [ 1 ; 5 alone, and "Cq" is left for the shell.
        EXPECT_EQ(floyd.queued_input(), pause < 500 ? "q" : "Cq");
    }
}

// Every case leaves nothing queued: a byte that shows the string was a key has been read with it.
TEST(Keys, AltWithAKeyThatCanOpenATerminalStringIsThatKey) {
    const std::pair<std::string, int> cases[] = {
        {"\033]", ']'},     // alone: decided by the short pause
        {"\033]\r", ']'},   // Enter right after it cannot be in a reply, and is taken with it
        {"\033P\x01", 'P'}, // nor can Ctrl+A
        {"\033_ab\r", '_'},
        {"\033]x", ']'}, // a reply never pauses before its end
        // A real reply, from some other program's query, is passed over.
        {"\033]11;rgb:0000/0000/0000\033\\q", 'q'},
        {"\033P1$r0m\033\\w", 'w'},
    };
    for (const auto& [typed, status] : cases) {
        SCOPED_TRACE(testing::PrintToString(typed));
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd);
        floyd.type(typed);
        EXPECT_EQ(floyd.wait_for_exit(), status);
        expect_terminal_put_back(floyd);
    }
}

TEST(Keys, WithTheReplyFromAFileTheKeyStillComesFromTheTerminal) {
    const temporary_file reply("3\n");
    session_options options;
    options.stdin_file = reply.path;
    terminal_session floyd = start(options);
    ASSERT_TRUE(floyd.wait_for_key_wait());
    floyd.type("\033[B");
    EXPECT_EQ(floyd.wait_for_exit(), 0);
    // Nothing is echoed, so the first row follows the prompt on its line.
    EXPECT_EQ(as_lines(floyd.screen()), prompt + formatted_triangle(3));
    expect_terminal_put_back(floyd);
}

// `su -c floyd user`, `setsid -w floyd < reply.txt`: a new session with no controlling terminal,
// its standard streams still on the user's terminal. The key is read from the first of them that
// is a terminal, through the descriptor inherited (as nobody, the device file is not open to the
// program), and the open file it shares with the shell keeps its flags.
TEST(Keys, WithoutAControllingTerminalTheKeyComesFromTheStreamsTerminal) {
    const temporary_file reply("2\n");
    struct stream_case {
        const char* name;
        // Standard input and output files: only standard error is left to read the key from.
        bool reply_from_file;
    };
    const temporary_file rows;
    const reachable_copy program(program_under_test());
    for (const stream_case c :
         {stream_case{"standard input", false}, stream_case{"standard error", true}}) {
        SCOPED_TRACE(c.name);
        session_options options = without_controlling_terminal();
        options.as_nobody = true;
        if (c.reply_from_file) {
            options.stdin_file = reply.path;
            options.stdout_file = rows.path;
        }
        terminal_session floyd({program.path}, options);
        const int flags_before = floyd.file_flags();
        if (!c.reply_from_file) {
            ASSERT_TRUE(floyd.wait_for_screen(prompt));
            floyd.type("2\r");
        }
        ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
        EXPECT_EQ(floyd.file_flags(), flags_before);
        floyd.type("\033[99;5u");
        EXPECT_EQ(floyd.wait_for_exit(), 3);
        const std::string output = c.reply_from_file ? read_file(rows.path) : floyd.screen();
        EXPECT_NE(as_lines(output).find(formatted_triangle(2)), std::string::npos);
        EXPECT_EQ(floyd.file_flags(), flags_before);
        EXPECT_EQ(floyd.file_flags() & O_NONBLOCK, 0);
        expect_terminal_put_back(floyd);
    }
}

// Without a controlling terminal, how the stream was opened decides: a terminal open only for
// reading on standard input is the keyboard, one open only for writing cannot be, and with no
// other stream on a terminal the wait then fails at once and leaves the terminal alone.
TEST(Keys, WithoutAControllingTerminalOnlyAStreamOpenForReadingIsTheKeyboard) {
    const temporary_file rows;
    struct access_case {
        const char* name;
        int access;
        int status;
    };
    for (const access_case c :
         {access_case{"read-only", O_RDONLY, 'k'}, access_case{"write-only", O_WRONLY, 255}}) {
        SCOPED_TRACE(c.name);
        session_options options = without_controlling_terminal();
        options.stdin_access = c.access;
        options.stdout_file = rows.path;
        options.stderr_to_null = true;
        terminal_session floyd = start(options);
        if (c.access == O_RDONLY) {
            floyd.type("2\r");
            ASSERT_TRUE(floyd.wait_for_key_wait()) << read_file(rows.path);
            floyd.type("k");
        }
        EXPECT_EQ(floyd.wait_for_exit(), c.status);
        expect_terminal_put_back(floyd);
    }
}

// A deadly signal during such a wait still gives the shell's terminal back as it was found.
TEST(Keys, WithoutAControllingTerminalASignalLeavesTheTerminalAsFound) {
    terminal_session floyd = start(without_controlling_terminal());
    const int flags_before = floyd.file_flags();
    answer_and_reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGTERM), 0);
    EXPECT_EQ(floyd.wait_for_exit(), -1);
    EXPECT_EQ(floyd.end_signal(), SIGTERM);
    EXPECT_EQ(floyd.file_flags(), flags_before);
    expect_terminal_put_back(floyd);
}

// The streams' terminal is read through a descriptor that waits for input; a lone Esc must still
// end the wait as Esc once the short wait is over, not wait for a byte that never comes.
TEST(Keys, WithoutAControllingTerminalALoneEscIsEsc) {
    terminal_session floyd = start(without_controlling_terminal());
    answer_and_reach_key_wait(floyd);
    floyd.type("\033");
    EXPECT_EQ(floyd.wait_for_exit(1000), 27);
    expect_terminal_put_back(floyd);
}

// Without a controlling terminal no SIGHUP comes when the terminal goes away: the wait sees the
// hang-up itself and ends with -1, rather than waiting on a terminal that is gone.
TEST(Keys, WithoutAControllingTerminalAHangUpEndsTheWait) {
    terminal_session floyd = start(without_controlling_terminal());
    answer_and_reach_key_wait(floyd);
    floyd.hang_up();
    EXPECT_EQ(floyd.wait_for_exit(2000), 255);
    EXPECT_EQ(floyd.end_signal(), 0);
}

// Reports that come one by one over a long wait (focus changes, pastes) are input, not a terminal
// that hangs up: the key after them still ends the wait.
TEST(Keys, ManyReportsOverALongWaitAreNoHangUp) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd);
    for (int report = 0; report < 150; ++report) {
        const char* const reports[] = {"\033[I", "\033[O", "\033[200~x\033[201~"};
        floyd.type(reports[report % 3]);
        pause_ms(2);
    }
    EXPECT_TRUE(floyd.running());
    floyd.type("k");
    EXPECT_EQ(floyd.wait_for_exit(), 'k');
    expect_terminal_put_back(floyd);
}

TEST(Keys, WithNoTerminalAnywhereTheWaitFailsAtOnce) {
    const temporary_file output;
    session_options options;
    options.no_terminal = true;
    options.stdout_file = output.path;
    terminal_session floyd = start(options);
    EXPECT_EQ(floyd.wait_for_exit(2000), 255);
    EXPECT_EQ(read_file(output.path), prompt);
}

// Bytes a terminal could plausibly send, with escape-sequence material over-represented.
std::string terminal_garbage(std::mt19937& random) {
    static const std::string pieces[] = {
        "\033", "[", "O", "P",    "]",    "\\",   "\x07", ";", "<",  "M", "1", "5", "~", "$",
        "^",    "@", "A", "\xc3", "\xa9", "\xe2", "\x80", " ", "\r", "x", ":", "u", "?", ">"};
    std::uniform_int_distribution<std::size_t> length(1, 48);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::string bytes;
    for (std::size_t i = length(random); i > 0; --i) {
        bytes +=
            i % 5 == 0 ? std::string(1, static_cast<char>(any_byte(random))) : pieces[pick(random)];
    }
    return bytes;
}

// Whatever arrives during the wait, the program ends normally (never by a crash) and puts the
// terminal back: after a pause any unfinished sequence is given up, so a plain key always ends
// the wait if the garbage did not.
TEST(Keys, AnythingATerminalSendsEndsCleanly) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 12; ++round) {
        const std::string garbage = terminal_garbage(random);
        SCOPED_TRACE(testing::PrintToString(garbage));
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd, "1\r");
        floyd.type(garbage);
        pause_ms(700);
        if (floyd.running()) {
            floyd.type("q");
        }
        const int status = floyd.wait_for_exit();
        EXPECT_EQ(floyd.end_signal(), 0);
        EXPECT_NE(status, -1);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    }
}

} // namespace
