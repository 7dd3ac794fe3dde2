// The program on pseudo-terminals under the conditions a terminal program meets outside a quiet
// session: job control, signals from elsewhere, odd standard streams, keys typed early and keys
// split by a slow link.
#include "formatted_triangle.hpp"
#include "terminal_session.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using floyd_test::as_lines;
using floyd_test::formatted_triangle;
using floyd_test::read_file;
using floyd_test::same_mode;
using floyd_test::session_options;
using floyd_test::temporary_file;
using floyd_test::terminal_session;

const std::string prompt = "Input a number : ";

terminal_session start(const session_options& options = {}) {
    return terminal_session({floyd_test::program_under_test()}, options);
}

session_options as_a_job() {
    session_options options;
    options.job_control = true;
    return options;
}

// `floyd < reply &`
session_options as_a_background_job(const temporary_file& reply) {
    session_options options = as_a_job();
    options.background = true;
    options.stdin_file = reply.path;
    return options;
}

void pause_ms(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool is_raw(const termios& mode) {
    return (mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
           (mode.c_iflag & (IXON | ICRNL)) == 0;
}

// Answers the prompt with one row, and waits until the key wait holds the terminal.
void reach_key_wait(terminal_session& floyd) {
    ASSERT_TRUE(floyd.wait_for_screen(prompt)) << floyd.screen();
    floyd.type("1\r");
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
}

void expect_terminal_put_back(terminal_session& floyd) {
    EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    EXPECT_EQ(floyd.queued_input(), "");
}

// ---- job control

struct stop_case {
    const char* name;
    int stop_signal;
    bool terminal_given_back_while_stopped;
    bool shell_sets_its_mode_while_stopped;
};

TEST(JobControl, StoppedAndContinuedTheWaitTakesTheTerminalAgain) {
    const stop_case cases[] = {
        {"SIGTSTP", SIGTSTP, true, false},
        {"SIGTSTP, the shell sets its mode", SIGTSTP, true, true},
        // SIGSTOP cannot be caught: the terminal stays raw while stopped.
        {"SIGSTOP", SIGSTOP, false, false},
        {"SIGSTOP, the shell sets its mode", SIGSTOP, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_session floyd = start(as_a_job());
        reach_key_wait(floyd);
        const std::string before_stop = floyd.screen();
        ASSERT_EQ(kill(floyd.pid(), c.stop_signal), 0);
        int stopped_by = 0;
        ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
        EXPECT_EQ(stopped_by, c.stop_signal);
        EXPECT_EQ(same_mode(floyd.mode(), floyd.initial_mode()),
                  c.terminal_given_back_while_stopped);
        // A shell may set a mode of its own while the job is stopped; that is then the mode to
        // give back in the end.
        termios given_back = floyd.initial_mode();
        if (c.shell_sets_its_mode_while_stopped) {
            given_back.c_lflag ^= ECHOCTL;
            floyd.set_mode(given_back);
        }
        floyd.bring_to_foreground();
        ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
        EXPECT_TRUE(is_raw(floyd.mode()));
        // Raw again: the key ends the wait at once, is not echoed and leaves nothing for the
        // shell.
        floyd.type("x y\r");
        EXPECT_EQ(floyd.wait_for_exit(), 'x');
        EXPECT_EQ(floyd.screen(), before_stop);
        EXPECT_TRUE(same_mode(floyd.mode(), given_back));
        EXPECT_EQ(floyd.queued_input(), " y\r");
    }
}

TEST(JobControl, AKeyTypedWhileStoppedIsStillTheKey) {
    const std::pair<std::string, int> keys[] = {{"q", 'q'}, {"\r", 13}, {"\033[A", 0}};
    for (const auto& [key, status] : keys) {
        SCOPED_TRACE(testing::PrintToString(key));
        terminal_session floyd = start(as_a_job());
        reach_key_wait(floyd);
        ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
        int stopped_by = 0;
        ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
        // Given back while stopped, the terminal is cooked: it echoes the key and translates
        // Enter.
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
        floyd.type(key);
        floyd.bring_to_foreground();
        EXPECT_EQ(floyd.wait_for_exit(), status);
        expect_terminal_put_back(floyd);
    }
}

TEST(JobControl, CtrlZAtTheKeyboardIsAnOrdinaryKey) {
    terminal_session floyd = start(as_a_job());
    reach_key_wait(floyd);
    floyd.type("\x1a");
    EXPECT_EQ(floyd.wait_for_exit(), 26);
    expect_terminal_put_back(floyd);
}

// Where the program leads a session of its own its process group is orphaned: the kernel then
// discards SIGTSTP, and the wait must still hold the terminal raw afterwards.
TEST(JobControl, AStopRequestThatCannotStopLeavesTheWaitRaw) {
    terminal_session floyd = start();
    reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
    pause_ms(100);
    EXPECT_TRUE(floyd.running());
    EXPECT_TRUE(is_raw(floyd.mode()));
    floyd.type("k");
    EXPECT_EQ(floyd.wait_for_exit(), 'k');
    expect_terminal_put_back(floyd);
}

// `floyd < reply &`: the rows are written, then switching to raw mode stops the job (SIGTTOU),
// as a program changing the terminal's mode from the background conventionally does.
TEST(JobControl, InTheBackgroundTheJobStopsAtTheWaitAndASignalStillEndsIt) {
    for (const int deadly : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(deadly);
        const temporary_file reply("2\n");
        terminal_session floyd = start(as_a_background_job(reply));
        int stopped_by = 0;
        ASSERT_TRUE(floyd.wait_for_stop(stopped_by)) << floyd.screen();
        EXPECT_EQ(stopped_by, SIGTTOU);
        EXPECT_EQ(as_lines(floyd.screen()), prompt + formatted_triangle(2));
        // What `kill %1` does to a stopped job: the signal, then SIGCONT.
        ASSERT_EQ(kill(floyd.pid(), deadly), 0);
        ASSERT_EQ(kill(floyd.pid(), SIGCONT), 0);
        EXPECT_EQ(floyd.wait_for_exit(1000), -1);
        EXPECT_EQ(floyd.end_signal(), deadly);
        expect_terminal_put_back(floyd);
    }
}

TEST(JobControl, ABackgroundJobBroughtToTheForegroundWaitsInRawMode) {
    const temporary_file reply("2\n");
    terminal_session floyd = start(as_a_background_job(reply));
    int stopped_by = 0;
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    floyd.bring_to_foreground();
    ASSERT_TRUE(floyd.wait_for_key_wait());
    EXPECT_TRUE(is_raw(floyd.mode()));
    floyd.type("\t");
    EXPECT_EQ(floyd.wait_for_exit(), 9);
    expect_terminal_put_back(floyd);
}

// Stopped by a stop request, continued in the background (`bg`): taking the terminal again stops
// it once more; a signal must still end it there with the mode put back.
TEST(JobControl, ContinuedInTheBackgroundASignalStillEndsIt) {
    terminal_session floyd = start(as_a_job());
    reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
    int stopped_by = 0;
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    floyd.take_terminal_back();
    ASSERT_EQ(kill(floyd.pid(), SIGCONT), 0); // `bg`
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    EXPECT_EQ(stopped_by, SIGTTOU);
    ASSERT_EQ(kill(floyd.pid(), SIGTERM), 0);
    ASSERT_EQ(kill(floyd.pid(), SIGCONT), 0);
    EXPECT_EQ(floyd.wait_for_exit(1000), -1);
    EXPECT_EQ(floyd.end_signal(), SIGTERM);
    expect_terminal_put_back(floyd);
}

// ---- signals

TEST(Signals, EveryDeadlySignalPutsTheModeBackThenEndsTheProgramByThatSignal) {
    const int deadly[] = {SIGHUP,  SIGINT,    SIGQUIT,  SIGILL,       SIGTRAP, SIGABRT,
                          SIGBUS,  SIGFPE,    SIGUSR1,  SIGSEGV,      SIGUSR2, SIGALRM,
                          SIGTERM, SIGXCPU,   SIGPROF,  SIGVTALRM,    SIGSYS,  SIGPWR,
                          SIGPOLL, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
    for (const int number : deadly) {
        SCOPED_TRACE(number);
        terminal_session floyd = start();
        reach_key_wait(floyd);
        floyd.type("\033[1;"); // half a key: the signal comes in the middle of reading it
        pause_ms(20);
        ASSERT_EQ(kill(floyd.pid(), number), 0);
        EXPECT_EQ(floyd.wait_for_exit(), -1);
        EXPECT_EQ(floyd.end_signal(), number);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    }
}

TEST(Signals, ASignalTheCallerIgnoredStaysIgnored) {
    session_options options;
    options.ignored_signals = {SIGHUP, SIGUSR1};
    terminal_session floyd = start(options);
    reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGHUP), 0);
    ASSERT_EQ(kill(floyd.pid(), SIGUSR1), 0);
    pause_ms(100);
    EXPECT_TRUE(floyd.running());
    floyd.type("n");
    EXPECT_EQ(floyd.wait_for_exit(), 'n');
    expect_terminal_put_back(floyd);
}

// ---- standard streams

TEST(Streams, AFileSizeLimitIsAFailedWriteAndTheWaitStillDecides) {
    const temporary_file output;
    session_options options;
    options.stdout_file = output.path;
    options.file_size_limit = 10240; // `ulimit -f 10`
    terminal_session floyd = start(options);
    pause_ms(100);
    floyd.type("300\r");
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
    floyd.type("w");
    EXPECT_EQ(floyd.wait_for_exit(), 'w');
    EXPECT_EQ(floyd.end_signal(), 0);
    const std::string screen = as_lines(floyd.screen());
    EXPECT_EQ(screen, "300\nfloyd: cannot write to standard output: File too large\n");
    const std::string written = read_file(output.path);
    EXPECT_EQ(written.size(), 10240U);
    EXPECT_EQ(written, (prompt + formatted_triangle(300)).substr(0, 10240));
}

// A terminal another program left non-blocking: the reply is still waited for, and rows that the
// terminal cannot take at once are still all written.
TEST(Streams, ANonBlockingTerminalLosesNoByte) {
    session_options options;
    options.nonblocking_terminal = true;
    terminal_session floyd = start(options);
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    pause_ms(100); // the program is reading its reply by now; it must keep waiting
    EXPECT_TRUE(floyd.running());
    floyd.type("200\r");
    ASSERT_TRUE(floyd.wait_for_key_wait(10000)) << floyd.screen().size();
    floyd.type("z");
    EXPECT_EQ(floyd.wait_for_exit(), 'z');
    EXPECT_EQ(as_lines(floyd.screen()), prompt + "200\n" + formatted_triangle(200));
    expect_terminal_put_back(floyd);
}

TEST(Streams, ANonBlockingPipeGetsEveryByte) {
    session_options options;
    options.nonblocking_output_pipe = true;
    terminal_session floyd = start(options);
    const std::string wanted = prompt + formatted_triangle(600);
    std::string arrived;
    pause_ms(100);
    floyd.type("600\r");
    // Read slowly, so that the pipe is full whenever the program writes.
    while (arrived.size() < wanted.size()) {
        pollfd ready{floyd.output_pipe(), POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) {
            break;
        }
        char chunk[4096];
        const ssize_t got = read(floyd.output_pipe(), chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        arrived.append(chunk, static_cast<std::size_t>(got));
        pause_ms(1);
    }
    EXPECT_TRUE(arrived == wanted) << arrived.size() << " of " << wanted.size() << " bytes";
    ASSERT_TRUE(floyd.wait_for_key_wait());
    floyd.type("p");
    EXPECT_EQ(floyd.wait_for_exit(), 'p');
    EXPECT_EQ(as_lines(floyd.screen()), "600\n"); // the echo, and no message
}

TEST(Streams, AClosedStandardInputIsReportedThenCountsAsItsEnd) {
    session_options options;
    options.close_stdin = true;
    terminal_session floyd = start(options);
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
    floyd.type("e");
    EXPECT_EQ(floyd.wait_for_exit(), 'e');
    EXPECT_EQ(as_lines(floyd.screen()),
              prompt + "floyd: cannot read standard input: Bad file descriptor\n");
    expect_terminal_put_back(floyd);
}

// ---- keys that arrive early, late or in pieces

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

// Longer than the pause that tells a lone Esc from a sequence, shorter than a slow link's wait.
constexpr int slow_link_pause_ms = 150;

TEST(Keys, ASequenceSplitAnywhereAfterItsStartIsStillOneKey) {
    const std::pair<std::string, int> keys[] = {
        {"\033[A", 0},  {"\033OP", 0},         {"\033[1;5C", 0},  {"\033[15~", 0},
        {"\033[[A", 0}, {"\033[<0;3;4M", -1},  {"\xc3\xa9", 195}, {"\xe2\x82\xac", 226},
        {"\033OM", 13}, {"\033\xc3\xa9", 195},
    };
    for (const auto& [bytes, status] : keys) {
        // After a lone ESC a pause means Esc itself, so splits begin after its next byte.
        const std::size_t first_split = bytes[0] == '\033' ? 2 : 1;
        for (std::size_t split = first_split; split < bytes.size(); ++split) {
            SCOPED_TRACE(testing::PrintToString(bytes) + " split after " + std::to_string(split));
            terminal_session floyd = start();
            reach_key_wait(floyd);
            floyd.type(bytes.substr(0, split));
            pause_ms(slow_link_pause_ms);
            floyd.type(bytes.substr(split));
            if (status < 0) { // a mouse report: not a key, so the wait goes on
                pause_ms(slow_link_pause_ms);
                EXPECT_TRUE(floyd.running());
                floyd.type("m");
                EXPECT_EQ(floyd.wait_for_exit(), 'm');
            } else {
                EXPECT_EQ(floyd.wait_for_exit(), status);
            }
            expect_terminal_put_back(floyd);
        }
    }
}

TEST(Keys, AltWithAKeyThatCanOpenATerminalStringIsThatKey) {
    const struct {
        std::string typed;
        int status;
        std::string left;
    } cases[] = {
        {"\033]", ']', ""},     // alone: decided by the short pause
        {"\033]\r", ']', ""},   // Enter right after it cannot be in a reply
        {"\033P\x01", 'P', ""}, // nor can Ctrl+A
        {"\033_ab\r", '_', ""},
        {"\033]x", ']', ""}, // a reply never pauses before its end
        // A real reply, from some other program's query, is passed over.
        {"\033]11;rgb:0000/0000/0000\033\\q", 'q', ""},
        {"\033P1$r0m\033\\w", 'w', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        terminal_session floyd = start();
        reach_key_wait(floyd);
        floyd.type(c.typed);
        EXPECT_EQ(floyd.wait_for_exit(), c.status);
        EXPECT_EQ(floyd.queued_input(), c.left);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    }
}

} // namespace
