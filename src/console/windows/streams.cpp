// The standard streams on Windows, through the C runtime's low-level I/O, which both MinGW-w64 and
// the Microsoft C runtime provide in <io.h>. Text mode turns every line feed written into carriage
// return plus line feed, on the console and in a redirected file alike. Standard input is read in
// binary mode: text mode, on a carriage return that is the last byte it has, waits for one more
// byte to see whether a line feed follows, so a reply ending in a bare CR would not end.
#include "console/stream_calls.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <windows.h>

namespace floyd {
namespace {

int descriptor(standard_stream stream) {
    return static_cast<int>(stream);
}

// The system's code for the last failure, taken right after it: the runtime's errno mapping
// loses it (a closed pipe becomes "Invalid argument").
DWORD last_system_error = 0;
char reason_text[512];

void note_failure() {
    last_system_error = GetLastError();
}

} // namespace

void set_stream_modes() {
    // Windows has no signal for a closed pipe: a failed write is already an error return.
    _setmode(descriptor(standard_stream::input), _O_BINARY);
    for (const standard_stream stream : {standard_stream::output, standard_stream::error}) {
        _setmode(descriptor(stream), _O_TEXT);
    }
}

int input_end_mark() {
    return 0x1A; // text mode's end of input, kept in binary mode
}

long read_input_bytes(char* bytes, std::size_t capacity) {
    // One call never asks for more than the runtime's unsigned count can hold.
    constexpr std::size_t largest_read = std::size_t{1} << 30;
    const unsigned count = static_cast<unsigned>(capacity < largest_read ? capacity : largest_read);
    SetLastError(ERROR_SUCCESS);
    const int got = _read(descriptor(standard_stream::input), bytes, count);
    if (got < 0) {
        note_failure();
        return -1;
    }
    return got;
}

bool write_stream_bytes(standard_stream stream, const char* bytes, std::size_t size) {
    constexpr std::size_t largest_write = std::size_t{1} << 30;
    while (size != 0) {
        const std::size_t chunk = size < largest_write ? size : largest_write;
        SetLastError(ERROR_SUCCESS);
        const int written = _write(descriptor(stream), bytes, static_cast<unsigned>(chunk));
        if (written <= 0) {
            note_failure();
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

bool stream_is_terminal(standard_stream stream) {
    return _isatty(descriptor(stream)) != 0;
}

// A console that reads lines gives Enter as CR LF; a read that ended at the CR, its buffer full,
// leaves the LF in the console's line for the next read, which gets it at once.
void take_queued_line_feed() {
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0 ||
        (mode & ENABLE_LINE_INPUT) == 0) {
        return;
    }
    char line_feed = 0;
    _read(descriptor(standard_stream::input), &line_feed, 1);
}

bool seek_input_back(std::size_t count) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr || GetFileType(input) != FILE_TYPE_DISK) {
        return false;
    }
    return _lseeki64(descriptor(standard_stream::input), -static_cast<long long>(count),
                     SEEK_CUR) >= 0;
}

const char* last_failure_reason() {
    if (last_system_error == ERROR_SUCCESS) {
        // A failure of the runtime's own, with no system call behind it.
        return std::strerror(errno);
    }
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, last_system_error, 0, reason_text,
                                        static_cast<DWORD>(sizeof reason_text), nullptr);
    if (length == 0) {
        std::snprintf(reason_text, sizeof reason_text, "system error %lu", last_system_error);
        return reason_text;
    }
    // The message ends in a line end of its own; the report adds one.
    std::size_t end = length;
    while (end > 0 && (reason_text[end - 1] == '\r' || reason_text[end - 1] == '\n' ||
                       reason_text[end - 1] == ' ')) {
        --end;
    }
    reason_text[end] = '\0';
    return reason_text;
}

} // namespace floyd
