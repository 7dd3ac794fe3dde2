#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace floyd_test {

// The row a part of the triangle starts at, counted from 0.
struct from_row {
    std::int64_t index;
};

// The triangle written the plain way, one formatted call per cell ("%4c" for a blank cell, a
// four-wide decimal conversion for a number), rows `first.index` up to `row_count` - 1.
void write_formatted_triangle(std::int64_t row_count, from_row first, std::FILE* out);

// The same, collected into a string.
std::string formatted_triangle(std::int64_t row_count, from_row first = from_row{0});

} // namespace floyd_test
