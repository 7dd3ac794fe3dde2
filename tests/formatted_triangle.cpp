/*
 * Prints a right-aligned triangle of consecutive numbers to a stream; the string form runs that
 * writer on a temporary file and reads it back.
 */
#include "formatted_triangle.hpp"

namespace floyd_test {

void write_formatted_triangle(std::int64_t row_count, from_row first, std::FILE* out) {
    const std::int64_t first_row = first.index;
    // Rows before this one hold 1 + 2 + ... + first_row numbers: first_row 3 starts at 7.
    long long number = first_row * (first_row + 1) / 2 + 1;
    for (std::int64_t row = first_row; row < row_count; ++row) {
        for (std::int64_t blank = 0; blank < row_count - row - 1; ++blank) {
            std::fprintf(out, "%4c", ' ');
        }
        for (std::int64_t cell = 0; cell <= row; ++cell) {
            std::fprintf(out, "%4lld", number++);
        }
        std::fputc('\n', out);
    }
}

std::string formatted_triangle(std::int64_t row_count, from_row first) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return "(no temporary file for the reference)";
    }
    write_formatted_triangle(row_count, first, file);
    // The position after writing is the text's length, so take it before rewinding.
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::fseek(file, 0, SEEK_SET);
    const std::size_t got = std::fread(text.data(), 1, text.size(), file);
    text.resize(got);
    std::fclose(file);
    return text;
}

} // namespace floyd_test
