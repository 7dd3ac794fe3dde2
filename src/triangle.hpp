#pragma once

#include <cstddef>
#include <cstdint>

namespace floyd {

// Takes one finished block of output; returns false when it could not be written.
using block_writer = bool (*)(void* context, const char* bytes, std::size_t size);

// Writes Floyd's triangle with `row_count` rows, starting at row `first_row` (counted from 0, the
// running number picked up where that row begins), so that the far end of a huge triangle can be
// produced without the rest. With `flush_each_row` every row is handed over as soon as it is
// complete; otherwise blocks are as large as the internal buffer allows. Returns false as soon as
// a block could not be written; nothing more is written after that.
bool write_triangle(std::int32_t row_count, std::int32_t first_row, block_writer write_block,
                    void* context, bool flush_each_row);

// Writes the whole triangle to standard output. Nothing at all for a row count of zero or less.
void print_triangle(std::int32_t row_count);

} // namespace floyd
