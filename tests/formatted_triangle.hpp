#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace floyd_test {

// The triangle written the plain way, one formatted call per cell ("%4c" for a blank cell, a
// four-wide decimal conversion for a number), rows `first_row` up to `row_count` - 1.
void write_formatted_triangle(std::int64_t row_count, std::int64_t first_row, std::FILE* out);

// The same, collected into a string.
std::string formatted_triangle(std::int64_t row_count, std::int64_t first_row = 0);

} // namespace floyd_test
