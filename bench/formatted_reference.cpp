// The triangle written the straightforward way, one formatted call per cell, as the baseline the
// benchmark holds the program's own output path against. Usage: floyd_formatted_reference ROWS
#include "formatted_triangle.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: floyd_formatted_reference ROWS\n", stderr);
        return 2;
    }
    floyd_test::write_formatted_triangle(std::atoll(argv[1]), floyd_test::from_row{0}, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
