#pragma once

// What the pseudo-terminal tests share: starting the program, answering its prompt, and checking
// that the terminal is given back as it was found.
#include "formatted_triangle.hpp"
#include "terminal_session.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace floyd_test {

inline const std::string prompt = "Input a number : ";

inline terminal_session start(const session_options& options = {}) {
    return terminal_session({program_under_test()}, options);
}

inline session_options as_a_job() {
    session_options options;
    options.job_control = true;
    return options;
}

// `su -c floyd user`, `setsid -w floyd`: no controlling terminal, the standard streams still on
// the test's pseudo-terminal.
inline session_options without_controlling_terminal() {
    session_options options;
    options.streams_without_controlling_terminal = true;
    return options;
}

// `floyd < reply &`
inline session_options as_a_background_job(const temporary_file& reply) {
    session_options options = as_a_job();
    options.background = true;
    options.stdin_file = reply.path;
    return options;
}

inline void pause_ms(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Answers the prompt with `reply` and waits until the key wait holds the terminal.
inline void answer_and_reach_key_wait(terminal_session& floyd, const std::string& reply = "1\r") {
    ASSERT_TRUE(floyd.wait_for_screen(prompt)) << floyd.screen();
    floyd.type(reply);
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
}

// The mode found is back, and nothing typed is left over for the shell.
inline void expect_terminal_put_back(const terminal_session& floyd) {
    EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    EXPECT_EQ(floyd.queued_input(), "");
}

} // namespace floyd_test
