// The built program, run on pseudo-terminals of the tests' own: typed at, read back, and its
// terminal checked afterwards.
#include "formatted_triangle.hpp"
#include "terminal_session.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using floyd_test::as_lines;
using floyd_test::formatted_triangle;
using floyd_test::read_file;
using floyd_test::session_options;
using floyd_test::temporary_file;
using floyd_test::terminal_session;

// Tests compare whole screens and files with this text, so the trailing space counts: the echoed
// reply, or the first row when nothing is echoed, follows it directly.
const std::string prompt = "Input a number : ";

terminal_session start(const session_options& options = {}) {
    return terminal_session({floyd_test::program_under_test()}, options);
}

// Answers the prompt with `reply`, waits until the key wait has begun, then presses `key`.
void answer_then_press(terminal_session& floyd, const std::string& reply, const std::string& key) {
    // An ASSERT in a helper returns from the helper alone. The calling test goes on to its own
    // expectations after a failure here.
    ASSERT_TRUE(floyd.wait_for_screen(prompt)) << floyd.screen();
    floyd.type(reply);
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
    floyd.type(key);
}

// Meant for the time after the program's exit. The empty queue shows that the key's whole sequence
// was consumed, so tests that expect leftover bytes check the queue themselves instead.
void expect_terminal_put_back(terminal_session& floyd) {
    EXPECT_TRUE(floyd_test::same_mode(floyd.mode(), floyd.initial_mode()));
    EXPECT_EQ(floyd.queued_input(), "");
}

TEST(Terminal, ATypicalRunShowsPromptRowsAndEndsWithTheKeysCode) {
    terminal_session floyd = start();
    answer_then_press(floyd, "4\r", " ");
    EXPECT_EQ(floyd.wait_for_exit(), 32);
    // The reply is echoed by the terminal; the key pressed is not.
    EXPECT_EQ(as_lines(floyd.screen()), prompt + "4\n" + formatted_triangle(4));
    expect_terminal_put_back(floyd);
}

TEST(Terminal, DuringTheWaitTheTerminalIsRawButOutputIsUntouched) {
    terminal_session floyd = start();
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    floyd.type("2\r");
    ASSERT_TRUE(floyd.wait_for_key_wait());
    // Read before the key is typed, because the mode is put back once the wait ends.
    const termios raw = floyd.mode();
    const termios& initial = floyd.initial_mode();
    // With ICANON off a key arrives without Enter, and with ISIG off Ctrl+C and Ctrl+Z arrive as
    // bytes 3 and 26 instead of raising signals.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
    // With IXON off Ctrl+S is a byte, not a pause of the output, and with ICRNL off Enter stays 13
    // and does not become 10. The key table below depends on both.
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0U);
    EXPECT_EQ(raw.c_oflag, initial.c_oflag);
    EXPECT_EQ(raw.c_cflag, initial.c_cflag);
    floyd.type("q");
    EXPECT_EQ(floyd.wait_for_exit(), 'q');
    expect_terminal_put_back(floyd);
}

struct key_press {
    const char* name;
    std::string bytes;
    int status; // the POSIX exit status: the code's low 8 bits
};

TEST(Terminal, EveryKindOfKeyEndsTheWaitWithItsCode) {
    // A key of several bytes gives one code. The two bytes of e acute give the first one, 0xC3 =
    // 195, Alt+x gives the code of x, and keypad keys give their character. Arrows and function
    // keys, which stand for no character, give 0.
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
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        terminal_session floyd = start();
        answer_then_press(floyd, "1\r", key.bytes);
        EXPECT_EQ(floyd.wait_for_exit(), key.status);
        // Tells a status of 3 for Ctrl+C apart from a death by SIGINT, which the same key causes
        // on a terminal that still has ISIG set.
        EXPECT_EQ(floyd.end_signal(), 0);
        EXPECT_EQ(as_lines(floyd.screen()), prompt + "1\n   1\n");
        expect_terminal_put_back(floyd);
    }
}

