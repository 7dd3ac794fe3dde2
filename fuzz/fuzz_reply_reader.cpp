// The reply reader over arbitrary bytes, cut into arbitrary pieces: it must end, use input only
// forward, give one of its answers each time, and read a number exactly as strtoll does.
#include "reply.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "reply reader: %s\n", what);
    std::abort();
}

// The number a "%d" read finds at the start of `text`, and where it ends, by the C library.
void check_against_strtoll(const std::string& text, std::size_t start, std::size_t end,
                           std::int32_t rows) {
    const std::string rest = text.substr(start);
    if (std::strlen(rest.c_str()) < end - start) {
        return; // a NUL byte inside: strtoll cannot see past it
    }
    char* stop = nullptr;
    errno = 0;
    const long long value = std::strtoll(rest.c_str(), &stop, 10);
    if (errno != 0 || value != rows) {
        broken("a row count other than strtoll's");
    }
    if (static_cast<std::size_t>(stop - rest.c_str()) != end - start) {
        broken("the number ends elsewhere than strtoll's");
    }
}

// Where the reading stands: the text, how far it has been used, where the current question began.
struct reading {
    const std::string& text;
    std::size_t at = 0;
    std::size_t question_start = 0;
    int answers_without_progress = 0;
};

// Checks one answer to `chunk` more bytes; true when it ends the reading for good.
bool check_answer(reading& state, const floyd::reply_scan& scan, std::size_t chunk, bool ended) {
    if (scan.consumed > chunk) {
        broken("used more than it was given");
    }
    state.at += scan.consumed;
    switch (scan.outcome) {
    case floyd::reply_outcome::need_more:
        if (ended || scan.consumed != chunk) {
            broken("asked for more without using everything, or after the end");
        }
        return false;
    case floyd::reply_outcome::row_count:
        if (scan.problem != floyd::reply_problem::none) {
            broken("a row count with a problem");
        }
        check_against_strtoll(state.text, state.question_start, state.at, scan.row_count);
        return true;
    case floyd::reply_outcome::end_of_input:
        if (!ended || state.at != state.text.size()) {
            broken("the end of input before the end");
        }
        return true;
    case floyd::reply_outcome::ask_again:
        if (scan.problem == floyd::reply_problem::none) {
            broken("asked again without a reason");
        }
        // Only the end of input can decide a refusal without a byte more; then the next
        // question must end at once.
        state.answers_without_progress =
            state.at == state.question_start ? state.answers_without_progress + 1 : 0;
        if (state.answers_without_progress > 1) {
            broken("asks again forever");
        }
        state.question_start = state.at;
        return false;
    }
    broken("an answer outside the four");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte sets the size of the pieces the rest arrives in, as a pipe or terminal might.
    const std::size_t piece = 1 + data[0] % 16;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    floyd::reply_reader reader;
    reading state{text};
    for (;;) {
        const std::size_t chunk = std::min(piece, text.size() - state.at);
        const bool ended = state.at + chunk == text.size();
        const floyd::reply_scan scan =
            floyd::scan_reply(reader, text.data() + state.at, chunk, ended);
        if (check_answer(state, scan, chunk, ended)) {
            return 0;
        }
    }
}
