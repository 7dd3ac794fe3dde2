#include "triangle.hpp"

#include "reporting_streams.hpp"

#include <algorithm>
#include <cstring>

namespace floyd {
namespace {

constexpr std::size_t cell_width = 4;
// The last number of the largest triangle, 2147483647 * 2147483648 / 2, has 19 digits.
constexpr std::size_t widest_cell = 19;
constexpr std::size_t decade = 10;
constexpr std::size_t block_size = std::size_t{128} * 1024;

// The ten cells of one decade (the numbers 10p to 10p + 9), laid out as they are written, so that
// any run of numbers within a decade is one copy. Going on to the next decade changes only the
// digits above the last one, and mostly only the tens digit: a few byte stores per ten numbers,
// instead of a conversion per number.
struct decade_cells {
    char cells[decade * widest_cell];
    std::size_t width;
    // 10p in decimal, right-aligned at the end of `text` with blanks in front.
    char text[widest_cell + 1];
    std::size_t digits;
};

constexpr std::size_t text_end = widest_cell + 1;

void lay_out_cells(decade_cells& tens) {
    tens.width = std::max(cell_width, tens.digits);
    const char* cell_text = tens.text + text_end - tens.width;
    for (std::size_t unit = 0; unit < decade; ++unit) {
        char* cell = tens.cells + unit * tens.width;
        std::memcpy(cell, cell_text, tens.width);
        cell[tens.width - 1] = static_cast<char>('0' + unit);
    }
}

void start_decade(decade_cells& tens, std::uint64_t first_of_decade) {
    std::memset(tens.text, ' ', sizeof tens.text);
    std::size_t digits = 0;
    do {
        tens.text[text_end - 1 - digits] = static_cast<char>('0' + first_of_decade % 10);
        first_of_decade /= 10;
        ++digits;
    } while (first_of_decade != 0);
    tens.digits = digits;
    lay_out_cells(tens);
}

void next_decade(decade_cells& tens) {
    std::size_t at = text_end - 2; // the tens digit
    while (tens.text[at] == '9') {
        tens.text[at] = '0';
        --at;
    }
    if (tens.text[at] == ' ') {
        // One digit more: every cell is laid out anew (and may widen).
        tens.text[at] = '1';
        ++tens.digits;
        lay_out_cells(tens);
        return;
    }
    ++tens.text[at];
    // Copy the digits that changed, from `at` up to the tens digit, into every cell.
    const std::size_t changed = text_end - 1 - at;
    const std::size_t offset = tens.width - 1 - changed;
    if (changed == 1) { // nine decades in ten: a plain byte store per cell, no copy call
        for (std::size_t unit = 0; unit < decade; ++unit) {
            tens.cells[unit * tens.width + offset] = tens.text[at];
        }
        return;
    }
    for (std::size_t unit = 0; unit < decade; ++unit) {
        std::memcpy(tens.cells + unit * tens.width + offset, tens.text + at, changed);
    }
}

struct block_output {
    char bytes[block_size];
    std::size_t used;
    block_writer write_block;
    void* context;
};

bool flush_block(block_output& out) {
    if (out.used == 0) {
        return true;
    }
    const bool written = out.write_block(out.context, out.bytes, out.used);
    out.used = 0;
    return written;
}

bool write_blank_cells(block_output& out, std::uint64_t cells) {
    std::uint64_t blanks = cells * cell_width;
    while (blanks != 0) {
        if (out.used == block_size && !flush_block(out)) {
            return false;
        }
        const std::size_t room = block_size - out.used;
        const std::size_t run = blanks < room ? static_cast<std::size_t>(blanks) : room;
        std::memset(out.bytes + out.used, ' ', run);
        out.used += run;
        blanks -= run;
    }
    return true;
}

// Writes `cells` numbers, going on from `unit`, the last digit of the running number.
bool write_number_cells(block_output& out, decade_cells& tens, std::size_t& unit,
                        std::uint64_t cells) {
    while (cells != 0) {
        if (block_size - out.used < sizeof tens.cells && !flush_block(out)) {
            return false;
        }
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(cells, decade - unit));
        if (run == decade) {
            // The usual case: a whole decade. A copy of fixed size is inlined as a few vector
            // moves; the bytes past the decade's end are overwritten by what follows.
            std::memcpy(out.bytes + out.used, tens.cells, sizeof tens.cells);
        } else {
            std::memcpy(out.bytes + out.used, tens.cells + unit * tens.width, run * tens.width);
        }
        out.used += run * tens.width;
        cells -= run;
        unit += run;
        if (unit == decade) {
            unit = 0;
            next_decade(tens);
        }
    }
    return true;
}

// Static rather than on the stack: the block is large, and its size must not depend on the row
// count. One thread only, and the triangle is written once per run.
block_output output_block;

} // namespace

bool write_triangle(std::int32_t row_count, std::int32_t first_row, block_writer write_block,
                    void* context, bool flush_each_row) {
    if (row_count <= 0 || first_row < 0 || first_row >= row_count) {
        return true;
    }
    block_output& out = output_block;
    out.used = 0;
    out.write_block = write_block;
    out.context = context;

    const auto first = static_cast<std::uint64_t>(first_row);
    const std::uint64_t first_number = first * (first + 1) / 2 + 1;
    decade_cells tens;
    start_decade(tens, first_number - first_number % decade);
    std::size_t unit = static_cast<std::size_t>(first_number % decade);

    const auto rows = static_cast<std::uint64_t>(row_count);
    for (std::uint64_t row = first; row < rows; ++row) {
        if (!write_blank_cells(out, rows - row - 1) ||
            !write_number_cells(out, tens, unit, row + 1)) {
            return false;
        }
        if (out.used == block_size && !flush_block(out)) {
            return false;
        }
        out.bytes[out.used++] = '\n';
        if (flush_each_row && !flush_block(out)) {
            return false;
        }
    }
    return flush_block(out);
}

namespace {
bool write_block_to_standard_output(void* /*context*/, const char* bytes, std::size_t size) {
    return write_standard_output(bytes, size);
}
} // namespace

void print_triangle(std::int32_t row_count) {
    write_triangle(row_count, 0, write_block_to_standard_output, nullptr,
                   standard_output_is_terminal());
}

} // namespace floyd
