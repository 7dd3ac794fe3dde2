/*
 * Runs a program on a pseudo-terminal and lets a test type at it, read what it wrote and follow
 * its state. The constructor sets the terminal's mode, then forks a session leader that either
 * becomes the program or, with job control, stays as a small shell and forks the program as its
 * job. The test keeps both ends of the terminal: it types and reads at the master, and looks at
 * the mode and the input queue through the slave. Output gathers in one buffer, while the
 * program's end is learnt from waitpid or, with job control, from integers the shell writes to a
 * pipe. The waits for a stop, a text, raw mode or the exit drain the output as they go, since a
 * program blocked on a full terminal would not get any further.
 */
#include "terminal_session.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <initializer_list>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace floyd_test {
namespace {

using clock_type = std::chrono::steady_clock;

// Reads errno as it stands, so it has to be called before anything else can change it.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Leaves with _exit, which runs no exit handlers and flushes no stdio buffers; the child has
// copies of the test's own, and flushing them would print their contents twice.
[[noreturn]] void child_fail(const char* what) {
    // Only async-signal-safe calls between fork and exec: write, not stdio.
    const char* reason = std::strerror(errno);
    for (const char* part : {what, ": ", reason, "\n"}) {
        if (write(2, part, std::strlen(part)) < 0) {
            break;
        }
    }
    _exit(127);
}

enum class standard_fd : std::uint8_t { input = 0, output = 1, error = 2 };

// The mode 0644 counts only when the flags hold O_CREAT. The new open file has its own access mode
// and status flags, shared with no other stream.
void redirect(const std::string& path, int flags, standard_fd target) {
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
        child_fail(path.c_str());
    }
    dup2(fd, static_cast<int>(target));
    close(fd);
}

// O_NONBLOCK belongs to the open file, not to the descriptor, so set on the slave it holds for the
// test's own descriptor too, which is how file_flags can see it.
void make_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the process that becomes the program: its streams, limits and signals as the options ask,
// then the program itself.
[[noreturn]] void become_program(const std::vector<char*>& argv, const session_options& options,
                                 int slave, int output_pipe) {
    if (options.no_terminal) {
        redirect("/dev/null", O_RDONLY, standard_fd::input);
        redirect(options.stdout_file.empty() ? "/dev/null" : options.stdout_file,
                 O_WRONLY | O_CREAT | O_TRUNC, standard_fd::output);
        redirect("/dev/null", O_WRONLY, standard_fd::error);
    } else {
        if (options.nonblocking_terminal) {
            make_nonblocking(slave);
        }
        // The copies made by dup2 are not close-on-exec, though the slave itself is, so the
        // program holds the terminal through its standard streams alone.
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        // Opening the terminal by name gives standard input an access mode of its own, which a
        // dup2 copy could not have. O_NOCTTY keeps this from making it the controlling terminal of
        // a session leader that is meant to have none.
        if (options.stdin_access >= 0) {
            char name[256] = {};
            if (ttyname_r(slave, name, sizeof name) != 0) {
                child_fail("ttyname_r");
            }
            redirect(name, options.stdin_access | O_NOCTTY, standard_fd::input);
        }
        if (!options.stdin_file.empty()) {
            redirect(options.stdin_file, O_RDONLY, standard_fd::input);
        }
        if (options.stderr_to_null) {
            redirect("/dev/null", O_WRONLY, standard_fd::error);
        }
        if (!options.stdout_file.empty()) {
            redirect(options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, standard_fd::output);
        }
    }
    // Comes after the redirections, so a pipe takes the place of a standard output file when both
    // are asked for.
    if (output_pipe >= 0) {
        dup2(output_pipe, 1);
        if (options.nonblocking_output_pipe) {
            make_nonblocking(1);
        }
    }
    if (options.close_stdin) {
        close(0);
    }
    const rlimit no_core{0, 0}; // the deadly-signal tests must not litter the disk with cores
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit >= 0) {
        const auto limit = static_cast<rlim_t>(options.file_size_limit);
        const rlimit file_size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &file_size);
    }
    // floyd starts with every signal at its default action, whatever this process inherited (a
    // background job of a shell without job control ignores SIGINT and SIGQUIT, and the cases
    // rely on their default actions), then with the ones the case ignores.
    for (int number = 1; number < 256; ++number) {
        signal_action current{};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            signal(number, SIG_DFL);
        }
    }
    for (const int number : options.ignored_signals) {
        signal(number, SIG_IGN);
    }
    // putenv keeps the pointer and does not copy; the strings belong to the options, which live
    // until the exec.
    for (const std::string& variable : options.environment) {
        putenv(const_cast<char*>(variable.c_str()));
    }
    // Comes after the streams are opened, while root can still open the terminal's device. The
    // user goes last, because after setuid the process could no longer change its groups.
    if (options.as_nobody && getuid() == 0) {
        constexpr uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
            child_fail("nobody");
        }
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int number : options.blocked_signals) {
        sigaddset(&blocked, number);
    }
    // Replaces the inherited mask rather than adding to it, so an empty list starts the program
    // with nothing blocked; the mask outlives the exec.
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    execv(argv[0], argv.data());
    child_fail(argv[0]);
}

