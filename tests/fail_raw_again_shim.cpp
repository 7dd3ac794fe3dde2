// Preloaded into floyd by a test: the second switch into a raw mode fails, as it may on a
// terminal whose driver refuses the mode later on. The first is the wait's own; the second comes
// on continuing after a stop, when floyd takes the terminal again.
#include <cerrno>
#include <dlfcn.h>
#include <termios.h>

// Named as glibc declares it, with parameter names of our own.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int fd, int when, const termios* mode) {
    using real_tcsetattr = int (*)(int, int, const termios*);
    static const auto real = reinterpret_cast<real_tcsetattr>(dlsym(RTLD_NEXT, "tcsetattr"));
    static int raw_switches = 0;
    if ((mode->c_lflag & ICANON) == 0 && ++raw_switches == 2) {
        errno = EIO;
        return -1;
    }
    return real(fd, when, mode);
}
