#pragma once

// A terminal for the key reader that plays back a script of bytes and pauses, so the loop the
// key wait runs can be driven here exactly as a terminal would drive it.
#include "console/terminal_keys/key_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace floyd_test {

// The waits the tests give the reader, and pauses that fall between them and beyond them.
constexpr floyd::key_waits test_waits{50, 500};
struct pause {
    int ms;
};
constexpr pause short_pause{150}; // longer than the wait after ESC, shorter than a slow link's
constexpr pause long_pause{800};  // longer than any wait

// One piece of a script: bytes, or a pause before the bytes that follow. Implicit, so that a
// script reads as what is typed: {"\033[1", short_pause, "5A"}.
struct piece {
    std::string bytes;
    int pause_ms = 0;
    // cppcheck-suppress noExplicitConstructor
    piece(const char* text) : bytes(text) {}
    // cppcheck-suppress noExplicitConstructor
    piece(std::string text) : bytes(std::move(text)) {}
    // cppcheck-suppress noExplicitConstructor
    piece(pause gap) : pause_ms(gap.ms) {}
};

struct scripted_terminal {
    std::string bytes;
    std::vector<int> pause_before; // ms of quiet before each byte; one more for after the last
    std::size_t at = 0;
    // Set when the reader asked to wait forever with nothing left to give: the wait goes on.
    bool waits_on = false;

    explicit scripted_terminal(const std::vector<piece>& script) {
        pause_before.push_back(0);
        for (const piece& part : script) {
            pause_before.back() += part.pause_ms;
            for (const char byte : part.bytes) {
                bytes += byte;
                pause_before.push_back(0);
            }
        }
    }

    floyd::byte_wait next(int timeout_ms, unsigned char& byte) {
        if (waits_on) {
            return floyd::byte_wait::failed;
        }
        int& quiet = pause_before[at];
        const bool last = at == bytes.size();
        if (timeout_ms >= 0 && (last || quiet >= timeout_ms)) {
            quiet = quiet > timeout_ms ? quiet - timeout_ms : 0;
            return floyd::byte_wait::quiet;
        }
        if (last) {
            waits_on = true;
            return floyd::byte_wait::failed;
        }
        quiet = 0;
        byte = static_cast<unsigned char>(bytes[at++]);
        return floyd::byte_wait::byte;
    }

    static floyd::byte_wait next_byte(void* context, int timeout_ms, unsigned char& byte) {
        return static_cast<scripted_terminal*>(context)->next(timeout_ms, byte);
    }

    std::string left() const { return bytes.substr(at); }
};

struct key_read {
    std::int32_t result;
    std::string left; // what is still queued for whoever reads the terminal next
    bool waits_on;    // the script ran out and the reader went on waiting
};

inline key_read read_key(const std::vector<piece>& script) {
    scripted_terminal terminal(script);
    const std::int32_t result =
        floyd::read_one_key({scripted_terminal::next_byte, &terminal}, test_waits);
    return {result, terminal.left(), terminal.waits_on};
}

} // namespace floyd_test
