// The dialogue and the standard streams, run on pseudo-terminals of the tests' own: the prompt,
// the reply, the rows, where they go, and what happens when a stream fails.
#include "terminal_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace floyd_test;

// ---- the dialogue

TEST(Dialogue, ATypicalRunShowsPromptRowsAndEndsWithTheKeysCode) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd, "4\r");
    floyd.type(" ");
    EXPECT_EQ(floyd.wait_for_exit(), 32);
    // The reply is echoed by the terminal; the key pressed is not.
    EXPECT_EQ(as_lines(floyd.screen()), prompt + "4\n" + formatted_triangle(4));
    expect_terminal_put_back(floyd);
}

// The highest descriptor process `pid` has open.
int highest_descriptor(pid_t pid) {
    int highest = -1;
    DIR* const descriptors = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (descriptors == nullptr) {
        return highest;
    }
    // One thread reads the folder; readdir_r, which cppcheck would have, is deprecated.
    // cppcheck-suppress readdirCalled
    while (const dirent* entry = readdir(descriptors)) {
        highest = std::max(highest, std::atoi(entry->d_name));
    }
    closedir(descriptors);
    return highest;
}

// A program that leaves descriptors 3 to 1023 open starts floyd (some IDEs, build tools and
// launchers do): its /dev/tty is descriptor 1024, past what a plain descriptor set holds, and the
// key is still read. A shell opens them, then becomes floyd.
TEST(Dialogue, WithAThousandDescriptorsOpenTheKeyIsStillRead) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "the shell would start the emulator, not floyd";
    }
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_max != RLIM_INFINITY && descriptors.rlim_max < 1100) {
        GTEST_SKIP() << "the hard limit on descriptors is " << descriptors.rlim_max;
    }
    terminal_session floyd({"/bin/bash", "-c",
                            "ulimit -n \"$(ulimit -Hn)\"; for fd in $(seq 3 1023); do "
                            "eval \"exec $fd</dev/null\"; done; exec \"$0\"",
                            program_under_test()},
                           session_options{});
    answer_and_reach_key_wait(floyd, "4\r");
    EXPECT_GE(highest_descriptor(floyd.pid()), 1024) << "the terminal, past the first 1024";
    floyd.type(" ");
    EXPECT_EQ(floyd.wait_for_exit(), 32);
    EXPECT_EQ(as_lines(floyd.screen()), prompt + "4\n" + formatted_triangle(4));
    expect_terminal_put_back(floyd);
}

