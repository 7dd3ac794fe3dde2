#pragma once

#include <cstdint>

namespace floyd {

// Waits for one key press at the console keyboard (never standard input) and returns its code:
// the character's byte as a signed 8-bit value widened, 0 for a special key (function, cursor and
// editing keys), or -1 when there is no console or it cannot be put into raw mode or read.
// Keys that yield nothing by themselves (Shift, Ctrl, Alt, the lock keys) do not end the wait.
std::int32_t wait_for_key();

} // namespace floyd
