// Preloaded into floyd by a test: every signal handler it installs keeps SA_RESETHAND cleared, as
// macOS and NetBSD behave for SIGILL and SIGTRAP whatever the flag says. A handler that relies on
// the reset to end the process by raising its signal again then calls itself forever.
#include <csignal>
#include <dlfcn.h>

// Named as glibc declares it, with parameter names of our own.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int sigaction(int number, const struct sigaction* action, struct sigaction* previous) {
    using real_sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
    static const auto real = reinterpret_cast<real_sigaction>(dlsym(RTLD_NEXT, "sigaction"));
    if (action == nullptr || action->sa_handler == SIG_DFL || action->sa_handler == SIG_IGN) {
        return real(number, action, previous);
    }
    struct sigaction kept = *action;
    kept.sa_flags &= ~SA_RESETHAND;
    return real(number, &kept, previous);
}