TEST(Dialogue, RepliesAreReadLikeADecimalConversion) {
    const std::pair<std::string, int> replies[] = {
        {"+3\r", 3}, {"7xyz\r", 7}, {"\r\r  5\r", 5}, {"0\r", 0}, {"-3\r", 0}};
    for (const auto& [reply, rows] : replies) {
        SCOPED_TRACE(testing::PrintToString(reply));
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd, reply);
        floyd.type("k");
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

// A reply file an editor or Windows PowerShell 5.1 wrote starts with a byte-order mark, which is
// not part of the reply.
TEST(Dialogue, AByteOrderMarkBeforeTheReplyIsPassedOver) {
    const std::pair<const char*, std::string> files[] = {
        {"UTF-8", "\xEF\xBB\xBF"
                  "4\n"},
        {"UTF-16LE", std::string("\xFF\xFE"
                                 "4\0\r\0\n\0",
                                 8)},
    };
    for (const auto& [name, contents] : files) {
        SCOPED_TRACE(name);
        const temporary_file reply(contents);
        session_options options;
        options.stdin_file = reply.path;
        terminal_session floyd = start(options);
        ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
        floyd.type("z");
        EXPECT_EQ(floyd.wait_for_exit(), 'z');
        EXPECT_EQ(as_lines(floyd.screen()), prompt + formatted_triangle(4));
    }
}

// On a terminal another program left without canonical input a read gives nothing while nothing
// is typed: that is no end of input, and the reply is still waited for.
TEST(Dialogue, OnATerminalLeftNonCanonicalTheReplyIsWaitedFor) {
    session_options options;
    options.noncanonical_terminal = true;
    terminal_session floyd = start(options);
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    pause_ms(100);
    EXPECT_TRUE(floyd.running());
    floyd.type("3\r");
    // Such a terminal has no lines: a key typed before the rows are out could be read with the
    // reply, so the key comes after them.
    ASSERT_TRUE(floyd.wait_for_screen("   4   5   6\r\n")) << floyd.screen();
    floyd.type("k");
    EXPECT_EQ(floyd.wait_for_exit(), 'k');
    EXPECT_NE(as_lines(floyd.screen()).find(formatted_triangle(3)), std::string::npos);
    expect_terminal_put_back(floyd);
}

// Whatever MIN and TIME such a terminal has, the reply is taken at its line end: with MIN 5 a
// read would otherwise wait for five bytes and "4" Enter would give no rows. What follows the
// number on its line is read with it, so it cannot end the wait.
TEST(Dialogue, OnANonCanonicalTerminalTheReplyIsTakenAtItsLineEndWhateverMinAndTime) {
    struct line_case {
        unsigned char min;
        unsigned char time;
        const char* reply;
        int rows;
        tcflag_t cleared; // ICRNL: Enter arrives as the bare CR it sends
    };
    const line_case cases[] = {
        {5, 0, "4\r", 4, 0},        {5, 0, "7xyz\r", 7, 0},  {2, 0, "3\r", 3, 0},
        {1, 0, "2\r", 2, 0},        {0, 0, "5\r", 5, 0},     {0, 3, "1\r", 1, 0},
        {255, 0, "6\r", 6, 0},      {5, 0, "4\r", 4, ICRNL}, {0, 0, "3\r", 3, ICRNL},
        {1, 0, "7xyz\r", 7, ICRNL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("min " + std::to_string(c.min) + " time " + std::to_string(c.time) + " " +
                     testing::PrintToString(c.reply) + (c.cleared != 0 ? " -icrnl" : ""));
        session_options options;
        options.noncanonical_terminal = true;
        options.noncanonical_min = c.min;
        options.noncanonical_time = c.time;
        options.cleared_input_flags = c.cleared;
        terminal_session floyd = start(options);
        ASSERT_TRUE(floyd.wait_for_screen(prompt));
        floyd.type(c.reply);
        ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
        floyd.type("k");
        EXPECT_EQ(floyd.wait_for_exit(), 'k');
        EXPECT_NE(as_lines(floyd.screen()).find(formatted_triangle(c.rows)), std::string::npos)
            << floyd.screen();
        expect_terminal_put_back(floyd);
    }
}

// A reply whose line ends in CR LF on a terminal that passes both on (a serial console left
// `-icanon -icrnl`, a terminal with `-icrnl eol ^M`): the line feed is the line end's, and the
// wait waits for a key. Another byte right after the CR is no line feed: it is the key.
TEST(Dialogue, TheLineFeedOfACrLfLineEndIsNotTheKey) {
    struct crlf_case {
        const char* name;
        bool noncanonical;
        cc_t end_of_line;
    };
    const crlf_case terminals[] = {{"-icanon -icrnl", true, 0}, {"-icrnl eol ^M", false, '\r'}};
    for (const auto& t : terminals) {
        for (const bool key_after_the_cr : {false, true}) {
            SCOPED_TRACE(std::string(t.name) +
                         (key_after_the_cr ? ", CR then the key" : ", CR LF"));
            session_options options;
            options.noncanonical_terminal = t.noncanonical;
            options.noncanonical_min = 1;
            options.cleared_input_flags = ICRNL;
            options.end_of_line = t.end_of_line;
            terminal_session floyd = start(options);
            ASSERT_TRUE(floyd.wait_for_screen(prompt));
            floyd.type(key_after_the_cr ? "2\rk" : "2\r\n");
            if (!key_after_the_cr) {
                ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
                pause_ms(200);
                ASSERT_TRUE(floyd.running()) << "the wait ended with " << floyd.wait_for_exit(0);
                floyd.type("k");
            }
            EXPECT_EQ(floyd.wait_for_exit(), 'k');
            EXPECT_NE(as_lines(floyd.screen()).find(formatted_triangle(2)), std::string::npos);
            expect_terminal_put_back(floyd);
        }
    }
}

TEST(Dialogue, AReplyWithoutAUsableNumberIsAskedAgain) {
    terminal_session floyd = start();
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    floyd.type("abc\r");
    ASSERT_TRUE(floyd.wait_for_screen("not a whole number"));
    floyd.type("99999999999\r");
    ASSERT_TRUE(floyd.wait_for_screen("out of range"));
    answer_and_reach_key_wait(floyd, "2\r");
    floyd.type("y");
    EXPECT_EQ(floyd.wait_for_exit(), 'y');
    const std::string screen = as_lines(floyd.screen());
    EXPECT_EQ(screen.substr(screen.size() - formatted_triangle(2).size()), formatted_triangle(2));
    // Asked three times in all.
    std::size_t prompts = 0;
    for (std::size_t at = screen.find(prompt); at != std::string::npos;
         at = screen.find(prompt, at + 1)) {
        ++prompts;
    }
    EXPECT_EQ(prompts, 3U);
}

TEST(Dialogue, TheEndOfInputBeforeANumberMeansNoRowsButStillAKeyWait) {
    terminal_session floyd = start();
    ASSERT_TRUE(floyd.wait_for_screen(prompt));
    floyd.type("\x04"); // Ctrl+D: end of input on a terminal
    ASSERT_TRUE(floyd.wait_for_key_wait());
    floyd.type("e");
    EXPECT_EQ(floyd.wait_for_exit(), 'e');
    EXPECT_EQ(as_lines(floyd.screen()), prompt);
}

// `{ floyd; cat; } < answers.txt`: floyd takes the number and nothing after it; the next reader
// gets the rest of the file from there, the rest of the number's line first.
TEST(Dialogue, FromAFileTheNextReaderGetsEverythingAfterTheNumber) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "the shell would start the emulator, not floyd";
    }
    const temporary_file answers("2 rows\nsecond\nthird\n");
    session_options options;
    options.stdin_file = answers.path;
    terminal_session floyd(
        {"/bin/sh", "-c", "\"$0\"; echo \"status $?\"; cat", program_under_test()}, options);
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
    floyd.type("k");
    ASSERT_TRUE(floyd.wait_for_screen("third")) << floyd.screen();
    EXPECT_EQ(as_lines(floyd.screen()),
              prompt + formatted_triangle(2) + "status 107\n rows\nsecond\nthird\n");
}