TEST(Terminal, ReportsThatAreNotKeysDoNotEndTheWait) {
    terminal_session floyd = start();
    // Focus, mouse and paste reports in one burst. The form ESC [ M is followed by three raw
    // bytes, here a space and two exclamation marks; unless they are consumed with it, the space
    // would end the wait with 32.
    answer_then_press(floyd, "1\r", "\033[I\033[<0;10;3M\033[<0;10;3m\033[M !!\033[200~\033[O");
    // Leaves time for a wrong exit to happen; checked at once, running() could be true merely
    // because the program had not got that far.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(floyd.running());
    floyd.type("z");
    EXPECT_EQ(floyd.wait_for_exit(), 'z');
    expect_terminal_put_back(floyd);
}

TEST(Terminal, OnlyTheFirstKeyIsTakenAndTheRestStaysQueued) {
    // Each pair holds the bytes typed in one go and those that must still be queued afterwards. In
    // the third, Ctrl+Left is taken and the whole of Down stays; in the fourth, both bytes of e
    // acute go and x stays.
    const std::pair<std::string, std::string> typed[] = {
        {"ab", "b"}, {"\033[Ab", "b"}, {"\033[1;5D\033[B", "\033[B"}, {"\xc3\xa9x", "x"}};
    for (const auto& [keys, left] : typed) {
        terminal_session floyd = start();
        answer_then_press(floyd, "1\r", keys);
        // The status does not matter here, but the program must have ended before the queue is
        // read, or it could still be taking bytes from it.
        floyd.wait_for_exit();
        EXPECT_EQ(floyd.queued_input(), left) << testing::PrintToString(keys);
    }
}

TEST(Terminal, AnEscFollowedLaterByAKeyIsEscAlone) {
    terminal_session floyd = start();
    answer_then_press(floyd, "1\r", "\033");
    // The pause is all that separates this from Alt+x: the same two bytes typed together give the
    // code of x in the table above.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    floyd.type("x");
    EXPECT_EQ(floyd.wait_for_exit(), 27);
    EXPECT_EQ(floyd.queued_input(), "x");
}

TEST(Terminal, ASequenceSplitByASlowLinkIsStillOneKey) {
    terminal_session floyd = start();
    answer_then_press(floyd, "1\r", "\033[1;");
    // The halves join to ESC [ 1 ; 5 A, Ctrl+Up, with code 0. A program that gave up during this
    // gap would leave 5A in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    floyd.type("5A");
    EXPECT_EQ(floyd.wait_for_exit(), 0);
    expect_terminal_put_back(floyd);
}

TEST(Terminal, AKeyTypedBeforeTheWaitBeginsEndsItAtOnce) {
    terminal_session floyd = start();
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    // The q arrives with the reply, while the terminal is still in line mode, so it must outlive
    // the switch to raw mode; a switch that discards pending input would lose it. The terminal may
    // echo it, so the screen is not compared.
    floyd.type("3\rq");
    EXPECT_EQ(floyd.wait_for_exit(), 'q');
    expect_terminal_put_back(floyd);
}

TEST(Terminal, RepliesAreReadLikeADecimalConversion) {
    // Each reply with the rows it must give: blank lines and spaces before the number are skipped,
    // reading stops at the first character that is no digit, and zero or a negative number gives
    // no rows.
    const std::pair<std::string, int> replies[] = {
        {"+3\r", 3}, {"7xyz\r", 7}, {"\r\r  5\r", 5}, {"0\r", 0}, {"-3\r", 0}};
    for (const auto& [reply, rows] : replies) {
        SCOPED_TRACE(testing::PrintToString(reply));
        terminal_session floyd = start();
        answer_then_press(floyd, reply, "k");
        // The letters after the number are never read, so they cannot end the wait.
        EXPECT_EQ(floyd.wait_for_exit(), 'k');
        const std::string screen = as_lines(floyd.screen());
        // The terminal echoes each Enter as a line end.
        std::string expected_echo = reply;
        std::replace(expected_echo.begin(), expected_echo.end(), '\r', '\n');
        EXPECT_EQ(screen, prompt + expected_echo + formatted_triangle(rows));
        expect_terminal_put_back(floyd);
    }
}

