// The key wait under job control and signals from elsewhere: the terminal is given back whenever
// the program lets go of it, and taken again, raw, when it continues.
#include "terminal_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace floyd_test;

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
        // Stops by a background read or mode change, sent from elsewhere, are stops too.
        {"SIGTTIN", SIGTTIN, true, false},
        {"SIGTTOU", SIGTTOU, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_session floyd = start(as_a_job());
        answer_and_reach_key_wait(floyd);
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
        // Raw again: the key ends the wait at once, is not echoed and leaves nothing for the
        // shell but what was typed after it.
        floyd.type("x y\r");
        EXPECT_EQ(floyd.wait_for_exit(), 'x');
        EXPECT_EQ(floyd.screen(), before_stop);
        EXPECT_TRUE(same_mode(floyd.mode(), given_back));
        EXPECT_EQ(floyd.queued_input(), " y\r");
    }
}

// The state letter /proc gives a process: 'T' while it is stopped.
char process_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t after_name = stat.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= stat.size() ? '?'
                                                                            : stat[after_name + 2];
}

// A SIGCONT sent microseconds after a stop request continues floyd, as it continues a program
// that has no handlers: floyd is never left stopped. The request is obeyed as it stands, and a
// continue that came after it is never thrown away by a stop raised anew.
TEST(JobControl, AContinueRightAfterAStopRequestIsNeverLost) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "qemu-user takes the signals first";
    }
    if (access("/proc/self/stat", R_OK) != 0) {
        GTEST_SKIP() << "no /proc here to see whether floyd is stopped";
    }
    terminal_session floyd = start(as_a_job());
    answer_and_reach_key_wait(floyd);
    int left_stopped = 0;
    for (int round = 0; round < 1000; ++round) {
        ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
        const auto gap = std::chrono::microseconds(10 + round % 31);
        const auto until = std::chrono::steady_clock::now() + gap;
        while (std::chrono::steady_clock::now() < until) {
        }
        ASSERT_EQ(kill(floyd.pid(), SIGCONT), 0);
        // Once the continue has come, nothing is to stop floyd for good.
        bool running = false;
        for (int look = 0; look < 50 && !running; ++look) {
            running = process_state(floyd.pid()) != 'T';
            if (!running) {
                pause_ms(1);
            }
        }
        if (!running) {
            ++left_stopped;
            kill(floyd.pid(), SIGCONT);
        }
    }
    EXPECT_EQ(left_stopped, 0) << "rounds of 1000 that left floyd stopped";
    ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
    floyd.type("c");
    EXPECT_EQ(floyd.wait_for_exit(), 'c');
    expect_terminal_put_back(floyd);
}

TEST(JobControl, EveryStopInTheSameWaitGivesTheTerminalBack) {
    terminal_session floyd = start(as_a_job());
    answer_and_reach_key_wait(floyd);
    for (int stop = 1; stop <= 3; ++stop) {
        SCOPED_TRACE(stop);
        ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
        int stopped_by = 0;
        ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
        floyd.bring_to_foreground();
        ASSERT_TRUE(floyd.wait_for_key_wait()) << floyd.screen();
    }
    floyd.type("w");
    EXPECT_EQ(floyd.wait_for_exit(), 'w');
    expect_terminal_put_back(floyd);
}

TEST(JobControl, AKeyTypedWhileStoppedIsStillTheKey) {
    const std::pair<std::string, int> keys[] = {{"q", 'q'}, {"\r", 13}, {"\033[A", 0}};
    for (const auto& [key, status] : keys) {
        SCOPED_TRACE(testing::PrintToString(key));
        terminal_session floyd = start(as_a_job());
        answer_and_reach_key_wait(floyd);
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
    answer_and_reach_key_wait(floyd);
    floyd.type("\x1a");
    EXPECT_EQ(floyd.wait_for_exit(), 26);
    expect_terminal_put_back(floyd);
}

// Where the program leads a session of its own its process group is orphaned: the kernel then
// discards SIGTSTP, and the wait must still hold the terminal raw afterwards.
TEST(JobControl, AStopRequestThatCannotStopLeavesTheWaitRaw) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
    pause_ms(100);
    EXPECT_TRUE(floyd.running());
    const std::string before = floyd.screen();
    floyd.type("\x03"); // still raw: Ctrl+C is a key, and not echoed
    EXPECT_EQ(floyd.wait_for_exit(), 3);
    EXPECT_EQ(floyd.end_signal(), 0);
    EXPECT_EQ(floyd.screen(), before);
    expect_terminal_put_back(floyd);
}