// Everything is in the file before the wait begins, so a kill during the wait loses nothing.
TEST(Dialogue, WithOutputInAFileEverythingIsInItBeforeTheWait) {
    const temporary_file output;
    session_options options;
    options.stdout_file = output.path;
    terminal_session floyd = start(options);
    pause_ms(100);
    floyd.type("300\r");
    ASSERT_TRUE(floyd.wait_for_key_wait());
    EXPECT_EQ(read_file(output.path), prompt + formatted_triangle(300));
    floyd.type("r");
    EXPECT_EQ(floyd.wait_for_exit(), 'r');
    EXPECT_EQ(as_lines(floyd.screen()), "300\n");
}

// ---- the standard streams

// A write that fails is reported once with the system's reason, no further row is written, the
// program is not killed for it (SIGPIPE, SIGXFSZ), and the key wait still decides the status.
TEST(Streams, AFailedWriteIsReportedOnceAndTheWaitStillDecides) {
    const temporary_file limited;
    struct write_failure {
        const char* name;
        const char* reason;
        session_options options;
    };
    std::vector<write_failure> failures;
    if (access("/dev/full", W_OK) == 0) {
        session_options full;
        full.stdout_file = "/dev/full";
        failures.push_back({"a full disk", "No space left on device", full});
    }
    session_options size_limit;
    size_limit.stdout_file = limited.path;
    size_limit.file_size_limit = 10240; // `ulimit -f 10`
    failures.push_back({"a file-size limit", "File too large", size_limit});
    session_options closed_pipe;
    closed_pipe.closed_output_pipe = true;
    failures.push_back({"a closed pipe", "Broken pipe", closed_pipe});

    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        terminal_session floyd = start(failure.options);
        pause_ms(100);
        floyd.type("300\r");
        ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
        floyd.type("w");
        EXPECT_EQ(floyd.wait_for_exit(), 'w');
        EXPECT_EQ(floyd.end_signal(), 0);
        // Where even the prompt cannot be written, the message comes before the echoed reply.
        std::string screen = as_lines(floyd.screen());
        const std::string message =
            std::string("floyd: cannot write to standard output: ") + failure.reason + "\n";
        const std::size_t at = screen.find(message);
        ASSERT_NE(at, std::string::npos) << screen;
        screen.erase(at, message.size());
        EXPECT_EQ(screen, "300\n");
        expect_terminal_put_back(floyd);
    }
    // What fitted under the limit is the start of the output, and nothing after the refusal.
    const std::string written = read_file(limited.path);
    EXPECT_EQ(written.size(), 10240U);
    EXPECT_EQ(written, (prompt + formatted_triangle(300)).substr(0, 10240));
}

#ifdef FLOYD_WRITE_LOG_SHIM
// On a terminal every row is handed over as it is made, so a large triangle shows while it is
// written; a file or pipe gets large blocks.
TEST(Streams, RowsOnATerminalAreWrittenAsTheyAreMadeAndInBlocksElsewhere) {
    constexpr int rows = 40;
    for (const bool to_terminal : {true, false}) {
        SCOPED_TRACE(to_terminal ? "a terminal" : "a file");
        const temporary_file log;
        const temporary_file output;
        const temporary_file reply(std::to_string(rows) + "\n");
        session_options options;
        options.stdin_file = reply.path;
        if (!to_terminal) {
            options.stdout_file = output.path;
        }
        // Under AddressSanitizer its runtime must otherwise come first among the libraries.
        options.environment = {std::string("LD_PRELOAD=") + FLOYD_WRITE_LOG_SHIM,
                               "FLOYD_WRITE_LOG=" + log.path,
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
        terminal_session floyd = start(options);
        ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
        floyd.type("q");
        EXPECT_EQ(floyd.wait_for_exit(), 'q');
        // One line a write: the prompt, then the rows.
        const std::string sizes = read_file(log.path);
        EXPECT_EQ(sizes.substr(0, sizes.find('\n')), std::to_string(prompt.size()));
        const auto writes = std::count(sizes.begin(), sizes.end(), '\n');
        EXPECT_EQ(writes, to_terminal ? 1 + rows : 2);
    }
}
#endif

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

} // namespace
