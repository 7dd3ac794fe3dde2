// floyd: asks for a row count, prints Floyd's triangle with that many rows, waits for one key at
// the console and exits with that key's code.
#include "console/stream_io.hpp"
#include "console/wait_for_key.hpp"
#include "reply.hpp"
#include "reply_input.hpp"
#include "reporting_streams.hpp"
#include "triangle.hpp"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char prompt[] = "Input a number : ";

std::size_t read_reply_bytes(void* /*context*/, char* bytes, std::size_t capacity) {
    return floyd::read_standard_input_or_end(bytes, capacity);
}

const char* problem_message(floyd::reply_problem problem) {
    if (problem == floyd::reply_problem::out_of_range) {
        return "floyd: that number is out of range; type one from -2147483648 to 2147483647";
    }
    return "floyd: that is not a whole number; type one such as 4";
}

// Asks until the reply holds a usable number. The end of input before any number means no rows.
std::int32_t ask_row_count() {
    floyd::reply_input input;
    input.end_mark = floyd::end_of_input_byte();
    for (;;) {
        floyd::write_standard_output(prompt, sizeof prompt - 1);
        floyd::reply_reader reader;
        for (;;) {
            if (input.start == input.end && !input.ended) {
                floyd::refill_reply_input(input, read_reply_bytes, nullptr);
            }
            const floyd::reply_scan scan =
                floyd::scan_reply(reader, reinterpret_cast<const char*>(input.bytes + input.start),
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
    floyd::prepare_standard_streams();
    const std::int32_t row_count = ask_row_count();
    floyd::print_triangle(row_count);
    return floyd::wait_for_key();
}