TEST(Terminal, AReplyWithoutAUsableNumberIsAskedAgain) {
    terminal_session floyd = start();
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    floyd.type("abc\r");
    // Waiting for each message makes sure that one reply has been judged before the next is typed.
    ASSERT_TRUE(floyd.wait_for_screen("not a whole number"));
    // Eleven digits, beyond what any 32-bit integer holds.
    floyd.type("99999999999\r");
    ASSERT_TRUE(floyd.wait_for_screen("out of range"));
    answer_then_press(floyd, "2\r", "y");
    EXPECT_EQ(floyd.wait_for_exit(), 'y');
    const std::string screen = as_lines(floyd.screen());
    // Only the end of the screen is compared, since the messages and repeated prompts come before
    // the rows.
    EXPECT_EQ(screen.substr(screen.size() - formatted_triangle(2).size()), formatted_triangle(2));
    // Asked three times in all.
    std::size_t prompts = 0;
    for (std::size_t at = screen.find(prompt); at != std::string::npos;
         at = screen.find(prompt, at + 1)) {
        ++prompts;
    }
    EXPECT_EQ(prompts, 3U);
}

TEST(Terminal, TheEndOfInputBeforeANumberMeansNoRowsButStillAKeyWait) {
    terminal_session floyd = start();
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    floyd.type("\x04"); // Ctrl+D: end of input on a terminal
    ASSERT_TRUE(floyd.wait_for_key_wait());
    floyd.type("e");
    EXPECT_EQ(floyd.wait_for_exit(), 'e');
    // A single prompt and no message: the end of input is not treated as an unusable number, which
    // would be asked for again.
    EXPECT_EQ(as_lines(floyd.screen()), prompt);
}

TEST(Terminal, WithTheReplyFromAFileTheKeyStillComesFromTheTerminal) {
    const temporary_file reply("3\n");
    session_options options;
    // Only standard input is redirected, so the key typed below has to be read from the terminal
    // by another way than standard input.
    options.stdin_file = reply.path;
    terminal_session floyd = start(options);
    ASSERT_TRUE(floyd.wait_for_key_wait());
    floyd.type("\033[B");
    EXPECT_EQ(floyd.wait_for_exit(), 0);
    // Nothing is echoed, so the first row follows the prompt on its line.
    EXPECT_EQ(as_lines(floyd.screen()), prompt + formatted_triangle(3));
}

// Everything is in the file before the wait begins, so a kill during the wait loses nothing.
TEST(Terminal, WithOutputInAFileEverythingIsInItBeforeTheWait) {
    const temporary_file output;
    session_options options;
    options.stdout_file = output.path;
    terminal_session floyd = start(options);
    // The prompt goes to the file, so there is no text on the screen to wait for, and a fixed
    // pause takes its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    floyd.type("300\r");
    ASSERT_TRUE(floyd.wait_for_key_wait());
    // Read while the program is still waiting, so output held back in a buffer until exit would be
    // missing. No as_lines is needed, as a file gets no terminal line ends.
    EXPECT_EQ(read_file(output.path), prompt + formatted_triangle(300));
    floyd.type("r");
    EXPECT_EQ(floyd.wait_for_exit(), 'r');
    EXPECT_EQ(as_lines(floyd.screen()), "300\n");
}

TEST(Terminal, AFailedWriteIsReportedAndTheWaitStillDecides) {
    session_options options;
    // On Linux this device opens normally and refuses every write with "No space left on device".
    options.stdout_file = "/dev/full";
    terminal_session floyd = start(options);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    floyd.type("5\r");
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
    floyd.type("w");
    // The status is still the key's code; the failed write does not replace it.
    EXPECT_EQ(floyd.wait_for_exit(), 'w');
    const std::string screen = as_lines(floyd.screen());
    EXPECT_NE(screen.find("floyd: cannot write to standard output: No space left on device\n"),
              std::string::npos)
        << screen;
    // Reported once, not once per write.
    EXPECT_EQ(screen.find("cannot write"), screen.rfind("cannot write"));
}

