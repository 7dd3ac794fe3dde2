#pragma once

#include <csignal>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace floyd_test {

// The C type by a one-word name, declared and formatted like any other type.
using signal_action = struct sigaction;

struct session_options {
    std::string stdin_file;   // when set, standard input is read from this file
    std::string stdout_file;  // when set, standard output goes to this file
    bool no_terminal = false; // no controlling terminal at all; standard input is empty
    // A new session without a controlling terminal (`su -c`, `setsid`), its standard streams
    // still on the test's pseudo-terminal.
    bool streams_without_controlling_terminal = false;
    // As root, run the program as nobody, to whom the terminal's device file is not open.
    bool as_nobody = false;
    bool close_stdin = false; // the program starts with standard input closed
    // The terminal starts without canonical input (`stty -icanon min 0 time 0`, or with the MIN
    // and TIME given), as another program may leave it: with MIN 0 a read then returns nothing
    // at once while nothing is typed, with MIN 5 only once five bytes are there.
    bool noncanonical_terminal = false;
    unsigned char noncanonical_min = 0;
    unsigned char noncanonical_time = 0;
    // Input flags set on the terminal before the program starts (`stty istrip`, `stty parmrk`),
    // and cleared (`stty -icrnl`, so that Enter arrives as a bare CR).
    tcflag_t extra_input_flags = 0;
    tcflag_t cleared_input_flags = 0;
    // A character that ends a line besides the line feed (`stty eol ^M`); 0 for none.
    cc_t end_of_line = 0;
    // Standard input is the terminal opened again with only this access (O_RDONLY, O_WRONLY);
    // -1 leaves it the terminal's read-write descriptor.
    int stdin_access = -1;
    bool stderr_to_null = false;
    // The terminal's open file (standard input, output and error) is left non-blocking, as a
    // program that crashed may leave it.
    bool nonblocking_terminal = false;
    // Standard output is a non-blocking pipe, read by the test (output_pipe()).
    bool nonblocking_output_pipe = false;
    // Standard output is a pipe whose reader has gone.
    bool closed_output_pipe = false;
    long file_size_limit = -1;            // bytes; the shell's `ulimit -f`
    std::vector<int> ignored_signals;     // ignored by the caller, as nohup ignores SIGHUP
    std::vector<int> blocked_signals;     // blocked by the caller, and so still blocked at start
    std::vector<std::string> environment; // NAME=value, added to the program's environment
    // Run as a job of a small shell that leads the terminal's session, so that the program is in
    // a process group that job control stops (one that leads its own session is orphaned, and the
    // kernel discards stop signals sent to it). `background` starts it as a background job.
    bool job_control = false;
    bool background = false;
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
    // Closes the terminal's other end, as closing a terminal window does.
    void hang_up();
    // Everything the program (and the terminal's echo) wrote, line ends as the terminal sent them.
    const std::string& screen();
    bool wait_for_screen(std::string_view text, int timeout_ms = 5000);
    // True once the program has put the terminal into its raw mode for the key wait.
    bool wait_for_key_wait(int timeout_ms = 5000);
    bool running();
    // The exit status, or -1 when the program ended by a signal or had not ended in time.
    int wait_for_exit(int timeout_ms = 5000);
    int end_signal() const { return signal_; }
    // The program's own process.
    pid_t pid() const { return job_control_ ? job_ : pid_; }
    // With job control: true once the program has stopped (again, after the stop this last
    // returned), with the signal that stopped it.
    bool wait_for_stop(int& stop_signal, int timeout_ms = 5000);
    // With job control, as a shell does: `fg` makes the program the foreground job and continues
    // it; a shell takes the terminal back for itself when its foreground job stops.
    void bring_to_foreground();
    void take_terminal_back();
    int output_pipe() const { return output_pipe_; }
    termios mode() const;
    // Sets the terminal's mode, as a shell does when it takes the terminal back.
    void set_mode(const termios& mode) const;
    const termios& initial_mode() const { return initial_; }
    // The file status flags (O_NONBLOCK and the like) of the terminal's open file, which the
    // program's inherited descriptors share with the test.
    int file_flags() const;
    // Whatever is left in the terminal's input queue, once the program has ended.
    std::string queued_input() const;

  private:
    void drain_output(int timeout_ms);
    void read_job_reports(int timeout_ms);
    void command_job_shell(char command);
    void note_job_status(int status);

    pid_t pid_ = -1;
    bool job_control_ = false;
    pid_t job_ = -1;
    int job_reports_ = -1;  // from the shell: the job's pid, then each status change
    int job_commands_ = -1; // to the shell
    int stop_signal_ = 0;   // of the latest stop
    int stops_ = 0;
    int stops_returned_ = 0;
    int commands_done_ = 0;
    int output_pipe_ = -1;
    int master_ = -1;
    int slave_ = -1;
    termios initial_{};
    std::string screen_;
    bool ended_ = false;
    int status_ = -1;
    int signal_ = 0;
};

// The program the tests run: the build's own, or FLOYD_UNDER_TEST when set (the binary unpacked
// from a package, so that what ships is what was tested).
std::string program_under_test();

bool same_mode(const termios& a, const termios& b);

// The screen with the terminal's CR LF line ends turned back into LF.
std::string as_lines(const std::string& screen);

} // namespace floyd_test
