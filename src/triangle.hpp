#pragma once

#include <cstddef>
#include <cstdint>

namespace floyd {

// Where the rows go: `write` takes one finished block, and returns false when it could not be
// written.
struct block_writer {
    bool (*write)(void* context, const char* bytes, std::size_t size);
    void* context;
};

// How the rows are cut into blocks: every row handed over as soon as it is complete, where each
// shows at once (a terminal), or blocks as large as the internal buffer allows.
enum class row_blocks : std::uint8_t { each_row, full_blocks };

// Writes Floyd's triangle with `row_count` rows, starting at row `first_row` (counted from 0, the
// running number picked up where that row begins), so that the far end of a huge triangle can be
// produced without the rest. Returns false as soon as a block could not be written; nothing more
// is written after that.
bool write_triangle(std::int32_t row_count, std::int32_t first_row, const block_writer& writer,
                    row_blocks blocks);

// Writes the whole triangle through `writer`. Nothing at all for a row count of zero or less.
void print_triangle(std::int32_t row_count, const block_writer& writer, row_blocks blocks);

} // namespace floyd