// `floyd < reply &`: the rows are written, then the job stops before it touches the terminal
// (SIGTTIN), as a background read of the terminal does, whether or not the caller ignores
// SIGTTOU, which would let a mode change from the background through.
TEST(JobControl, InTheBackgroundTheJobStopsAtTheWaitAndASignalStillEndsIt) {
    for (const int deadly : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(deadly);
        const temporary_file reply("2\n");
        session_options options = as_a_background_job(reply);
        if (deadly == SIGTERM) {
            options.ignored_signals = {SIGTTOU};
        }
        terminal_session floyd = start(options);
        int stopped_by = 0;
        ASSERT_TRUE(floyd.wait_for_stop(stopped_by)) << floyd.screen();
        EXPECT_EQ(stopped_by, SIGTTIN);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
        EXPECT_EQ(as_lines(floyd.screen()), prompt + formatted_triangle(2));
        // What `kill %1` does to a stopped job: the signal, then SIGCONT.
        ASSERT_EQ(kill(floyd.pid(), deadly), 0);
        ASSERT_EQ(kill(floyd.pid(), SIGCONT), 0);
        EXPECT_EQ(floyd.wait_for_exit(1000), -1);
        EXPECT_EQ(floyd.end_signal(), deadly);
        expect_terminal_put_back(floyd);
    }
}

// A job shell that ends right after starting floyd in the background leaves floyd's process
// group orphaned, and the kernel stops no orphaned group: a background read would fail, so the
// wait ends at once with -1, touching nothing. (The session's leader, a shell that stays, keeps
// the terminal; the subshell around floyd reports its status.)
TEST(JobControl, AnOrphanedBackgroundFloydEndsAtOnceWithMinusOne) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "the shells would start the emulator, not floyd";
    }
    const temporary_file reply("2\n");
    const std::string leader =
        "sh -c 'set -m; (\"$0\" < \"$1\"; echo \"floyd ended: $?\") &' \"$0\" \"$1\"; sleep 20";
    terminal_session shell({"/bin/sh", "-c", leader, program_under_test(), reply.path},
                           session_options{});
    EXPECT_TRUE(shell.wait_for_screen("floyd ended: 255")) << shell.screen();
    EXPECT_TRUE(same_mode(shell.mode(), shell.initial_mode()));
    kill(shell.pid(), SIGTERM);
}

TEST(JobControl, ABackgroundJobBroughtToTheForegroundWaitsInRawMode) {
    const temporary_file reply("2\n");
    session_options options = as_a_background_job(reply);
    options.ignored_signals = {SIGTTOU};
    terminal_session floyd = start(options);
    int stopped_by = 0;
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    // The shell's mode, set while floyd was stopped, is the one to put back.
    termios shells = floyd.initial_mode();
    shells.c_lflag ^= ECHOCTL;
    floyd.set_mode(shells);
    floyd.bring_to_foreground();
    ASSERT_TRUE(floyd.wait_for_key_wait());
    const std::string before = floyd.screen();
    floyd.type("\t");
    EXPECT_EQ(floyd.wait_for_exit(), 9);
    EXPECT_EQ(floyd.screen(), before);
    EXPECT_TRUE(same_mode(floyd.mode(), shells));
    EXPECT_EQ(floyd.queued_input(), "");
}

// A background read with SIGTTIN ignored or blocked by the caller fails; so does the wait, at
// once, with the terminal as it was.
TEST(JobControl, InTheBackgroundWithSigttinIgnoredOrBlockedTheWaitFailsAndTouchesNothing) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "ignored");
        const temporary_file reply("2\n");
        session_options options = as_a_background_job(reply);
        (blocked ? options.blocked_signals : options.ignored_signals) = {SIGTTIN};
        terminal_session floyd = start(options);
        EXPECT_EQ(floyd.wait_for_exit(), 255);
        expect_terminal_put_back(floyd);
    }
}

