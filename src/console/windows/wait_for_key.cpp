// The key wait on the Windows console: the console input device is put into raw mode for the
// wait and its input records are read one at a time until a key press ends it.
//
// The input mode belongs to the whole console, not to this process: a mode left raw is what the
// shell finds next. So it is put back on every way out that can be caught: the normal return,
// and the console's control events (Ctrl+Break, which is a signal in any mode, closing the
// window, logoff, shutdown). TerminateProcess cannot be caught.
#include "console/wait_for_key.hpp"

#include "console/windows/console_event.hpp"
#include "console/windows/console_mode.hpp"
#include "console/windows/console_reader.hpp"

#include <windows.h>

namespace floyd {
namespace {

bool get_mode(void* context, std::uint32_t& mode) {
    DWORD found = 0;
    if (GetConsoleMode(*static_cast<HANDLE*>(context), &found) == 0) {
        return false;
    }
    mode = found;
    return true;
}

bool set_mode(void* context, std::uint32_t mode) {
    return SetConsoleMode(*static_cast<HANDLE*>(context), mode) != 0;
}

// Shared with the control handler, which the system runs on a thread of its own: whichever side
// comes first puts the mode back, once, and the handle is not closed under the other.
struct console_state {
    HANDLE input = INVALID_HANDLE_VALUE;
    console_modes modes;
    bool holding_raw = false;
};
console_state console;
SRWLOCK console_lock = SRWLOCK_INIT;

void put_back_found_console_mode() {
    AcquireSRWLockExclusive(&console_lock);
    if (console.holding_raw) {
        put_back_console_mode({get_mode, set_mode, static_cast<void*>(&console.input)},
                              console.modes);
        console.holding_raw = false;
    }
    ReleaseSRWLockExclusive(&console_lock);
}

static_assert(control_event::ctrl_c == CTRL_C_EVENT &&
              control_event::ctrl_break == CTRL_BREAK_EVENT &&
              control_event::close == CTRL_CLOSE_EVENT &&
              control_event::logoff == CTRL_LOGOFF_EVENT &&
              control_event::shutdown == CTRL_SHUTDOWN_EVENT);
static_assert(held_keys::right_alt == RIGHT_ALT_PRESSED &&
              held_keys::left_alt == LEFT_ALT_PRESSED &&
              held_keys::right_ctrl == RIGHT_CTRL_PRESSED &&
              held_keys::left_ctrl == LEFT_CTRL_PRESSED && held_keys::shift == SHIFT_PRESSED);

BOOL WINAPI put_back_on_control_event(DWORD event) {
    if (control_event_puts_mode_back(event)) {
        put_back_found_console_mode();
    }
    return FALSE; // the default handling goes on: the event still ends floyd
}

// Holds the console input in raw mode for its lifetime, with the control handler in place.
struct raw_console {
    bool active = false;
    std::uint32_t found_mode = 0;

    explicit raw_console(HANDLE input) {
        AcquireSRWLockExclusive(&console_lock);
        console = console_state{};
        console.input = input;
        const bool found = get_mode(static_cast<void*>(&console.input), console.modes.found);
        found_mode = console.modes.found;
        ReleaseSRWLockExclusive(&console_lock);
        // In place before the switch, so that no moment of raw mode is left uncovered.
        if (!found || SetConsoleCtrlHandler(put_back_on_control_event, TRUE) == 0) {
            return;
        }
        AcquireSRWLockExclusive(&console_lock);
        const raw_switch raw = switch_console_to_raw(
            {get_mode, set_mode, static_cast<void*>(&console.input)}, console.modes.found);
        console.modes.raw = raw.raw_mode;
        console.holding_raw = raw.switched;
        active = raw.switched;
        ReleaseSRWLockExclusive(&console_lock);
        if (!active) {
            SetConsoleCtrlHandler(put_back_on_control_event, FALSE);
        }
    }
    raw_console(const raw_console&) = delete;
    raw_console& operator=(const raw_console&) = delete;
    ~raw_console() {
        if (active) {
            put_back_found_console_mode();
            SetConsoleCtrlHandler(put_back_on_control_event, FALSE);
        }
    }
};

// The console's calls as they report: the record loop judges what they gave.
console_read next_record(void* context, int timeout_ms, console_record& out) {
    const HANDLE input = *static_cast<HANDLE*>(context);
    if (timeout_ms >= 0) {
        const DWORD waited = WaitForSingleObject(input, static_cast<DWORD>(timeout_ms));
        if (waited == WAIT_TIMEOUT) {
            return {record_wait::quiet, false, 0};
        }
        if (waited != WAIT_OBJECT_0) {
            return {record_wait::failed, false, 0};
        }
    }
    INPUT_RECORD record{};
    DWORD read = 0;
    const bool succeeded = ReadConsoleInputW(input, &record, 1, &read) != 0;
    out = console_record{};
    if (succeeded && read == 1 && record.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        out = {true, key.bKeyDown != 0, key.wVirtualKeyCode,
               static_cast<std::uint16_t>(key.uChar.UnicodeChar),
               static_cast<std::uint32_t>(key.dwControlKeyState)};
    }
    return {record_wait::ready, succeeded, static_cast<std::uint32_t>(read)};
}

// The first byte of the character in the console's input code page, whatever that page is
// (single-byte, double-byte or UTF-8). Flags 0 give the console's own best-fit conversion, the one
// its one-byte read makes.
char first_code_page_byte(void* /*context*/, const std::uint16_t* units, int count) {
    const WCHAR wide[2] = {static_cast<WCHAR>(units[0]),
                           static_cast<WCHAR>(count > 1 ? units[1] : 0)};
    char bytes[8]; // the longest character of any code page is four bytes
    const int written = WideCharToMultiByte(GetConsoleCP(), 0, wide, count, bytes,
                                            static_cast<int>(sizeof bytes), nullptr, nullptr);
    return written > 0 ? bytes[0] : '\0';
}

} // namespace

std::int32_t wait_for_key() {
    HANDLE input =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return -1;
    }
    std::int32_t result = -1;
    {
        const raw_console raw(input);
        if (raw.active) {
            const bool sequences_queued = (raw.found_mode & console_input::virtual_terminal) != 0;
            result = read_one_console_key(
                {next_record, first_code_page_byte, static_cast<void*>(&input)},
                escape_sequence_waits, sequences_queued);
        }
    }
    CloseHandle(input);
    return result;
}

} // namespace floyd
