// The standard streams on Windows, through the C runtime's low-level I/O, which both MinGW-w64 and
// the Microsoft C runtime provide in <io.h>. Text mode turns every line feed written into carriage
// return plus line feed, on the console and in a redirected file alike.
#include "stream_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>

namespace floyd {
namespace {

int descriptor(standard_stream stream) {
    return static_cast<int>(stream);
}

} // namespace

void prepare_standard_streams() {
    // Windows has no signal for a closed pipe: a failed write is already an error return.
    for (const standard_stream stream :
         {standard_stream::input, standard_stream::output, standard_stream::error}) {
        _setmode(descriptor(stream), _O_TEXT);
    }
}

long read_standard_input(char* bytes, std::size_t capacity) {
    // One call never asks for more than the runtime's unsigned count can hold.
    constexpr std::size_t largest_read = std::size_t{1} << 30;
    const unsigned count = static_cast<unsigned>(capacity < largest_read ? capacity : largest_read);
    return _read(descriptor(standard_stream::input), bytes, count);
}

bool write_all(standard_stream stream, const char* bytes, std::size_t size) {
    constexpr std::size_t largest_write = std::size_t{1} << 30;
    while (size != 0) {
        const std::size_t chunk = size < largest_write ? size : largest_write;
        const int written = _write(descriptor(stream), bytes, static_cast<unsigned>(chunk));
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool is_terminal(standard_stream stream) {
    return _isatty(descriptor(stream)) != 0;
}

} // namespace floyd