// In a PID namespace (`unshare --pid --fork floyd < reply &`; a container), the process groups of
// the shell and of the job both show as 0, since their leaders are outside it: floyd in the
// background must still stop its job before it touches the terminal, whether it is the
// namespace's first process (which no signal with the default action stops: the rest of the job
// is stopped, and floyd waits for the continue) or another, and wait after `fg`.
TEST(JobControl, InAPidNamespaceABackgroundFloydStopsItsJobBeforeTouchingTheTerminal) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "under the emulator, qemu-user would be the namespace's process";
    }
    if (std::system("unshare --fork --pid true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no PID namespaces here (unshare --pid needs root or a user namespace)";
    }
    const std::vector<std::string> as_first = {"/usr/bin/unshare", "--fork", "--pid",
                                               program_under_test()};
    const std::vector<std::string> as_second = {"/usr/bin/unshare",  "--fork", "--pid",
                                                "/bin/sh",           "-c",     "\"$0\"; exit $?",
                                                program_under_test()};
    for (const auto* command : {&as_first, &as_second}) {
        SCOPED_TRACE(command == &as_first ? "the namespace's first process" : "its second");
        const temporary_file reply("2\n");
        terminal_session job(*command, as_a_background_job(reply));
        int stopped_by = 0;
        ASSERT_TRUE(job.wait_for_stop(stopped_by)) << "the job went on: " << job.screen();
        EXPECT_EQ(stopped_by, SIGTTIN);
        EXPECT_TRUE(same_mode(job.mode(), job.initial_mode())) << "the terminal was touched";
        job.bring_to_foreground();
        ASSERT_TRUE(job.wait_for_key_wait()) << job.screen();
        job.type("k");
        EXPECT_EQ(job.wait_for_exit(), 'k');
        expect_terminal_put_back(job);
    }
}

// A job of more than one process (`sh -c 'floyd; exit $?'`), stopped and continued in the
// background (`bg`): floyd stops its whole job there, as a background read would, so that the
// shell sees the job stopped and `fg` continues it.
TEST(JobControl, AJobOfSeveralProcessesContinuedInTheBackgroundStopsWhole) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "the shell would start the emulator, not floyd";
    }
    session_options options = as_a_job();
    terminal_session job({"/bin/sh", "-c", "\"$0\"; exit $?", program_under_test()}, options);
    answer_and_reach_key_wait(job);
    const pid_t group = job.pid();       // the job's first process leads its group
    ASSERT_EQ(kill(-group, SIGTSTP), 0); // kill -TSTP %1
    int stopped_by = 0;
    ASSERT_TRUE(job.wait_for_stop(stopped_by));
    EXPECT_EQ(stopped_by, SIGTSTP);
    job.take_terminal_back();
    ASSERT_EQ(kill(-group, SIGCONT), 0); // bg
    ASSERT_TRUE(job.wait_for_stop(stopped_by)) << "the job's shell kept running";
    EXPECT_EQ(stopped_by, SIGTTIN);
    EXPECT_TRUE(same_mode(job.mode(), job.initial_mode()));
    job.bring_to_foreground();
    ASSERT_TRUE(job.wait_for_key_wait());
    job.type("q");
    EXPECT_EQ(job.wait_for_exit(), 'q');
    expect_terminal_put_back(job);
}

// Stopped by a stop request, continued in the background (`bg`): it stops once more, untouched
// terminal and all, until it is brought to the foreground; a signal must still end it there with
// the mode put back.
TEST(JobControl, ContinuedInTheBackgroundASignalStillEndsIt) {
    terminal_session floyd = start(as_a_job());
    answer_and_reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
    int stopped_by = 0;
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    floyd.take_terminal_back();
    ASSERT_EQ(kill(floyd.pid(), SIGCONT), 0); // `bg`
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    EXPECT_EQ(stopped_by, SIGTTIN);
    EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    ASSERT_EQ(kill(floyd.pid(), SIGTERM), 0);
    ASSERT_EQ(kill(floyd.pid(), SIGCONT), 0);
    EXPECT_EQ(floyd.wait_for_exit(1000), -1);
    EXPECT_EQ(floyd.end_signal(), SIGTERM);
    expect_terminal_put_back(floyd);
}

// The shell takes the terminal back while floyd waits in the foreground (ksh93 does, in
// `floyd | head -1` once head has ended): the key typed then is a background read, which stops
// the job as it would stop any such read, the terminal given back; brought to the foreground,
// floyd reads that key.
TEST(JobControl, TheShellTakingTheTerminalBackStopsTheWaitAsABackgroundReadWould) {
    terminal_session floyd = start(as_a_job());
    answer_and_reach_key_wait(floyd);
    floyd.take_terminal_back();
    floyd.type("k");
    int stopped_by = 0;
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    EXPECT_EQ(stopped_by, SIGTTIN);
    EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    floyd.bring_to_foreground();
    EXPECT_EQ(floyd.wait_for_exit(), 'k');
    expect_terminal_put_back(floyd);
}

