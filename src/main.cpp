// floyd: asks for a row count, prints Floyd's triangle with that many rows, waits for one key at
// the console and exits with that key's code.
#include "console/streams.hpp"
#include "console/wait_for_key.hpp"
#include "reply.hpp"
#include "triangle.hpp"

#include <cstddef>
#include <cstdint>

namespace {

// The standard streams, as the question and the rows take them.
std::size_t read_input(void* /*context*/, char* bytes, std::size_t capacity) {
    return floyd::read_standard_input(bytes, capacity);
}
void give_back_input(void* /*context*/, std::size_t count) {
    floyd::give_back_standard_input(count);
}
void finish_line(void* /*context*/) {
    floyd::finish_line_after_carriage_return();
}
bool write_output(void* /*context*/, const char* bytes, std::size_t size) {
    return floyd::write_standard_output(bytes, size);
}
void report(void* /*context*/, const char* message) {
    floyd::report_problem(message);
}

} // namespace

int main() {
    floyd::prepare_standard_streams();
    const std::int32_t row_count = floyd::read_row_count(
        {read_input, give_back_input, finish_line, write_output, report, nullptr,
         floyd::end_of_input_byte(),
         floyd::standard_input_is_terminal() ? floyd::reply_source::keyboard
                                             : floyd::reply_source::file_or_pipe});
    floyd::print_triangle(row_count, {write_output, nullptr},
                          floyd::standard_output_is_terminal() ? floyd::row_blocks::each_row
                                                               : floyd::row_blocks::full_blocks);
    return floyd::wait_for_key();
}
