#pragma once

namespace floyd {

// How long to wait for the rest of a key: `short_ms` where what came so far is already a key
// unless more follows at once (a lone ESC; ESC and a key that can open a terminal string; an
// 8-bit string control; CSI M, the SCO layout's F1 or the start of an X10 mouse report),
// `long_ms` anywhere else inside a unit.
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
