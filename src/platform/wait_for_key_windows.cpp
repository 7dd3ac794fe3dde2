// The key wait on the Windows console: the console input device is put into raw mode for the
// wait and its input events are read one at a time until a key press ends it.
#include "console.hpp"
#include "console_event.hpp"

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

// Puts the console input into raw mode for its lifetime and back into the mode it found.
struct raw_console {
    HANDLE input;
    DWORD saved = 0;
    bool active = false;

    explicit raw_console(HANDLE console_input) : input(console_input) {
        if (GetConsoleMode(input, &saved) == 0) {
            return;
        }
        active = SetConsoleMode(input, saved & ~cooked_input) != 0;
    }
    raw_console(const raw_console&) = delete;
    raw_console& operator=(const raw_console&) = delete;
    ~raw_console() {
        if (active) {
            SetConsoleMode(input, saved);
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

std::int32_t read_one_key(HANDLE input) {
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (ReadConsoleInputA(input, &record, 1, &read) == 0 || read != 1) {
            return -1;
        }
        console_key_fields key{};
        if (record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
            key = {event.bKeyDown != 0,    event.wRepeatCount,    event.wVirtualKeyCode,
                   event.wVirtualScanCode, event.uChar.AsciiChar, event.dwControlKeyState};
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
