#pragma once

#include <csignal>
#include <cstdint>

namespace floyd {

enum class descriptor_wait : std::uint8_t { ready, quiet, failed };
enum class readiness : std::uint8_t { readable, writable };

// Sleeps until `fd` is readable or writable, at most `timeout_ms` (forever when negative). With a
// `wait_mask`, only the signals it lets in can arrive while it sleeps; a signal that interrupts it
// does not end the wait, unless its handler set `*give_up` (then the wait fails).
descriptor_wait wait_for_descriptor(int fd, readiness wanted, int timeout_ms,
                                    const sigset_t* wait_mask = nullptr,
                                    const volatile std::sig_atomic_t* give_up = nullptr);

// Whether the call that just failed failed only because it would have had to wait (a stream left
// non-blocking).
bool last_call_would_block();

} // namespace floyd
