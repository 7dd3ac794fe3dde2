// Preloaded into floyd by a test: the size of every write to standard output, one line each, goes
// to the file FLOYD_WRITE_LOG names, so the test can see how the output was handed over.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

// Named as glibc declares it, with parameter names of our own.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
    using real_write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<real_write>(dlsym(RTLD_NEXT, "write"));
    if (fd == STDOUT_FILENO) {
        static const int log = [] {
            const char* path = std::getenv("FLOYD_WRITE_LOG");
            return path == nullptr ? -1 : open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        }();
        if (log >= 0) {
            char line[32];
            const int length = std::snprintf(line, sizeof line, "%zu\n", size);
            real(log, line, static_cast<size_t>(length));
        }
    }
    return real(fd, bytes, size);
}