// One write with no retry: the reports are a few bytes, and a pipe takes so small a write whole or
// not at all, so the reader never meets half an integer.
void write_fully(int fd, const void* bytes, std::size_t size) {
    if (write(fd, bytes, size) != static_cast<ssize_t>(size)) {
        _exit(126);
    }
}

// Reported by the job shell once it has carried out a command; no wait status has this value.
constexpr int command_done = -1;

// A shell of the least kind: it leads the terminal's session, runs the program as a job in a
// process group of its own, reports every change of the job's state (stopped, continued, ended)
// and on command makes it the foreground job and continues it.
struct job_shell_descriptors {
    int terminal;    // the pseudo-terminal's slave end
    int output_pipe; // the program's standard output, or -1 for the terminal
    int reports;     // where each change of the job's state is written
    int commands;    // where the test's commands come from
};

// Each pass waits up to 5 ms for a command, then asks once for a change of the job's state, so one
// process serves both without blocking on either. It ends after reporting the job's end.
[[noreturn]] void run_job_shell(const std::vector<char*>& argv, const session_options& options,
                                const job_shell_descriptors& fds) {
    const int slave = fds.terminal;
    const int output_pipe = fds.output_pipe;
    const int reports = fds.reports;
    const int commands = fds.commands;
    signal(SIGTTOU, SIG_IGN); // handing the terminal to a job is done from the background
    const pid_t job = fork();
    if (job < 0) {
        child_fail("fork");
    }
    if (job == 0) {
        // Set here and again in the shell, because either process may run first and both need the
        // group to exist. The child still ignores SIGTTOU, so taking the terminal from a
        // background group does not stop it; become_program then restores the default.
        setpgid(0, 0);
        if (!options.background) {
            tcsetpgrp(slave, getpid());
        }
        become_program(argv, options, slave, output_pipe);
    }
    setpgid(job, job);
    if (!options.background) {
        tcsetpgrp(slave, job);
    }
    // Were the shell to keep its copy of the write end, the test would see no end of file when the
    // program exits.
    if (output_pipe >= 0) {
        close(output_pipe);
    }
    // The pid has to be the first report, since the constructor reads it before it treats anything
    // as a status.
    write_fully(reports, &job, sizeof job);
    for (;;) {
        pollfd command{commands, POLLIN, 0};
        if (poll(&command, 1, 5) > 0) {
            char what = 0;
            if (read(commands, &what, 1) != 1) {
                kill(job, SIGKILL); // the test has gone
                _exit(0);
            }
            if (what == 'f') {
                // The terminal is handed over before SIGCONT, so the program finds itself in the
                // foreground when it wakes. The negative pid reaches the whole process group.
                tcsetpgrp(slave, job);
                kill(-job, SIGCONT);
            } else {
                tcsetpgrp(slave, getpgrp());
            }
            // Written after the command's work; the continue that 'f' causes is reported on its
            // own, by the waitpid below.
            write_fully(reports, &command_done, sizeof command_done);
        }
        int status = 0;
        // With WNOHANG the result is 0 while nothing has changed; the other two flags add stops
        // and continues to the ends that waitpid reports anyway.
        if (waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED) == job) {
            write_fully(reports, &status, sizeof status);
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                _exit(0);
            }
        }
    }
}

