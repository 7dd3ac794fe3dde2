#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace floyd_test {

struct session_options {
    std::string stdin_file;   // when set, standard input is read from this file
    std::string stdout_file;  // when set, standard output goes to this file
    bool no_terminal = false; // no controlling terminal at all; standard input is empty
};

// A program started on a pseudo-terminal of its own, as its controlling terminal: the test types
// at it and reads its screen, and can look at the terminal's mode and input queue.
class terminal_session {
  public:
    explicit terminal_session(const std::vector<std::string>& command,
                              const session_options& options = {});
    ~terminal_session();
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    void type(std::string_view bytes) const;
    // Everything the program (and the terminal's echo) wrote, line ends as the terminal sent them.
    const std::string& screen();
    bool wait_for_screen(std::string_view text, int timeout_ms = 5000);
    // True once the program has put the terminal into its raw mode for the key wait.
    bool wait_for_key_wait(int timeout_ms = 5000);
    bool running();
    // The exit status, or -1 when the program ended by a signal or had not ended in time.
    int wait_for_exit(int timeout_ms = 5000);
    int end_signal() const { return signal_; }
    pid_t pid() const { return pid_; }
    termios mode() const;
    const termios& initial_mode() const { return initial_; }
    // Whatever is left in the terminal's input queue, once the program has ended.
    std::string queued_input() const;

  private:
    void drain_output(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    termios initial_{};
    std::string screen_;
    bool ended_ = false;
    int status_ = -1;
    int signal_ = 0;
};

bool same_mode(const termios& a, const termios& b);

// The screen with the terminal's CR LF line ends turned back into LF.
std::string as_lines(const std::string& screen);

} // namespace floyd_test
