#include "terminal_session.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace floyd_test {
namespace {

using clock_type = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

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

void redirect(const std::string& path, int flags, int target) {
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
        child_fail(path.c_str());
    }
    dup2(fd, target);
    close(fd);
}

} // namespace

terminal_session::terminal_session(const std::vector<std::string>& command,
                                   const session_options& options) {
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        fail("openpty");
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_, &initial_);

    std::vector<char*> argv(command.size() + 1, nullptr);
    std::transform(command.begin(), command.end(), argv.begin(),
                   [](const std::string& word) { return const_cast<char*>(word.c_str()); });

    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        setsid();
        if (options.no_terminal) {
            redirect("/dev/null", O_RDONLY, 0);
            redirect(options.stdout_file.empty() ? "/dev/null" : options.stdout_file,
                     O_WRONLY | O_CREAT | O_TRUNC, 1);
            redirect("/dev/null", O_WRONLY, 2);
        } else {
            if (ioctl(slave_, TIOCSCTTY, 0) != 0) {
                child_fail("TIOCSCTTY");
            }
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            if (!options.stdin_file.empty()) {
                redirect(options.stdin_file, O_RDONLY, 0);
            }
            if (!options.stdout_file.empty()) {
                redirect(options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 1);
            }
        }
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        child_fail(argv[0]);
    }
}

terminal_session::~terminal_session() {
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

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

bool terminal_session::wait_for_key_wait(int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while ((mode().c_lflag & ICANON) != 0) {
        drain_output(0);
        if (clock_type::now() > deadline || !running()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool terminal_session::running() {
    if (ended_) {
        return false;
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

int terminal_session::wait_for_exit(int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        drain_output(5);
        if (clock_type::now() > deadline) {
            return -1;
        }
    }
    drain_output(20);
    return status_;
}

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
    while ((got = read(slave_, chunk, sizeof chunk)) > 0) {
        left.append(chunk, static_cast<std::size_t>(got));
    }
    tcsetattr(slave_, TCSANOW, &saved);
    return left;
}

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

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