// The program runs under FLOYD_EMULATOR (its words separated by spaces) when that is set: an ARM
// build tested under qemu-user, which the system cannot start by itself.
std::vector<std::string> with_emulator(const std::vector<std::string>& command) {
    std::vector<std::string> words;
    const char* const emulator = std::getenv("FLOYD_EMULATOR");
    if (emulator != nullptr) {
        std::istringstream split(emulator);
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
    }
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

// Close-on-exec on both ends keeps the program from holding the pipe open; only the copy that
// become_program puts on descriptor 1 passes the exec.
void make_pipe(int (&ends)[2]) {
    if (pipe(ends) != 0) {
        fail("pipe");
    }
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

} // namespace

// The mode is set and saved before the fork, so the program cannot run before its terminal is
// ready. With job control the constructor returns only when the job's pid is known.
terminal_session::terminal_session(const std::vector<std::string>& command,
                                   const session_options& options)
    : job_control_(options.job_control) {
    // The POSIX calls rather than openpty, which each system declares in a header of its own.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        fail("posix_openpt");
    }
    const char* slave_name = ptsname(master_);
    slave_ = slave_name == nullptr ? -1 : open(slave_name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        fail("the pseudo-terminal's slave");
    }
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    ioctl(slave_, TIOCSWINSZ, &size);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    if (options.noncanonical_terminal) {
        termios noncanonical{};
        tcgetattr(slave_, &noncanonical);
        noncanonical.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        noncanonical.c_cc[VMIN] = options.noncanonical_min;
        noncanonical.c_cc[VTIME] = options.noncanonical_time;
        tcsetattr(slave_, TCSANOW, &noncanonical);
    }
    // Starts from the mode as the block above left it, so both sets of options can be combined. A
    // flag named both as extra and as cleared ends up cleared.
    if (options.extra_input_flags != 0 || options.cleared_input_flags != 0 ||
        options.end_of_line != 0) {
        termios flagged{};
        tcgetattr(slave_, &flagged);
        flagged.c_iflag |= options.extra_input_flags;
        flagged.c_iflag &= ~options.cleared_input_flags;
        if (options.end_of_line != 0) {
            flagged.c_cc[VEOL] = options.end_of_line;
        }
        tcsetattr(slave_, TCSANOW, &flagged);
    }
    // Taken after the options' changes, so initial_mode is what the program finds at its start,
    // not the system's default.
    tcgetattr(slave_, &initial_);

    const std::vector<std::string> words = with_emulator(command);
    // The extra element stays null and ends the list, as execv requires. The pointers lead into
    // words, which must not change before the fork.
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](const std::string& word) { return const_cast<char*>(word.c_str()); });

    int output[2] = {-1, -1};
    if (options.nonblocking_output_pipe || options.closed_output_pipe) {
        make_pipe(output);
    }
    int reports[2] = {-1, -1};
    int commands[2] = {-1, -1};
    if (job_control_) {
        make_pipe(reports);
        make_pipe(commands);
    }

    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        // A new session has no controlling terminal, and only a session leader without one can
        // acquire the slave by TIOCSCTTY.
        setsid();
        if (!options.no_terminal && !options.streams_without_controlling_terminal &&
            ioctl(slave_, TIOCSCTTY, 0) != 0) {
            child_fail("TIOCSCTTY");
        }
        if (job_control_) {
            job_shell_descriptors fds{};
            fds.terminal = slave_;
            fds.output_pipe = output[1];
            fds.reports = reports[1];
            fds.commands = commands[0];
            run_job_shell(argv, options, fds);
        }
        become_program(argv, options, slave_, output[1]);
    }
    output_pipe_ = output[0];
    if (options.closed_output_pipe) {
        close(output_pipe_);
        output_pipe_ = -1;
    }
    // With the report pipe's write end closed here, a shell that dies early gives end of file and
    // the read below fails instead of waiting without end.
    for (const int unused : {output[1], reports[1], commands[0]}) {
        if (unused >= 0) {
            close(unused);
        }
    }
    if (job_control_) {
        job_reports_ = reports[0];
        job_commands_ = commands[1];
        if (read(job_reports_, &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) {
            fail("the job shell's first report");
        }
    }
}