#ifdef FLOYD_FAIL_RAW_AGAIN_SHIM
// Continued after a stop, floyd cannot take raw mode again: the wait ends with -1 at once rather
// than read a cooked, echoing terminal, and a line typed then is left for the shell.
TEST(JobControl, ATerminalThatRefusesRawModeOnContinuingEndsTheWait) {
    session_options options = as_a_job();
    // A sanitized floyd would refuse a library loaded ahead of its runtime.
    options.environment = {std::string("LD_PRELOAD=") + FLOYD_FAIL_RAW_AGAIN_SHIM,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    terminal_session floyd = start(options);
    answer_and_reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGTSTP), 0);
    int stopped_by = 0;
    ASSERT_TRUE(floyd.wait_for_stop(stopped_by));
    floyd.bring_to_foreground();
    EXPECT_EQ(floyd.wait_for_exit(), 255); // -1
    EXPECT_EQ(floyd.end_signal(), 0);
    EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
}
#endif

// ---- signals

using floyd_test::signal_action;

// The signals floyd does not catch, as its README says: SIGKILL cannot be caught, and SIGPIPE and
// SIGXFSZ are ignored, so that a closed pipe or a file-size limit is a failed write.
bool left_to_the_system(int number) {
    return number == SIGKILL || number == SIGPIPE || number == SIGXFSZ;
}

// Whether `number` is a signal whose default action ends a process, as this system has it: a
// child raises it at that action, and the test watches how the child ends.
bool ends_a_process_by_default(int number) {
    const pid_t child = fork();
    if (child == 0) {
        signal_action default_action{};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        sigaction(number, &default_action, nullptr);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        sigset_t only_this;
        sigemptyset(&only_this);
        sigaddset(&only_this, number);
        sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
        raise(number);
        // cppcheck takes raise() for a call that never returns; where the action is to ignore
        // the signal, it returns.
        // cppcheck-suppress unreachableCode
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, WUNTRACED) != child) {
        ADD_FAILURE() << "cannot watch a child raise signal " << number;
        return false;
    }
    if (WIFSTOPPED(status)) { // a stop signal
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == number;
}

// Every signal number a program can set an action for (the C library keeps a few for itself,
// which no program can catch), real-time ones included, that ends a process by default.
std::vector<int> deadly_signals() {
    std::vector<int> deadly;
    for (int number = 1; number < 256; ++number) {
        signal_action current{};
        if (sigaction(number, nullptr, &current) == 0 && ends_a_process_by_default(number)) {
            deadly.push_back(number);
        }
    }
    return deadly;
}

TEST(Signals, EveryDeadlySignalPutsTheModeBackThenEndsTheProgramByThatSignal) {
    const std::vector<int> deadly = deadly_signals();
    // Whatever else the system has, these end a process everywhere.
    for (const int number : {SIGHUP, SIGINT, SIGTERM, SIGALRM, SIGKILL, SIGSEGV}) {
        EXPECT_NE(std::find(deadly.begin(), deadly.end(), number), deadly.end()) << number;
    }
    for (const int number : deadly) {
        if (left_to_the_system(number)) {
            continue;
        }
        SCOPED_TRACE(number);
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd);
        floyd.type("\033[1;"); // half a key: the signal comes in the middle of reading it
        pause_ms(20);
        ASSERT_EQ(kill(floyd.pid(), number), 0);
        EXPECT_EQ(floyd.wait_for_exit(), -1);
        EXPECT_EQ(floyd.end_signal(), number);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    }
}

TEST(Signals, AClosedPipeOrAFileSizeLimitSignalDoesNotEndTheWait) {
    for (const int number : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(number);
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd);
        ASSERT_EQ(kill(floyd.pid(), number), 0);
        pause_ms(50);
        EXPECT_TRUE(floyd.running());
        floyd.type("p");
        EXPECT_EQ(floyd.wait_for_exit(), 'p');
        expect_terminal_put_back(floyd);
    }
}

