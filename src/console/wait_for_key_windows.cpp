// The key wait on the Windows console: the console input device is put into raw mode for the
// wait and its input events are read one at a time until a key press ends it.
//
// The input mode belongs to the whole console, not to this process: a mode left raw is what the
// shell finds next. So it is put back on every way out that can be caught: the normal return,
// and the console's control events (Ctrl+Break, which is a signal in any mode, closing the
// window, logoff, shutdown). TerminateProcess cannot be caught.
#include "wait_for_key.hpp"

#include "keys/console_event.hpp"

#include <windows.h>

namespace floyd {
namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

// Keys must arrive as key events, not as the console's own line editing, echo, Ctrl+C handling
// or terminal sequences.
constexpr DWORD cooked_input =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

// Shared with the control handler, which the system runs on a thread of its own: whichever side
// comes first puts the mode back, once, and the handle is not closed under the other.
struct console_state {
    HANDLE input = INVALID_HANDLE_VALUE;
    DWORD found_mode = 0;
    bool holding_raw = false;
};
console_state console;
SRWLOCK console_lock = SRWLOCK_INIT;

void put_back_found_mode() {
    AcquireSRWLockExclusive(&console_lock);
    if (console.holding_raw) {
        SetConsoleMode(console.input, console.found_mode);
        console.holding_raw = false;
    }
    ReleaseSRWLockExclusive(&console_lock);
}

BOOL WINAPI put_back_on_control_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        put_back_found_mode();
        break;
    default:
        break;
    }
    return FALSE; // the default handling goes on: the event still ends floyd
}

// Holds the console input in raw mode for its lifetime, with the control handler in place.
struct raw_console {
    bool active = false;

    explicit raw_console(HANDLE input) {
        DWORD found = 0;
        if (GetConsoleMode(input, &found) == 0) {
            return;
        }
        AcquireSRWLockExclusive(&console_lock);
        console.input = input;
        console.found_mode = found;
        console.holding_raw = false;
        ReleaseSRWLockExclusive(&console_lock);
        // In place before the switch, so that no moment of raw mode is left uncovered.
        if (SetConsoleCtrlHandler(put_back_on_control_event, TRUE) == 0) {
            return;
        }
        AcquireSRWLockExclusive(&console_lock);
        console.holding_raw = SetConsoleMode(input, found & ~cooked_input) != 0;
        active = console.holding_raw;
        ReleaseSRWLockExclusive(&console_lock);
        if (!active) {
            SetConsoleCtrlHandler(put_back_on_control_event, FALSE);
        }
    }
    raw_console(const raw_console&) = delete;
    raw_console& operator=(const raw_console&) = delete;
    ~raw_console() {
        if (active) {
            put_back_found_mode();
            SetConsoleCtrlHandler(put_back_on_control_event, FALSE);
        }
    }
};

console_event_kind kind_of(WORD event_type) {
    switch (event_type) {
    case KEY_EVENT:
        return console_event_kind::key;
    case MOUSE_EVENT:
        return console_event_kind::mouse;
    case WINDOW_BUFFER_SIZE_EVENT:
        return console_event_kind::window_size;
    case MENU_EVENT:
        return console_event_kind::menu;
    case FOCUS_EVENT:
        return console_event_kind::focus;
    default:
        return console_event_kind::other;
    }
}

// A read can report success with no record in it; that is no key and no failure, so read again.
bool read_record(HANDLE input, INPUT_RECORD& record) {
    for (;;) {
        DWORD read = 0;
        if (ReadConsoleInputW(input, &record, 1, &read) == 0) {
            return false;
        }
        if (read == 1) {
            return true;
        }
    }
}

bool is_high_surrogate(WCHAR unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(WCHAR unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A character outside the Basic Multilingual Plane arrives as two records, its high surrogate
// first; key releases may come between them. Any other key press ends the character as it is (the
// conversion then gives the code page's default character) and is itself passed over.
bool read_low_surrogate(HANDLE input, WCHAR& low) {
    for (;;) {
        INPUT_RECORD record{};
        if (!read_record(input, record)) {
            return false;
        }
        if (record.EventType != KEY_EVENT) {
            continue;
        }
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        if (is_low_surrogate(event.uChar.UnicodeChar)) {
            low = event.uChar.UnicodeChar;
            return true;
        }
        if (event.bKeyDown != 0) {
            return true;
        }
    }
}

// The first byte of the character in the console's input code page, whatever that page is
// (single-byte, double-byte or UTF-8); 0 for a record without a character.
char first_code_page_byte(const WCHAR* units, int count) {
    if (units[0] == 0) {
        return 0;
    }
    char bytes[8]; // the longest character of any code page is four bytes
    const int written = WideCharToMultiByte(GetConsoleCP(), 0, units, count, bytes,
                                            static_cast<int>(sizeof bytes), nullptr, nullptr);
    return written > 0 ? bytes[0] : '\0';
}

std::int32_t read_one_key(HANDLE input) {
    for (;;) {
        INPUT_RECORD record{};
        if (!read_record(input, record)) {
            return -1;
        }
        console_key_fields key{};
        if (record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
            WCHAR units[2] = {event.uChar.UnicodeChar, 0};
            int count = 1;
            if (is_high_surrogate(units[0]) && read_low_surrogate(input, units[1]) &&
                units[1] != 0) {
                count = 2;
            }
            key = {event.bKeyDown != 0, event.wVirtualKeyCode, first_code_page_byte(units, count)};
        }
        const console_verdict verdict = judge_console_event(kind_of(record.EventType), key);
        if (verdict.ends_wait) {
            return verdict.result;
        }
    }
}

} // namespace

std::int32_t wait_for_key() {
    const HANDLE input =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return -1;
    }
    std::int32_t result = -1;
    {
        const raw_console raw(input);
        if (raw.active) {
            result = read_one_key(input);
        }
    }
    CloseHandle(input);
    return result;
}

} // namespace floyd
