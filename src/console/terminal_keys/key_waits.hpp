#pragma once

namespace floyd {

// How long to wait for the rest of a key: `short_ms` after a lone ESC (or ESC and a key that can
// open a terminal string), `long_ms` anywhere else inside a unit.
struct key_waits {
    int short_ms;
    int long_ms;
};

// A lone Esc and the first byte of an escape sequence look the same. A terminal writes what one
// key sends in one go, and the Windows console queues a sequence typed under VT input all at
// once, so a short pause tells them apart. Anywhere else in a unit the wait is long, so that a
// slow link cannot leave a tail for the shell to print.
constexpr key_waits escape_sequence_waits{50, 500};

} // namespace floyd