#ifdef FLOYD_KEEP_HANDLERS_SHIM
// Where the system keeps a handler installed despite SA_RESETHAND (macOS and NetBSD do for
// SIGILL and SIGTRAP), raising the signal again from it must still end the program, at once.
TEST(Signals, ASignalWhoseHandlerIsNotResetStillEndsTheProgram) {
    for (const int number : {SIGILL, SIGTRAP, SIGTERM}) {
        SCOPED_TRACE(number);
        session_options options;
        // Under AddressSanitizer its runtime must otherwise come first among the libraries.
        options.environment = {std::string("LD_PRELOAD=") + FLOYD_KEEP_HANDLERS_SHIM,
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
        terminal_session floyd = start(options);
        answer_and_reach_key_wait(floyd);
        ASSERT_EQ(kill(floyd.pid(), number), 0);
        EXPECT_EQ(floyd.wait_for_exit(1000), -1);
        EXPECT_EQ(floyd.end_signal(), number);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    }
}
#endif

TEST(Signals, ASignalTheCallerIgnoredStaysIgnored) {
    session_options options;
    options.ignored_signals = {SIGHUP, SIGUSR1};
    terminal_session floyd = start(options);
    answer_and_reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGHUP), 0);
    ASSERT_EQ(kill(floyd.pid(), SIGUSR1), 0);
    pause_ms(100);
    EXPECT_TRUE(floyd.running());
    floyd.type("n");
    EXPECT_EQ(floyd.wait_for_exit(), 'n');
    expect_terminal_put_back(floyd);
}

// The children of process `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    DIR* const processes = opendir("/proc");
    if (processes == nullptr) {
        return children;
    }
    // One thread reads the folder; readdir_r, which cppcheck would have, is deprecated.
    // cppcheck-suppress readdirCalled
    while (const dirent* entry = readdir(processes)) {
        const std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
        const std::size_t after_name = stat.rfind(')');
        if (after_name == std::string::npos) {
            continue;
        }
        char state = 0;
        long found_parent = 0;
        if (std::sscanf(stat.c_str() + after_name + 1, " %c %ld", &state, &found_parent) == 2 &&
            found_parent == parent) {
            children.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
        }
    }
    closedir(processes);
    return children;
}

// As a container's first process (`docker run -it IMAGE floyd`; here `unshare --pid`), floyd is
// PID 1 of its namespace, and the kernel drops a signal it raises at itself with the default
// action: it ends itself with the status that signal would have given, the mode put back.
TEST(Signals, AsTheFirstProcessOfAContainerADeadlySignalStillEndsIt) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "under the emulator, qemu-user would be the namespace's first process";
    }
    if (std::system("unshare --fork --pid --mount-proc true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no PID namespaces here (unshare --pid needs root or a user namespace)";
    }
    for (const int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(number);
        terminal_session floyd(
            {"/usr/bin/unshare", "--fork", "--pid", "--mount-proc", program_under_test()},
            session_options{});
        answer_and_reach_key_wait(floyd);
        const std::vector<pid_t> children = children_of(floyd.pid());
        ASSERT_EQ(children.size(), 1U);
        ASSERT_EQ(kill(children[0], number), 0);
        EXPECT_EQ(floyd.wait_for_exit(), 128 + number);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    }
}

// With no room left in its signal queue (`ulimit -i 0`), a deadly real-time signal still ends
// floyd by that signal, the mode put back: the kernel refuses to queue a real-time signal that a
// process raises at itself then, but not one sent with kill.
TEST(Signals, ARealTimeSignalWithNoRoomInTheSignalQueueStillEndsTheProgramByIt) {
#if defined(SIGRTMIN)
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "qemu-user keeps real-time signals of its own";
    }
    if (access("/usr/bin/prlimit", X_OK) != 0) {
        GTEST_SKIP() << "no prlimit (util-linux) here";
    }
    const int number = SIGRTMIN + 2;
    terminal_session floyd({"/usr/bin/prlimit", "--sigpending=0", program_under_test()},
                           session_options{});
    answer_and_reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), number), 0);
    EXPECT_EQ(floyd.wait_for_exit(), -1) << "ended by itself, not by the signal";
    EXPECT_EQ(floyd.end_signal(), number);
    EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
#else
    GTEST_SKIP() << "no real-time signals here";
#endif
}

