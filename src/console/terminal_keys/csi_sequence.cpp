#include "console/terminal_keys/csi_sequence.hpp"

#include "console/terminal_keys/keyboard_protocols.hpp"

#include <cstddef>
#include <cstring>

namespace floyd {
namespace {

constexpr std::uint32_t saturation = 0xFFFFFF;

// The replies to queries that carry a private marker (device attributes, DECXCPR, DECRPM, the
// kitty flags, window and terminal-parameter reports) end in one of these; keys that carry a
// marker (xterm's cursor keys with modifyCursorKeys at 3, DEC and Wyse print keys) end in a
// key's final byte.
bool is_reply_final(unsigned char final_byte) {
    constexpr char reply_finals[] = "cRuntxy"; // y: DECRPM, CSI ? mode ; value $ y
    return final_byte != 0 && std::strchr(reply_finals, final_byte) != nullptr;
}

// SGR (CSI < b;x;y M or m), urxvt (CSI b;x;y M) and DEC locator (CSI Pe;Pb;Pr;Pc;Pp & w)
// reports. X10 reports are told apart by the decoder, as they carry raw bytes.
bool is_mouse_report(const csi_parameters& sequence, unsigned char final_byte) {
    if (sequence.marker == '<') {
        return final_byte == 'M' || final_byte == 'm';
    }
    if (sequence.marker != 0) {
        return false;
    }
    if (sequence.intermediate == 0) {
        return final_byte == 'M' && sequence.count == 3;
    }
    return sequence.intermediate == '&' && final_byte == 'w';
}

} // namespace

void take_csi_parameter(csi_parameters& sequence, unsigned char byte, bool first) {
    if (first && byte >= '<') {
        sequence.marker = byte;
        return;
    }
    if (sequence.count == 0) {
        sequence.count = 1;
    }
    if (byte == ';') {
        if (sequence.count < 0xFF) {
            ++sequence.count;
        }
        sequence.sub_field = 0;
        return;
    }
    if (byte == ':') {
        if (sequence.sub_field < 0xFF) {
            ++sequence.sub_field;
        }
        return;
    }
    const std::size_t parameter = sequence.count - 1U;
    if (byte <= '9' && parameter < 3 && sequence.sub_field < 3) {
        std::uint32_t& field = sequence.fields[parameter][sequence.sub_field];
        if (field < saturation) {
            field = field * 10 + (byte - '0');
        }
    }
}

csi_meaning csi_sequence_meaning(const csi_parameters& sequence, unsigned char final_byte) {
    const bool plain = sequence.marker == 0 && sequence.intermediate == 0;
    const auto& fields = sequence.fields;
    if (is_mouse_report(sequence, final_byte)) {
        return {csi_kind::not_a_key, 0};
    }
    if (sequence.marker == '?' || sequence.marker == '>') {
        if (is_reply_final(final_byte)) {
            return {csi_kind::not_a_key, 0}; // a late reply to some other program's query
        }
        return {csi_kind::key, 0};
    }
    if (plain && sequence.count == 0 && (final_byte == 'I' || final_byte == 'O')) {
        return {csi_kind::not_a_key, 0}; // focus in, focus out
    }
    if (plain && final_byte == '~' && sequence.count == 1 && fields[0][0] == 200) {
        return {csi_kind::paste_begins, 0};
    }
    if (plain && final_byte == '~' && sequence.count == 1 && fields[0][0] == 201) {
        return {csi_kind::not_a_key, 0}; // an end marker on its own
    }
    if (plain) {
        const protocol_key key = keyboard_protocol_key(sequence, final_byte);
        if (key.kind == protocol_kind::key) {
            return {csi_kind::key, key.code};
        }
        if (key.kind == protocol_kind::not_a_key) {
            return {csi_kind::not_a_key, 0};
        }
    }
    if (plain && final_byte == 'Z') {
        return {csi_kind::key, 9}; // Shift+Tab is Tab on Windows
    }
    return {csi_kind::key, 0};
}

} // namespace floyd
