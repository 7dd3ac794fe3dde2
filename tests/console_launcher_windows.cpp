// A test launcher that shares floyd's console under Wine (or Windows): it sets the console's
// input code page, starts floyd with its standard input taken from a file on the Windows side,
// waits until the key wait holds the console, injects input records shaped as Windows produces
// them, sends a console control event, and reports the console's input mode before, during and
// after the wait, and floyd's exit code.
//
// Usage: floyd_console_launcher FLOYD_EXE STEP...
//   cp=N            set the console's input code page (before floyd starts)
//   mode=0xN        set the console's input mode, as another program on the console does
//   stdin=PATH      floyd's standard input (before floyd starts)
//   stdout=closed-pipe  floyd's standard output is a pipe whose reader has gone
//   start           start floyd
//   raw             wait until the key wait has switched the console's input mode
//   down:VK:UNIT[:STATE]  inject a key press of virtual key VK carrying the UTF-16 unit, with the
//                   control-key state STATE (Ctrl, Alt held); all in hex
//   up:VK:UNIT[:STATE]    inject a key release; UNIT 0 for no character
//   focus, mouse    inject a focus or a mouse event
//   ctrl-c          send CTRL_C_EVENT to every process on the console
//   exit            wait for floyd to end
//   kill            end floyd with TerminateProcess, as `taskkill /f` does, then as exit
//   left            report how many input records are still queued
//   repeat:N:VK:UNIT  inject N presses of virtual key VK carrying the UTF-16 unit (all in hex)
//   readline        read one line from the console, as the next program on it would, and
//                   report its length and its first bytes
// Prints lines: mode-before=0x..., mode-during=0x..., exit=0x..., mode-after=0x..., left=N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD patience_ms = 20000;

[[noreturn]] void give_up(const char* what) {
    std::printf("error=%s (%lu)\n", what, GetLastError());
    std::fflush(stdout);
    std::exit(2);
}

HANDLE open_console_input() {
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// A launcher started with no console of its own (a hosted runner's job step, a service) makes
// one, which floyd then shares as it would a user's.
HANDLE console_input() {
    HANDLE input = open_console_input();
    if (input == INVALID_HANDLE_VALUE && AllocConsole() != 0) {
        input = open_console_input();
    }
    if (input == INVALID_HANDLE_VALUE) {
        give_up("CONIN$");
    }
    return input;
}

DWORD input_mode(HANDLE input) {
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) == 0) {
        give_up("GetConsoleMode");
    }
    return mode;
}

void inject(HANDLE input, const INPUT_RECORD& record) {
    DWORD written = 0;
    if (WriteConsoleInputW(input, &record, 1, &written) == 0 || written != 1) {
        give_up("WriteConsoleInputW");
    }
}

// A key record as Windows makes one: the scan code from the virtual key, one repeat. `key` holds
// whether it goes down, the virtual key, the character and the control-key state.
INPUT_RECORD key_record(const KEY_EVENT_RECORD& key) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent = key;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualScanCode =
        static_cast<WORD>(MapVirtualKeyW(key.wVirtualKeyCode, MAPVK_VK_TO_VSC));
    return record;
}

struct launch {
    HANDLE input = INVALID_HANDLE_VALUE;
    std::wstring floyd;
    std::wstring stdin_path;
    bool stdout_closed_pipe = false;
    DWORD mode_at_start = 0;
    PROCESS_INFORMATION process{};
    bool started = false;
};

void start_floyd(launch& run) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!run.stdin_path.empty()) {
        startup.hStdInput = CreateFileW(run.stdin_path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        &inheritable, OPEN_EXISTING, 0, nullptr);
        if (startup.hStdInput == INVALID_HANDLE_VALUE) {
            give_up("stdin file");
        }
    }
    if (run.stdout_closed_pipe) {
        HANDLE reader = INVALID_HANDLE_VALUE;
        if (CreatePipe(&reader, &startup.hStdOutput, &inheritable, 0) == 0) {
            give_up("CreatePipe");
        }
        CloseHandle(reader);
    }
    run.mode_at_start = input_mode(run.input);
    std::wstring command = L"\"" + run.floyd + L"\"";
    if (CreateProcessW(run.floyd.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &run.process) == 0) {
        give_up("CreateProcessW");
    }
    run.started = true;
}

void wait_for_raw_input(HANDLE input, DWORD mode_at_start) {
    const ULONGLONG deadline = GetTickCount64() + patience_ms;
    while (input_mode(input) == mode_at_start) {
        if (GetTickCount64() > deadline) {
            give_up("the key wait never began");
        }
        Sleep(10);
    }
    std::printf("mode-during=0x%lx\n", input_mode(input));
}