// Without a controlling terminal, standard input the master end of a pseudo-terminal, and a
// process group that could stop (its session has another): that terminal is another session's,
// and no stop would ever be followed by a foreground there. The wait ends with -1 at once rather
// than stop for good.
TEST(JobControl, AnotherSessionsTerminalEndsTheWaitWithMinusOneRatherThanStopForGood) {
    if (std::getenv("FLOYD_EMULATOR") != nullptr) {
        GTEST_SKIP() << "the emulator's process would be the one to watch";
    }
    const std::string program = program_under_test();
    const pid_t leader = fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        // A session leader without a terminal, which stays, so that floyd's group is not orphaned.
        setsid();
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            _exit(126);
        }
        const pid_t floyd = fork();
        if (floyd == 0) {
            setpgid(0, 0);
            dup2(master, 0);
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0) {
                _exit(126);
            }
            dup2(null, 1);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The reply, written at the other end, is what floyd reads from the master.
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0 || write(slave, "2\n", 2) != 2) {
            _exit(126);
        }
        int status = 0;
        for (int waited = 0; waited < 500; ++waited) {
            if (waitpid(floyd, &status, WNOHANG | WUNTRACED) == floyd) {
                if (WIFSTOPPED(status)) {
                    kill(floyd, SIGKILL);
                    _exit(125); // stopped: the fault
                }
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
            }
            pause_ms(10);
        }
        kill(floyd, SIGKILL);
        _exit(123); // still running after five seconds
    }
    int status = 0;
    ASSERT_EQ(waitpid(leader, &status, 0), leader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255) << "125: floyd stopped; 123: still waiting; 126: no pty";
}

// A signal that interrupts the wait does not start its time again: a lone Esc is still Esc after
// the short wait while a SIGCONT arrives every 20 ms (a supervisor, a debugger), not only once
// they stop. The storm lasts two seconds, forty times the wait.
TEST(Signals, AStormOfContinueSignalsDoesNotHoldOffALoneEsc) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd);
    floyd.type("\033");
    bool ended_during_the_storm = false;
    for (int sent = 0; sent < 100 && !ended_during_the_storm; ++sent) {
        kill(floyd.pid(), SIGCONT);
        pause_ms(20);
        ended_during_the_storm = !floyd.running();
    }
    EXPECT_TRUE(ended_during_the_storm);
    EXPECT_EQ(floyd.wait_for_exit(), 27);
    expect_terminal_put_back(floyd);
}

// SIGKILL leaves the terminal raw: nothing can put it back. The raw mode then is the one every
// raw-mode program sets, whose reads wait for a key (MIN 1, TIME 0): a shell without a line
// editor (dash) reading it next blocks until the user types, where an empty read (MIN 0) would
// be its end of input, and the shell, and the user's session, would end.
TEST(Signals, AKilledFloydLeavesATerminalWhoseReadsWaitForAKey) {
    terminal_session floyd = start();
    answer_and_reach_key_wait(floyd);
    ASSERT_EQ(kill(floyd.pid(), SIGKILL), 0);
    EXPECT_EQ(floyd.wait_for_exit(), -1);
    EXPECT_EQ(floyd.end_signal(), SIGKILL);
    const termios left = floyd.mode();
    EXPECT_EQ(left.c_lflag & ICANON, 0U) << "still raw";
    EXPECT_EQ(left.c_cc[VMIN], 1);
    EXPECT_EQ(left.c_cc[VTIME], 0);
}

// Ends the wait by SIGTERM or by the key k, and checks that it ended so.
void end_the_wait(terminal_session& floyd, bool by_signal) {
    if (by_signal) {
        ASSERT_EQ(kill(floyd.pid(), SIGTERM), 0);
        EXPECT_EQ(floyd.wait_for_exit(), -1);
    } else {
        floyd.type("k");
        EXPECT_EQ(floyd.wait_for_exit(), 'k');
    }
}

// A mode some other program set on the terminal during the wait is its own: floyd leaves it in
// place when it ends, by a key or by a signal. Here another raw-mode program's, which keeps
// signals (ISIG) and reads with a timeout (TIME 1).
TEST(Signals, AModeAnotherProgramSetDuringTheWaitIsLeftInPlace) {
    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "ended by SIGTERM" : "ended by a key");
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd);
        termios other = floyd.mode();
        other.c_lflag |= ISIG;
        other.c_cc[VTIME] = 1;
        floyd.set_mode(other);
        end_the_wait(floyd, by_signal);
        EXPECT_TRUE(same_mode(floyd.mode(), other));
    }
}

// floyd's raw mode is told by what floyd sets: a bit it leaves alone changed during the wait (as
// a driver may drop or add one) leaves the mode floyd's, and the mode found is put back.
TEST(Signals, FloydsRawModeWithABitItLeavesAloneChangedIsStillPutBack) {
    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "ended by SIGTERM" : "ended by a key");
        terminal_session floyd = start();
        answer_and_reach_key_wait(floyd);
        termios changed = floyd.mode();
        changed.c_lflag ^= ECHOCTL;
        changed.c_oflag ^= ONLCR;
        floyd.set_mode(changed);
        end_the_wait(floyd, by_signal);
        EXPECT_TRUE(same_mode(floyd.mode(), floyd.initial_mode()));
    }
}

} // namespace
