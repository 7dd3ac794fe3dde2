#pragma once

#include "console/terminal_keys/csi_sequence.hpp"

#include <cstdint>

namespace floyd {

// The two keyboard protocols that report keys the legacy encoding cannot tell apart: kitty's
// (CSI code:shifted:base ; modifiers:event ; text u, and its release events in any sequence) and
// xterm's modifyOtherKeys (CSI 27 ; modifiers ; code ~). A key they report gives the code the
// same key gives in the legacy encoding.
enum class protocol_kind : std::uint8_t {
    other,     // neither protocol's sequence
    key,       // a key press: `code` holds its code
    not_a_key, // a key released, or a modifier or lock key on its own
};

struct protocol_key {
    protocol_kind kind;
    int code; // with `key`
};

// `sequence` is a CSI sequence without a private marker or an intermediate byte.
protocol_key keyboard_protocol_key(const csi_parameters& sequence, unsigned char final_byte);

} // namespace floyd