void wait_for_exit(launch& run) {
    if (!run.started || WaitForSingleObject(run.process.hProcess, patience_ms) != WAIT_OBJECT_0) {
        TerminateProcess(run.process.hProcess, 1);
        give_up("floyd did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(run.process.hProcess, &code);
    std::printf("exit=0x%lx\nmode-after=0x%lx\n", code, input_mode(run.input));
}

bool parse_key(const wchar_t* step, INPUT_RECORD& record) {
    const bool down = std::wcsncmp(step, L"down:", 5) == 0;
    if (!down && std::wcsncmp(step, L"up:", 3) != 0) {
        return false;
    }
    wchar_t* rest = nullptr;
    KEY_EVENT_RECORD key{};
    key.bKeyDown = down ? TRUE : FALSE;
    key.wVirtualKeyCode = static_cast<WORD>(std::wcstoul(step + (down ? 5 : 3), &rest, 16));
    if (rest == nullptr || *rest != L':') {
        give_up("key step");
    }
    key.uChar.UnicodeChar = static_cast<WCHAR>(std::wcstoul(rest + 1, &rest, 16));
    key.dwControlKeyState = *rest == L':' ? std::wcstoul(rest + 1, nullptr, 16) : 0;
    record = key_record(key);
    return true;
}

void run_step(launch& run, const wchar_t* step) {
    INPUT_RECORD record{};
    if (std::wcsncmp(step, L"cp=", 3) == 0) {
        if (SetConsoleCP(static_cast<UINT>(std::wcstoul(step + 3, nullptr, 10))) == 0) {
            give_up("SetConsoleCP");
        }
    } else if (std::wcsncmp(step, L"mode=", 5) == 0) {
        if (SetConsoleMode(run.input, std::wcstoul(step + 5, nullptr, 16)) == 0) {
            give_up("SetConsoleMode");
        }
    } else if (std::wcsncmp(step, L"stdin=", 6) == 0) {
        run.stdin_path = step + 6;
    } else if (std::wcscmp(step, L"stdout=closed-pipe") == 0) {
        run.stdout_closed_pipe = true;
    } else if (std::wcscmp(step, L"start") == 0) {
        start_floyd(run);
    } else if (std::wcscmp(step, L"raw") == 0) {
        wait_for_raw_input(run.input, run.mode_at_start);
    } else if (parse_key(step, record)) {
        inject(run.input, record);
    } else if (std::wcscmp(step, L"focus") == 0) {
        record.EventType = FOCUS_EVENT;
        record.Event.FocusEvent.bSetFocus = TRUE;
        inject(run.input, record);
    } else if (std::wcscmp(step, L"mouse") == 0) {
        record.EventType = MOUSE_EVENT;
        record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
        inject(run.input, record);
    } else if (std::wcscmp(step, L"ctrl-c") == 0) {
        if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0) {
            give_up("GenerateConsoleCtrlEvent");
        }
    } else if (std::wcscmp(step, L"exit") == 0) {
        wait_for_exit(run);
    } else if (std::wcsncmp(step, L"repeat:", 7) == 0) {
        wchar_t* rest = nullptr;
        const unsigned long count = std::wcstoul(step + 7, &rest, 16);
        KEY_EVENT_RECORD key{};
        key.bKeyDown = TRUE;
        key.wVirtualKeyCode = static_cast<WORD>(std::wcstoul(rest + 1, &rest, 16));
        key.uChar.UnicodeChar = static_cast<WCHAR>(std::wcstoul(rest + 1, nullptr, 16));
        for (unsigned long i = 0; i < count; ++i) {
            inject(run.input, key_record(key));
        }
    } else if (std::wcscmp(step, L"readline") == 0) {
        char line[65536];
        DWORD got = 0;
        if (ReadConsoleA(run.input, line, static_cast<DWORD>(sizeof line), &got, nullptr) == 0) {
            give_up("ReadConsoleA");
        }
        std::printf("line-length=%lu\nline-start=%.8s\n", got, got >= 8 ? line : "(short)");
    } else if (std::wcscmp(step, L"left") == 0) {
        DWORD left = 0;
        if (GetNumberOfConsoleInputEvents(run.input, &left) == 0) {
            give_up("GetNumberOfConsoleInputEvents");
        }
        std::printf("left=%lu\n", left);
    } else if (std::wcscmp(step, L"kill") == 0) {
        TerminateProcess(run.process.hProcess, 1);
        wait_for_exit(run);
    } else {
        give_up("unknown step");
    }
    std::fflush(stdout);
}

BOOL WINAPI ignore_control_event(DWORD /*event*/) {
    return TRUE;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || count < 2) {
        give_up("usage: floyd_console_launcher FLOYD_EXE STEP...");
    }
    // The control event goes to every process on the console; this one lets it pass, with a
    // handler of its own (ignoring Ctrl+C outright would be inherited by floyd).
    SetConsoleCtrlHandler(ignore_control_event, TRUE);
    launch run;
    run.input = console_input();
    run.floyd = words[1];
    std::printf("mode-before=0x%lx\n", input_mode(run.input));
    for (int at = 2; at < count; ++at) {
        run_step(run, words[at]);
    }
    return 0;
}
