#include "reply.hpp"
#include "reply_input.hpp"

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
        // A bare carriage return ends a line too: Enter on a console or terminal left without
        // line input.
        {"4\r", false, reply_outcome::row_count, 4, reply_problem::none, 1},
        {"abc\r5\r", false, reply_outcome::ask_again, 0, reply_problem::no_number, 4},
        {"-\r", false, reply_outcome::ask_again, 0, reply_problem::no_number, 2},
        {"2147483648\r", false, reply_outcome::ask_again, 0, reply_problem::out_of_range, 11},
        {"abc\r\n5\n", false, reply_outcome::ask_again, 0, reply_problem::no_number, 4},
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
        {"\r\r", false, reply_outcome::need_more, 0, reply_problem::none, 2},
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
    for (const std::string input : {"  -123\n", "abc\n77\n", "abc\r\n77\r\n", "x\r8\r",
                                    "2147483648\n-2147483648\n", "\n\n+0\n", "xyz", "- \n12"}) {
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

using floyd::reply_encoding;

TEST(ReplyEncoding, AByteOrderMarkAtTheStartSaysHowTheReplyIsWritten) {
    struct encoding_case {
        const char* name;
        std::string start;
        bool ended;
        reply_encoding encoding;
        std::size_t mark_size;
    };
    const encoding_case cases[] = {
        {"a plain reply", "4\n", false, reply_encoding::bytes, 0},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "4\n",
         false, reply_encoding::bytes, 3},
        {"UTF-16LE mark (Windows PowerShell 5.1)",
         "\xFF\xFE"
         "4",
         false, reply_encoding::utf16le, 2},
        {"the mark alone", "\xEF\xBB\xBF", true, reply_encoding::bytes, 3},
        // The start of a mark: more input decides.
        {"nothing yet", "", false, reply_encoding::undecided, 0},
        {"EF", "\xEF", false, reply_encoding::undecided, 0},
        {"EF BB", "\xEF\xBB", false, reply_encoding::undecided, 0},
        {"FF", "\xFF", false, reply_encoding::undecided, 0},
        // What only looks like the start of one is the reply's own bytes.
        {"EF BB then the end", "\xEF\xBB", true, reply_encoding::bytes, 0},
        {"FF then the end", "\xFF", true, reply_encoding::bytes, 0},
        {"EF then 4",
         "\xEF"
         "4",
         false, reply_encoding::bytes, 0},
        {"FE FF: not a mark this reads", "\xFE\xFF", false, reply_encoding::bytes, 0},
        {"a UTF-8 character", "\xC3\xA9", false, reply_encoding::bytes, 0},
        {"a mark later on is no mark", " \xEF\xBB\xBF", false, reply_encoding::bytes, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.start.data());
        const auto got = floyd::detect_reply_encoding(bytes, c.start.size(), c.ended);
        EXPECT_EQ(got.encoding, c.encoding);
        EXPECT_EQ(got.mark_size, c.mark_size);
    }
}

TEST(ReplyEncoding, Utf16UnitsBecomeBytesThatReadTheSame) {
    // "4" CR LF, as PowerShell writes it, then characters outside ASCII whose low byte is a digit
    // or white space (U+0A34, U+0D0A, U+3020): none of them may count as one.
    std::string units("4\0\r\0\n\0\x34\x0A\x0A\x0D\x20\x30\xE9\0-", 15);
    auto* bytes = reinterpret_cast<unsigned char*>(units.data());
    const std::size_t made = floyd::narrow_utf16le(bytes, units.size());
    EXPECT_EQ(made, 7U);
    EXPECT_EQ(units.substr(0, made), "4\r\n????");
    EXPECT_EQ(units[14], '-'); // the odd last byte is left for the caller
}

// Reads `input` through the reply input in pieces of `piece` bytes, as a pipe may deliver it, and
// gives back all that the reply reader gets to see.
std::string seen_through_reply_input(const std::string& input, std::size_t piece,
                                     int end_mark = -1) {
    struct pieces {
        const std::string& input;
        std::size_t piece;
        std::size_t at = 0;
    } source{input, piece};
    const auto read = [](void* context, char* bytes, std::size_t capacity) {
        auto& from = *static_cast<pieces*>(context);
        const std::size_t size = std::min({from.piece, capacity, from.input.size() - from.at});
        std::copy_n(from.input.data() + from.at, size, bytes);
        from.at += size;
        return size;
    };
    floyd::reply_input reply;
    reply.end_mark = end_mark;
    std::string seen;
    for (int guard = 0; guard < 1000 && !reply.ended; ++guard) {
        floyd::refill_reply_input(reply, read, &source);
        EXPECT_LE(reply.end, sizeof reply.bytes);
        seen.append(reinterpret_cast<const char*>(reply.bytes) + reply.start,
                    reply.end - reply.start);
    }
    EXPECT_TRUE(reply.ended);
    return seen;
}

TEST(ReplyEncoding, TheReplyReadsTheSameInAnyPieces) {
    const std::pair<std::string, std::string> inputs[] = {
        {"4\n", "4\n"},
        {"\xEF\xBB\xBF"
         "12\r\n",
         "12\r\n"},
        {std::string("\xFF\xFE"
                     "4\0\r\0\n\0",
                     8),
         "4\r\n"},
        {std::string("\xFF\xFE"
                     "-\0"
                     "3\0"
                     "1\0\n\0",
                     10),
         "-31\n"},
        {"\xEF\xBB", "\xEF\xBB"}, // the start of a mark, then the end: the reply's own bytes
        {"\xEF"
         "4",
         "\xEF"
         "4"},
        {std::string("\xFF\xFE"
                     "7\0"
                     "8",
                     5),
         "7"}, // a unit cut off by the end
    };
    for (const auto& [input, seen] : inputs) {
        for (const std::size_t piece : {1, 2, 3, 64}) {
            EXPECT_EQ(seen_through_reply_input(input, piece), seen)
                << testing::PrintToString(input) << " in pieces of " << piece;
        }
    }
}

// Windows' Ctrl+Z ends a reply read as bytes where it stands, whatever follows it; in UTF-16LE a
// byte 0x1A is half of a character (U+041A, U+011A, U+1A30) and ends nothing.
TEST(ReplyEncoding, AnEndOfInputByteEndsOnlyAReplyReadAsBytes) {
    constexpr int ctrl_z = 0x1A;
    const std::pair<std::string, std::string> inputs[] = {
        {"4\x1a\n5\n", "4"},
        {"\x1a"
         "3\n",
         ""},
        {"\xEF\xBB\xBF"
         "2\x1a"
         "9",
         "2"},
        {std::string("\xFF\xFE"
                     "\x1a\x04\r\0\n\0"
                     "4\0\r\0\n\0",
                     14),
         "?\r\n4\r\n"},
        {std::string("\xFF\xFE"
                     "\x1a\x01\x30\x1a"
                     "5\0",
                     8),
         "??5"},
    };
    for (const auto& [input, seen] : inputs) {
        for (const std::size_t piece : {1, 2, 3, 64}) {
            EXPECT_EQ(seen_through_reply_input(input, piece, ctrl_z), seen)
                << testing::PrintToString(input) << " in pieces of " << piece;
        }
    }
    // Where the platform has no such byte, it is a byte of the reply like any other.
    EXPECT_EQ(seen_through_reply_input("4\x1a\n", 2), "4\x1a\n");
}

} // namespace
