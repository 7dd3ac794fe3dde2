// Runs a command and reports its peak resident memory. The figure a child reports includes what
// the process it was started from had at the time, so the benchmark measures from this small
// launcher rather than from the script. Usage: floyd_peak_memory COMMAND [ARG...]
// The peak, in KiB, is the last line on standard error.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: floyd_peak_memory COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return 1;
    }
#ifdef __APPLE__
    // macOS reports the peak in bytes, the others in KiB.
    const long peak_kib = usage.ru_maxrss / 1024;
#else
    const long peak_kib = usage.ru_maxrss;
#endif
    std::fprintf(stderr, "%ld\n", peak_kib);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
