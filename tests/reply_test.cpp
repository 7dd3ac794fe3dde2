#include "reply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using floyd::reply_outcome;
using floyd::reply_problem;

struct reply_case {
    const char* input;
    bool ended;
    reply_outcome outcome;
    std::int32_t rows;
    reply_problem problem;
    std::size_t consumed;
};

floyd::reply_scan scan(const std::string& input, bool ended) {
    floyd::reply_reader reader;
    return floyd::scan_reply(reader, input.data(), input.size(), ended);
}

TEST(Reply, ReadsLikeTheDecimalConversion) {
    const reply_case cases[] = {
        {"4\n", false, reply_outcome::row_count, 4, reply_problem::none, 1},
        {"+3\n", false, reply_outcome::row_count, 3, reply_problem::none, 2},
        {"-3\n", false, reply_outcome::row_count, -3, reply_problem::none, 2},
        {"0\n", false, reply_outcome::row_count, 0, reply_problem::none, 1},
        {"007\n", false, reply_outcome::row_count, 7, reply_problem::none, 3},
        {"7xyz\n", false, reply_outcome::row_count, 7, reply_problem::none, 1},
        {"12 34\n", false, reply_outcome::row_count, 12, reply_problem::none, 2},
        {"\n\n  \t 5\n", false, reply_outcome::row_count, 5, reply_problem::none, 7},
        {"\r\n9\r\n", false, reply_outcome::row_count, 9, reply_problem::none, 3},
        {"2147483647\n", false, reply_outcome::row_count, 2147483647, reply_problem::none, 10},
        {"-2147483648\n", false, reply_outcome::row_count, INT32_MIN, reply_problem::none, 11},
        {"00000000000000000000012\n", false, reply_outcome::row_count, 12, reply_problem::none, 23},
        // The end of the input ends the number too.
        {"42", true, reply_outcome::row_count, 42, reply_problem::none, 2},
        // Refused replies take their whole line, so the question is asked on a clean line.
        {"abc\n5\n", false, reply_outcome::ask_again, 0, reply_problem::no_number, 4},
        {"x\n", false, reply_outcome::ask_again, 0, reply_problem::no_number, 2},
        {"-\n", false, reply_outcome::ask_again, 0, reply_problem::no_number, 2},
        {"+ 5\n", false, reply_outcome::ask_again, 0, reply_problem::no_number, 4},
        {"--5\n", false, reply_outcome::ask_again, 0, reply_problem::no_number, 4},
        {"2147483648\n", false, reply_outcome::ask_again, 0, reply_problem::out_of_range, 11},
        {"-2147483649\n", false, reply_outcome::ask_again, 0, reply_problem::out_of_range, 12},
        {"99999999999999999999999 rows\n", false, reply_outcome::ask_again, 0,
         reply_problem::out_of_range, 29},
        {"-", true, reply_outcome::ask_again, 0, reply_problem::no_number, 1},
        {"abc", true, reply_outcome::ask_again, 0, reply_problem::no_number, 3},
        {"4294967296", true, reply_outcome::ask_again, 0, reply_problem::out_of_range, 10},
        // Nothing but white space, then the end: no number at all.
        {"", true, reply_outcome::end_of_input, 0, reply_problem::none, 0},
        {" \n\n", true, reply_outcome::end_of_input, 0, reply_problem::none, 3},
        // Not decided yet: more digits or the rest of a bad line may follow.
        {"", false, reply_outcome::need_more, 0, reply_problem::none, 0},
        {"\n\n", false, reply_outcome::need_more, 0, reply_problem::none, 2},
        {"12", false, reply_outcome::need_more, 0, reply_problem::none, 2},
        {"-", false, reply_outcome::need_more, 0, reply_problem::none, 1},
        {"abc", false, reply_outcome::need_more, 0, reply_problem::none, 3},
    };
    for (const auto& c : cases) {
        const auto result = scan(c.input, c.ended);
        EXPECT_EQ(result.outcome, c.outcome) << '"' << c.input << '"';
        EXPECT_EQ(result.row_count, c.rows) << '"' << c.input << '"';
        EXPECT_EQ(result.problem, c.problem) << '"' << c.input << '"';
        EXPECT_EQ(result.consumed, c.consumed) << '"' << c.input << '"';
    }
}

using answer = std::tuple<reply_outcome, std::int32_t, reply_problem>;

// Feeds `input` in pieces of `piece` bytes, the last one marked as the end, and collects every
// answer up to the first that ends the question.
std::vector<answer> answers(const std::string& input, std::size_t piece) {
    floyd::reply_reader reader;
    std::vector<answer> found;
    std::size_t at = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        const std::size_t size = std::min(piece, input.size() - at);
        const bool ended = at + size == input.size();
        const auto result = floyd::scan_reply(reader, input.data() + at, size, ended);
        EXPECT_LE(result.consumed, size);
        at += result.consumed;
        if (result.outcome == reply_outcome::need_more) {
            EXPECT_FALSE(ended) << input;
            continue;
        }
        found.emplace_back(result.outcome, result.row_count, result.problem);
        if (result.outcome != reply_outcome::ask_again) {
            break;
        }
    }
    return found;
}

// From a terminal the reply arrives a line at a time, from a pipe in arbitrary pieces; neither
// may change the answers.
TEST(Reply, PiecesGiveTheSameAnswersAsTheWhole) {
    for (const std::string input :
         {"  -123\n", "abc\n77\n", "2147483648\n-2147483648\n", "\n\n+0\n", "xyz", "- \n12"}) {
        const auto whole = answers(input, input.size());
        EXPECT_FALSE(whole.empty()) << input;
        for (const std::size_t piece : {1, 2, 3}) {
            EXPECT_EQ(answers(input, piece), whole) << input << " in pieces of " << piece;
        }
    }
}

TEST(Reply, AsksAgainUntilAUsableNumberComes) {
    const std::string input = "ten\n99999999999\n  \n 6 rows\n";
    floyd::reply_reader reader;
    std::size_t at = 0;
    auto next = [&] {
        const auto result = floyd::scan_reply(reader, input.data() + at, input.size() - at, false);
        at += result.consumed;
        return result;
    };
    EXPECT_EQ(next().problem, reply_problem::no_number);
    EXPECT_EQ(next().problem, reply_problem::out_of_range);
    const auto answer = next();
    EXPECT_EQ(answer.outcome, reply_outcome::row_count);
    EXPECT_EQ(answer.row_count, 6);
}

} // namespace
