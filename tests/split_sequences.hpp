#pragma once

// What a terminal sends for one key or report, which a slow link may split anywhere after its
// start: one table, for the reading loop's unit test and the pseudo-terminal test alike.
#include <cstddef>
#include <cstdint>
#include <string>

namespace floyd_test {

struct split_sequence {
    std::string bytes;
    bool is_key;       // false: a report, which is no key, so the wait goes on after it
    std::int32_t code; // with is_key: the key's code
};

inline const split_sequence split_sequences[] = {
    {"\033[A", true, 0},         {"\033OP", true, 0},         {"\033[1;5C", true, 0},
    {"\033[15~", true, 0},       {"\033[[A", true, 0},        {"\033OM", true, 13},
    {"\033[99;5u", true, 3},     {"\033\xc3\xa9", true, -61}, {"\xc3\xa9", true, -61},
    {"\xe2\x82\xac", true, -30}, {"\033[<0;3;4M", false, 0},  {"\033]11;x\033\\", false, 0},
};

// Where a split may fall: after a lone ESC a pause means Esc itself, and after ESC and a key
// that can open a terminal string (ESC ]) Alt plus that key, so splits begin after those.
inline std::size_t first_split(const std::string& bytes) {
    if (bytes.rfind("\033]", 0) == 0) {
        return 3;
    }
    return bytes[0] == '\033' ? 2 : 1;
}

} // namespace floyd_test
