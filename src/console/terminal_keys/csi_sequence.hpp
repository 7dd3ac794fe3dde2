#pragma once

#include <cstdint>

namespace floyd {

// What of a control sequence (ESC [ or the 8-bit CSI, then parameters, intermediates and a final
// byte) telling the sequences apart needs.
struct csi_parameters {
    unsigned char marker = 0;   // the private marker ('<', '=', '>', '?'), or 0
    std::uint8_t count = 0;     // parameters begun (saturating)
    std::uint8_t sub_field = 0; // ':'-separated field of the current parameter
    // The first three fields of the first three parameters (saturating; 0 when absent): enough
    // for `code:shifted:base ; modifiers:event ; text` of the keyboard protocols.
    std::uint32_t fields[3][3]{};
    unsigned char intermediate = 0; // the intermediate byte last seen, or 0
};

constexpr bool is_parameter_byte(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
constexpr bool is_intermediate_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
constexpr bool is_final_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// Takes one parameter byte; `first` says it is the first byte after the introducer, where a
// private marker stands.
void take_csi_parameter(csi_parameters& sequence, unsigned char byte, bool first);

// What a whole sequence was. A key is a special key (0) unless the sequence says otherwise.
enum class csi_kind : std::uint8_t {
    key,
    not_a_key,    // a report: mouse, focus, a late reply to some other program's query, ...
    paste_begins, // what follows up to the end marker is pasted text
};

struct csi_meaning {
    csi_kind kind;
    int code; // with `key`
};

csi_meaning csi_sequence_meaning(const csi_parameters& sequence, unsigned char final_byte);

} // namespace floyd
