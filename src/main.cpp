// floyd: asks for a row count, prints Floyd's triangle with that many rows, waits for one key at
// the console and exits with that key's code.
#include "console/console.hpp"
#include "output.hpp"
#include "reply.hpp"
#include "triangle.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

constexpr char prompt[] = "Input a number : ";
constexpr int standard_input = 0;

// Standard input is read in blocks: from a terminal one block is one whole line, so the rest of
// the line after the number is taken off the terminal with it and never mistaken for the key.
struct input_buffer {
    char bytes[4096];
    std::size_t start = 0;
    std::size_t end = 0;
    bool ended = false;
};

void refill(input_buffer& input) {
    input.start = 0;
    input.end = 0;
    for (;;) {
        const auto got = read(standard_input, input.bytes, sizeof input.bytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            input.ended = true; // a read error ends the reply like the end of input does
            return;
        }
        input.end = static_cast<std::size_t>(got);
        return;
    }
}

const char* problem_message(floyd::reply_problem problem) {
    if (problem == floyd::reply_problem::out_of_range) {
        return "floyd: that number is out of range; type one from -2147483648 to 2147483647";
    }
    return "floyd: that is not a whole number; type one such as 4";
}

// Asks until the reply holds a usable number. The end of input before any number means no rows.
std::int32_t ask_row_count() {
    input_buffer input;
    for (;;) {
        floyd::write_standard_output(prompt, sizeof prompt - 1);
        floyd::reply_reader reader;
        for (;;) {
            if (input.start == input.end && !input.ended) {
                refill(input);
            }
            const floyd::reply_scan scan = floyd::scan_reply(reader, input.bytes + input.start,
                                                             input.end - input.start, input.ended);
            input.start += scan.consumed;
            if (scan.outcome == floyd::reply_outcome::row_count) {
                return scan.row_count;
            }
            if (scan.outcome == floyd::reply_outcome::end_of_input) {
                return 0;
            }
            if (scan.outcome == floyd::reply_outcome::ask_again) {
                floyd::report_problem(problem_message(scan.problem));
                break;
            }
        }
    }
}

} // namespace

int main() {
    floyd::prepare_standard_output();
    const std::int32_t row_count = ask_row_count();
    floyd::print_triangle(row_count);
    return floyd::wait_for_key();
}
