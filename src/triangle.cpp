#include "triangle.hpp"

#include <algorithm>
#include <cstring>

namespace floyd {
namespace {

constexpr std::size_t cell_width = 4;
// The last number of the largest triangle, 2147483647 * 2147483648 / 2, has 19 digits.
constexpr std::size_t widest_cell = 19;
constexpr std::size_t century = 100;
// Linux's default pipe capacity: a block written into a pipe fits it whole, so the reader takes it
// in one go rather than the writer waiting halfway through.
constexpr std::size_t block_size = std::size_t{64} * 1024;
constexpr std::size_t stripe_size = century * widest_cell;

// The hundred cells of one century (the numbers 100q to 100q + 99), laid out as they are written,
// as two stripes whose bytes never overlap: `upper` holds the digits above the last two (and the
// blanks), the same in every cell, with zeros where the last two digits go; `lower` holds the
// last two digits, 00 to 99, with zeros elsewhere. A cell is the OR of the two, so any run of
// numbers within a century is one pass of word-wide ORs over bytes that stay in the cache,
// instead of a conversion per number.
struct century_cells {
    char upper[stripe_size];
    char lower[stripe_size];
    // 1 at the hundreds digit of every cell: adding it to `upper` goes on to the next century
    // in the nine cases in ten where no carry leaves the hundreds digit.
    char hundreds[stripe_size];
    std::size_t width;
    std::uint64_t first; // of the century: 100q
};

// Bytes as 64-bit words, through memcpy so that no alignment or aliasing is assumed; compilers
// turn each into one load or store.
std::uint64_t load_word(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
void store_word(char* bytes, std::uint64_t word) {
    std::memcpy(bytes, &word, sizeof word);
}

// No byte of either operand carries into its neighbour: digits and blanks stay below 0x80, so
// whole words can be added and ORed at once.
void or_stripes(char* out, const char* a, const char* b, std::size_t size) {
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        store_word(out + at, load_word(a + at) | load_word(b + at));
    }
    for (; at < size; ++at) {
        out[at] = static_cast<char>(a[at] | b[at]);
    }
}
void add_stripe(char* to, const char* step, std::size_t size) {
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        store_word(to + at, load_word(to + at) + load_word(step + at));
    }
    for (; at < size; ++at) {
        to[at] = static_cast<char>(to[at] + step[at]);
    }
}

std::size_t digit_count(std::uint64_t number) {
    std::size_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

// Fills every cell of `stripe` with the first cell: one cell written, then copied in doubling
// runs, a handful of large copies instead of a hundred small ones.
void repeat_first_cell(char* stripe, std::size_t width) {
    std::size_t done = width;
    const std::size_t total = century * width;
    while (done < total) {
        const std::size_t run = std::min(done, total - done);
        std::memcpy(stripe + done, stripe, run);
        done += run;
    }
}

// The stripes of the last two digits and of the hundreds step, for one cell width. In the first
// century the numbers below 10 have a blank where the tens digit goes.
void lay_out_lower(century_cells& cells, bool first_century) {
    const std::size_t width = cells.width;
    std::memset(cells.lower, 0, sizeof cells.lower);
    std::memset(cells.hundreds, 0, sizeof cells.hundreds);
    for (std::size_t unit = 0; unit < century; ++unit) {
        char* cell = cells.lower + unit * width;
        const bool blank_tens = first_century && unit < 10;
        cell[width - 2] = blank_tens ? ' ' : static_cast<char>('0' + unit / 10);
        cell[width - 1] = static_cast<char>('0' + unit % 10);
        cells.hundreds[unit * width + width - 3] = 1;
    }
}

// The upper stripe for the century that begins at `first`: blanks, then the digits of
// first / 100 (none in the first century), in every cell.
void lay_out_upper(century_cells& cells) {
    const std::size_t width = cells.width;
    char* cell = cells.upper;
    std::memset(cell, ' ', width - 2);
    cell[width - 2] = 0;
    cell[width - 1] = 0;
    std::uint64_t above = cells.first / century;
    for (std::size_t at = width - 3; above != 0; --at) {
        cell[at] = static_cast<char>('0' + above % 10);
        above /= 10;
    }
    repeat_first_cell(cells.upper, width);
}

void start_century(century_cells& cells, std::uint64_t first) {
    cells.first = first;
    const std::size_t width = std::max(cell_width, digit_count(first == 0 ? 1 : first));
    const bool first_century = first == 0;
    if (width != cells.width || first_century || first == century) {
        cells.width = width;
        lay_out_lower(cells, first_century);
    }
    lay_out_upper(cells);
}

void next_century(century_cells& cells) {
    const std::uint64_t next = cells.first + century;
    // Nine centuries in ten only the hundreds digit goes up, by one, in every cell.
    if (cells.first != 0 && (cells.first / century) % 10 != 9) {
        cells.first = next;
        add_stripe(cells.upper, cells.hundreds, century * cells.width);
        return;
    }
    start_century(cells, next);
}

struct block_output {
    char bytes[block_size];
    std::size_t used;
    block_writer writer;
};

bool flush_block(block_output& out) {
    if (out.used == 0) {
        return true;
    }
    const bool written = out.writer.write(out.writer.context, out.bytes, out.used);
    out.used = 0;
    return written;
}

// A full block is handed over before anything more goes in; false when that failed.
bool make_room(block_output& out) {
    return out.used < block_size || flush_block(out);
}

bool write_blank_cells(block_output& out, std::uint64_t cells) {
    std::uint64_t blanks = cells * cell_width;
    while (blanks != 0) {
        if (!make_room(out)) {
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

// Writes `count` numbers, going on from `unit`, the last two digits of the running number.
bool write_number_cells(block_output& out, century_cells& cells, std::size_t& unit,
                        std::uint64_t count) {
    while (count != 0) {
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, century - unit));
        // Blocks are filled to the last byte, a cell split across two if need be.
        std::size_t from = unit * cells.width;
        std::size_t left = run * cells.width;
        while (left != 0) {
            if (!make_room(out)) {
                return false;
            }
            const std::size_t part = std::min(left, block_size - out.used);
            or_stripes(out.bytes + out.used, cells.upper + from, cells.lower + from, part);
            out.used += part;
            from += part;
            left -= part;
        }
        count -= run;
        unit += run;
        if (unit == century) {
            unit = 0;
            next_century(cells);
        }
    }
    return true;
}

// Static rather than on the stack: the block is large, and its size must not depend on the row
// count. One thread only, and the triangle is written once per run.
block_output output_block;
century_cells century_stripes;

} // namespace

bool write_triangle(std::int32_t row_count, std::int32_t first_row, const block_writer& writer,
                    row_blocks blocks) {
    if (row_count <= 0 || first_row < 0 || first_row >= row_count) {
        return true;
    }
    block_output& out = output_block;
    out.used = 0;
    out.writer = writer;

    const auto first = static_cast<std::uint64_t>(first_row);
    const std::uint64_t first_number = first * (first + 1) / 2 + 1;
    century_cells& cells = century_stripes;
    cells.width = 0;
    start_century(cells, first_number - first_number % century);
    std::size_t unit = static_cast<std::size_t>(first_number % century);

    const auto rows = static_cast<std::uint64_t>(row_count);
    for (std::uint64_t row = first; row < rows; ++row) {
        if (!write_blank_cells(out, rows - row - 1) ||
            !write_number_cells(out, cells, unit, row + 1)) {
            return false;
        }
        if (!make_room(out)) {
            return false;
        }
        out.bytes[out.used++] = '\n';
        if (blocks == row_blocks::each_row && !flush_block(out)) {
            return false;
        }
    }
    return flush_block(out);
}

void print_triangle(std::int32_t row_count, const block_writer& writer, row_blocks blocks) {
    write_triangle(row_count, 0, writer, blocks);
}

} // namespace floyd