TEST(Terminal, WithoutAControllingTerminalTheWaitFailsAtOnce) {
    const temporary_file output;
    session_options options;
    options.no_terminal = true;
    options.stdout_file = output.path;
    terminal_session floyd = start(options);
    // 255 is the low 8 bits of -1.
    EXPECT_EQ(floyd.wait_for_exit(2000), 255);
    EXPECT_EQ(read_file(output.path), prompt);
}

TEST(Terminal, ASignalDuringTheWaitPutsTheModeBackThenEndsTheProgram) {
    // SIGINT has to be sent with kill, because in raw mode Ctrl+C is only a key.
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal_number);
        terminal_session floyd = start();
        ASSERT_TRUE(floyd.wait_for_screen(prompt));
        floyd.type("2\r");
        ASSERT_TRUE(floyd.wait_for_key_wait());
        floyd.type("\033[1;"); // half a key: the signal comes in the middle of reading it
        // Long enough for the half key to be read, yet well below the 150 ms gap tolerated above,
        // so the key is still unfinished when the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(kill(floyd.pid(), signal_number), 0);
        // -1 stands for no exit status: the program must die of the signal itself, so that its
        // parent sees which one it was, and not exit with a code.
        EXPECT_EQ(floyd.wait_for_exit(), -1);
        EXPECT_EQ(floyd.end_signal(), signal_number);
        EXPECT_TRUE(floyd_test::same_mode(floyd.mode(), floyd.initial_mode()));
    }
}

} // namespace

namespace {

// Bytes a terminal could plausibly send, with escape-sequence material over-represented.
std::string terminal_garbage(std::mt19937& random) {
    // Every piece is a single byte. Lead and continuation bytes of UTF-8 are separate entries, so
    // broken characters occur as well as whole ones.
    static const std::string pieces[] = {"\033", "[",    "O",    "P",    "]",    "\\", "\x07", ";",
                                         "<",    "M",    "1",    "5",    "~",    "$",  "^",    "@",
                                         "A",    "\xc3", "\xa9", "\xe2", "\x80", " ",  "\r",   "x"};
    std::uniform_int_distribution<std::size_t> length(1, 48);
    // The upper bound is inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::string bytes;
    // Counting down, every i divisible by 5 gives a byte of any value, NUL included: a length of
    // 12 has them at i = 10 and i = 5.
    for (std::size_t i = length(random); i > 0; --i) {
        bytes +=
            i % 5 == 0 ? std::string(1, static_cast<char>(any_byte(random))) : pieces[pick(random)];
    }
    return bytes;
}

} // namespace

// Whatever arrives during the wait, the program ends normally (never by a crash) and puts the
// terminal back: after a pause any unfinished sequence is given up, so a plain key always ends
// the wait if the garbage did not.
TEST(Terminal, AnythingATerminalSendsEndsCleanly) {
    // The fixed seed repeats the same twelve strings on each run with the same standard library,
    // so a failure can be reproduced.
    std::mt19937 random(20261218);
    for (int round = 0; round < 12; ++round) {
        const std::string garbage = terminal_garbage(random);
        SCOPED_TRACE(testing::PrintToString(garbage));
        terminal_session floyd = start();
        answer_then_press(floyd, "1\r", garbage);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The garbage may have held a complete key that already ended the program.
        if (floyd.running()) {
            floyd.type("q");
        }
        const int status = floyd.wait_for_exit();
        EXPECT_EQ(floyd.end_signal(), 0);
        // Which code comes out depends on the garbage, so any normal exit will do. The queue is
        // not checked either, as bytes after the first key rightly stay in it.
        EXPECT_NE(status, -1);
        EXPECT_TRUE(floyd_test::same_mode(floyd.mode(), floyd.initial_mode()));
    }
}
