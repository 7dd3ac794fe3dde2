#include "triangle.hpp"

#include "output.hpp"

#include <algorithm>
#include <cstring>

namespace floyd {
namespace {

constexpr std::size_t cell_width = 4;
// The last number of the largest triangle, 2147483647 * 2147483648 / 2, has 19 digits.
constexpr std::size_t widest_cell = 19;
// Every cell is copied as a fixed-size chunk (cheaper than a copy of variable length) and only
// `width` bytes of it are kept; the buffers leave room for the overhang.
constexpr std::size_t cell_copy_size = 24;
constexpr std::size_t block_size = std::size_t{128} * 1024;

// The running number kept as text, so that going to the next number is a digit increment rather
// than a conversion. The digits end at `text[number_end - 1]` with blanks in front of them.
struct running_number {
    static constexpr std::size_t number_end = cell_copy_size;
    char text[2 * cell_copy_size];
    std::size_t digits;
};

void set_running_number(running_number& number, std::uint64_t value) {
    std::memset(number.text, ' ', sizeof number.text);
    std::size_t digits = 0;
    do {
        number.text[running_number::number_end - 1 - digits] = static_cast<char>('0' + value % 10);
        value /= 10;
        ++digits;
    } while (value != 0);
    number.digits = digits;
}

void advance_running_number(running_number& number) {
    char* digit = number.text + running_number::number_end - 1;
    while (*digit == '9') {
        *digit = '0';
        --digit;
    }
    if (*digit == ' ') {
        *digit = '1';
        ++number.digits;
    } else {
        ++*digit;
    }
}

std::size_t cell_size(const running_number& number) {
    return std::max(cell_width, number.digits);
}

struct block_output {
    char bytes[block_size + cell_copy_size];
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

bool write_number_cells(block_output& out, running_number& number, std::uint64_t cells) {
    while (cells != 0) {
        std::size_t room = (block_size - out.used) / widest_cell;
        if (room == 0) {
            if (!flush_block(out)) {
                return false;
            }
            room = block_size / widest_cell;
        }
        std::uint64_t batch = std::min<std::uint64_t>(cells, room);
        cells -= batch;
        char* at = out.bytes + out.used;
        while (batch-- != 0) {
            const std::size_t size = cell_size(number);
            std::memcpy(at, number.text + running_number::number_end - size, cell_copy_size);
            at += size;
            advance_running_number(number);
        }
        out.used = static_cast<std::size_t>(at - out.bytes);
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

    running_number number{};
    const auto first = static_cast<std::uint64_t>(first_row);
    set_running_number(number, first * (first + 1) / 2 + 1);

    const auto rows = static_cast<std::uint64_t>(row_count);
    for (std::uint64_t row = first; row < rows; ++row) {
        if (!write_blank_cells(out, rows - row - 1) || !write_number_cells(out, number, row + 1)) {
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