// Without job control an ended program has already been reaped, and its pid may belong to another
// process, so it is neither signalled nor waited for again. With job control ended_ speaks of the
// job, and the shell is still there to reap.
terminal_session::~terminal_session() {
    if (!ended_ && pid_ > 0) {
        if (job_control_) {
            kill(job_, SIGKILL);
        }
        kill(pid_, SIGKILL);
    }
    if (pid_ > 0 && (!ended_ || job_control_)) {
        waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, slave_, output_pipe_, job_reports_, job_commands_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The acknowledgement is tested first, because the wait macros would take -1 for a status. An exit
// with 3 gives status 3 and signal 0, an end by SIGKILL gives status -1 and signal 9, and a
// continue changes nothing.
void terminal_session::note_job_status(int status) {
    if (status == command_done) {
        ++commands_done_;
    } else if (WIFSTOPPED(status)) {
        stop_signal_ = WSTOPSIG(status);
        ++stops_;
    } else if (!WIFCONTINUED(status)) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
}

// The timeout applies to the first report; what has queued behind it is then taken without
// waiting. Reading stops at the job's end or at a short read.
void terminal_session::read_job_reports(int timeout_ms) {
    pollfd ready{job_reports_, POLLIN, 0};
    while (!ended_ && poll(&ready, 1, timeout_ms) > 0) {
        int status = 0;
        if (read(job_reports_, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) {
            return;
        }
        note_job_status(status);
        timeout_ms = 0;
    }
}

// Stops are counted, so one that came before the call is not missed. Two stops since the last call
// are returned as one, with the later signal: the count returned moves from 0 straight to 2.
bool terminal_session::wait_for_stop(int& stop_signal, int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (running() && stops_ == stops_returned_) {
        drain_output(0);
        read_job_reports(5);
        if (clock_type::now() > deadline) {
            return false;
        }
    }
    // The loop also ends when the program does; a stop reported just before that end still counts.
    if (stops_ == stops_returned_) {
        return false;
    }
    stops_returned_ = stops_;
    stop_signal = stop_signal_;
    return true;
}

// Returns once the shell has carried the command out, so that what the test does next happens
// after it.
void terminal_session::command_job_shell(char command) {
    // Taken before the command is sent, so an acknowledgement cannot arrive unnoticed between the
    // two.
    const int done_before = commands_done_;
    if (write(job_commands_, &command, 1) != 1) {
        fail("command to the job shell");
    }
    const auto deadline = clock_type::now() + std::chrono::seconds(5);
    while (commands_done_ == done_before && clock_type::now() < deadline) {
        read_job_reports(5);
    }
}

void terminal_session::bring_to_foreground() {
    command_job_shell('f');
}

// Moves the terminal to the shell's own group and sends the job no signal.
void terminal_session::take_terminal_back() {
    command_job_shell('b');
}

// Bytes written to the master pass through the terminal's input processing, so Ctrl+C raises
// SIGINT where the mode has ISIG. A write may take only part of them; the rest is sent in the next
// round.
void terminal_session::type(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail("write to the terminal");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// As with the reports, only the first poll waits. After hang_up the descriptor is -1, which poll
// ignores, so this just waits out its time and the callers' loops go on working.
void terminal_session::drain_output(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, timeout_ms) > 0 && (ready.revents & POLLIN) != 0) {
        char chunk[4096];
        const ssize_t got = read(master_, chunk, sizeof chunk);
        if (got <= 0) {
            return;
        }
        screen_.append(chunk, static_cast<std::size_t>(got));
        timeout_ms = 0;
    }
}

const std::string& terminal_session::screen() {
    drain_output(0);
    return screen_;
}

// Searches everything written since the start, so a text that was already there is found at once.
// The output is read before the deadline is checked, so even a timeout of 0 looks once.
bool terminal_session::wait_for_screen(std::string_view text, int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        drain_output(10);
        if (screen_.find(text) != std::string::npos) {
            return true;
        }
        if (clock_type::now() > deadline) {
            return false;
        }
    }
}

termios terminal_session::mode() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

// TCSANOW changes the mode at once and keeps input that is typed but not yet read.
void terminal_session::set_mode(const termios& mode) const {
    if (tcsetattr(slave_, TCSANOW, &mode) != 0) {
        fail("tcsetattr");
    }
}

void terminal_session::hang_up() {
    close(master_);
    master_ = -1;
}

int terminal_session::file_flags() const {
    return fcntl(slave_, F_GETFL);
}

bool terminal_session::wait_for_key_wait(int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    // Raw mode has neither canonical input nor echo; every mode the tests start with, or set as a
    // shell would, has one of them.
    while ((mode().c_lflag & (ICANON | ECHO)) != 0) {
        drain_output(0);
        if (clock_type::now() > deadline || !running()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// With job control the program is the shell's child, which waitpid here could not reach, so the
// answer comes from the reports. Otherwise waitpid reaps the program once, and ended_ prevents a
// second call for a pid that is gone.
bool terminal_session::running() {
    if (job_control_) {
        read_job_reports(0);
    }
    if (ended_ || job_control_) {
        return !ended_;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return false;
    }
    return true;
}

// A timeout leaves the program running, for the destructor to kill. After an end by a signal the
// result is -1 as well, and end_signal tells the two apart.
int terminal_session::wait_for_exit(int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        drain_output(5);
        if (clock_type::now() > deadline) {
            return -1;
        }
    }
    // Collects what the program wrote just before it ended.
    drain_output(20);
    return status_;
}

// Without ICANON an unfinished line can be read too, such as "ab" with no Enter. The bytes are
// taken from the queue, so a second call does not return them again; the mode found is put back at
// the end.
std::string terminal_session::queued_input() const {
    termios peek = mode();
    const termios saved = peek;
    peek.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    peek.c_cc[VMIN] = 0;
    peek.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &peek);
    std::string left;
    char chunk[256];
    ssize_t got = 0;
    pollfd ready{slave_, POLLIN, 0};
    // Polled first: a program still running may hold the terminal in a mode where read blocks.
    while (poll(&ready, 1, 0) > 0 && (got = read(slave_, chunk, sizeof chunk)) > 0) {
        left.append(chunk, static_cast<std::size_t>(got));
    }
    tcsetattr(slave_, TCSANOW, &saved);
    return left;
}

// A variable that is set but empty counts as unset.
std::string program_under_test() {
    const char* chosen = std::getenv("FLOYD_UNDER_TEST");
    return chosen != nullptr && *chosen != '\0' ? chosen : FLOYD_EXECUTABLE;
}

// Compares field by field, because a memcmp of the whole structure would also compare any padding.
bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Drops a CR only when an LF follows directly: CR LF becomes LF, a lone CR stays, and CR CR LF
// keeps its first CR.
std::string as_lines(const std::string& screen) {
    std::string lines;
    for (std::size_t at = 0; at < screen.size(); ++at) {
        if (screen[at] == '\r' && at + 1 < screen.size() && screen[at + 1] == '\n') {
            continue;
        }
        lines += screen[at];
    }
    return lines;
}

} // namespace floyd_test
