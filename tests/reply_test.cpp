#include "reply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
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
        // Longer than ten digits, both signs: past the cap on the magnitude, never taken for
        // the last number in range.
        {"-21474836480\n", false, reply_outcome::ask_again, 0, reply_problem::out_of_range, 13},
        {"-2147483648123\n", false, reply_outcome::ask_again, 0, reply_problem::out_of_range, 15},
        {"21474836470\n", false, reply_outcome::ask_again, 0, reply_problem::out_of_range, 12},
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

// The dialogue's question as the program runs it, over a standard input that hands `input` over
// in pieces of `piece` bytes (as a pipe may; a terminal gives a line at a time), with a standard
// output and error of its own.
struct dialogue {
    dialogue(std::string given, std::size_t piece_size)
        : input(std::move(given)), piece(piece_size) {}
    std::string input;
    std::size_t piece;
    std::size_t at = 0;
    int reads_after_the_end = 0;
    bool line_at_a_time = false; // a terminal's or console's reads end at a line end
    bool seekable = false;       // a file, which takes back what it is given back
    std::size_t given_back = 0;
    int lines_finished = 0; // a terminal then gives the line feed of CR LF when it is there
    std::string output;
    std::vector<std::string> reports;
};

std::size_t read_piece(void* context, char* bytes, std::size_t capacity) {
    auto& d = *static_cast<dialogue*>(context);
    std::size_t size = std::min({d.piece, capacity, d.input.size() - d.at});
    const std::size_t line_end = d.input.find('\n', d.at);
    if (d.line_at_a_time && line_end != std::string::npos) {
        size = std::min(size, line_end + 1 - d.at);
    }
    std::copy_n(d.input.data() + d.at, size, bytes);
    d.at += size;
    d.reads_after_the_end += size == 0 ? 1 : 0;
    return size;
}
void give_back(void* context, std::size_t count) {
    auto& d = *static_cast<dialogue*>(context);
    d.given_back += count;
    if (d.seekable) {
        d.at -= count;
    }
}
void finish_line(void* context) {
    auto& d = *static_cast<dialogue*>(context);
    ++d.lines_finished;
    if (d.at < d.input.size() && d.input[d.at] == '\n') {
        ++d.at;
    }
}
bool write_text(void* context, const char* text, std::size_t size) {
    static_cast<dialogue*>(context)->output.append(text, size);
    return true;
}
void report_message(void* context, const char* message) {
    static_cast<dialogue*>(context)->reports.emplace_back(message);
}

struct asked {
    std::int32_t rows;
    int prompts;
    std::size_t reports;
    std::size_t left; // bytes of the input never read
};

// The byte that ends the input where it stands, as a platform gives it.
enum class end_mark : std::int8_t { none = -1, ctrl_z = 0x1A };

asked ask(const std::string& input, std::size_t piece, end_mark mark = end_mark::none,
          floyd::reply_source source = floyd::reply_source::file_or_pipe) {
    dialogue d{input, piece};
    d.line_at_a_time = source == floyd::reply_source::keyboard;
    const std::int32_t rows =
        floyd::read_row_count({read_piece, give_back, finish_line, write_text, report_message, &d,
                               static_cast<int>(mark), source});
    EXPECT_LE(d.reads_after_the_end, 1) << "the end of input is read once";
    const std::string prompt = "Input a number : ";
    int prompts = 0;
    for (std::size_t at = d.output.find(prompt); at != std::string::npos;
         at = d.output.find(prompt, at + prompt.size())) {
        ++prompts;
    }
    EXPECT_EQ(d.output.size(), prompt.size() * static_cast<std::size_t>(prompts))
        << "nothing but prompts on standard output";
    return {rows, prompts, d.reports.size(), d.input.size() - d.at};
}

bool operator==(const asked& a, const asked& b) {
    return a.rows == b.rows && a.prompts == b.prompts && a.reports == b.reports && a.left == b.left;
}
std::ostream& operator<<(std::ostream& out, const asked& a) {
    return out << a.rows << " rows after " << a.prompts << " prompts and " << a.reports
               << " reports, " << a.left << " bytes left";
}

TEST(Reply, AsksAgainUntilAUsableNumberComes) {
    dialogue d{"ten\n99999999999\n  \n 6 rows\n", 4096};
    EXPECT_EQ(floyd::read_row_count({read_piece, give_back, finish_line, write_text, report_message,
                                     &d, -1, floyd::reply_source::file_or_pipe}),
              6);
    EXPECT_EQ(d.output, "Input a number : Input a number : Input a number : ");
    const std::vector<std::string> reports = {
        "floyd: that is not a whole number; type one such as 4",
        "floyd: that number is out of range; type one from -2147483648 to 2147483647"};
    EXPECT_EQ(d.reports, reports);
}

// From a file everything after the number is left for the next reader (`{ floyd; read next; } <
// answers`), however the reply is written and in whatever pieces it is read: what was read past
// it is given back. A pipe takes nothing back, and at the keyboard the number's line is read to
// its end.
TEST(Reply, FromAFileEverythingAfterTheNumberIsLeftForTheNextReader) {
    struct file_case {
        const char* name;
        std::string input;
        end_mark mark;
        std::int32_t rows;
        std::string left;
    };
    const std::string utf16_reply("\xff\xfe"
                                  "2\0\n\0n\0e\0x\0t\0",
                                  14);
    const file_case cases[] = {
        {"lines after it", "2\nsecond\nthird\n", end_mark::none, 2, "\nsecond\nthird\n"},
        {"the rest of its line", "7xyz\nnext\n", end_mark::none, 7, "xyz\nnext\n"},
        {"after a refused line", "ten\n3 rows\nnext", end_mark::none, 3, " rows\nnext"},
        {"behind a UTF-8 mark",
         "\xef\xbb\xbf"
         "4\nnext\n",
         end_mark::none, 4, "\nnext\n"},
        {"in UTF-16LE", utf16_reply, end_mark::none, 2, std::string("\n\0n\0e\0x\0t\0", 10)},
        {"an end mark and what follows it",
         "5\x1a"
         "after",
         end_mark::ctrl_z, 5,
         "\x1a"
         "after"},
        {"a block's worth after it", "6\n" + std::string(5000, 'x'), end_mark::none, 6,
         "\n" + std::string(5000, 'x')},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{4096}, std::size_t{3}}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            dialogue d{c.input, piece};
            d.seekable = true;
            EXPECT_EQ(floyd::read_row_count({read_piece, give_back, finish_line, write_text,
                                             report_message, &d, static_cast<int>(c.mark),
                                             floyd::reply_source::file_or_pipe}),
                      c.rows);
            EXPECT_EQ(c.input.substr(d.at), c.left);
        }
    }
    // At the keyboard nothing is given back: the line is the reply's.
    dialogue typed{"4 rows\n", 4096};
    typed.line_at_a_time = true;
    typed.seekable = true;
    EXPECT_EQ(floyd::read_row_count({read_piece, give_back, finish_line, write_text, report_message,
                                     &typed, -1, floyd::reply_source::keyboard}),
              4);
    EXPECT_EQ(typed.given_back, 0U);
}

// At the keyboard a line that ends at a carriage return may have its line feed still to come (a
// serial line sending CR LF, CR as the terminal's end-of-line character): once the CR is the last
// byte in hand, the line feed is asked for, and is not left for the key or the next program.
TEST(Reply, AtTheKeyboardTheLineFeedOfACarriageReturnIsTheLines) {
    struct line_case {
        const char* input;
        std::size_t piece;
        int lines_finished;
        std::size_t left;
    };
    const line_case cases[] = {
        {"4\r\nk", 2, 1, 1},   // the CR the last byte read: its LF is taken, the key left
        {"4\rk", 2, 1, 1},     // no LF follows: nothing more is taken
        {"4\r\nk", 3, 0, 1},   // the LF in hand already, read with the line
        {"4 xy\r\n", 5, 1, 0}, // the rest of the line, then its CR at the end of a read
        {"4\n", 2, 0, 0},      // a line feed alone ends the line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input) + " in pieces of " + std::to_string(c.piece));
        dialogue d{c.input, c.piece};
        EXPECT_EQ(floyd::read_row_count({read_piece, give_back, finish_line, write_text,
                                         report_message, &d, -1, floyd::reply_source::keyboard}),
                  4);
        EXPECT_EQ(d.lines_finished, c.lines_finished);
        EXPECT_EQ(d.input.size() - d.at, c.left);
    }
}

// From a terminal the reply arrives a line at a time, from a pipe in arbitrary pieces; neither
// changes what is asked and answered. This input is a pipe, which takes nothing back: the rest of
// the number's block is gone, and from a pipe in pieces, what is still in the pipe is left.
TEST(Reply, TheQuestionEndsTheSameWhateverPiecesTheReplyComesIn) {
    const std::pair<std::string, asked> cases[] = {
        {"4\n", {4, 1, 0, 0}},  {"\n\n  -3 xyz\n", {-3, 1, 0, 0}}, {"abc\r\n77\r\n", {77, 2, 1, 0}},
        {"", {0, 1, 0, 0}},     // the end of input before any number: no rows
        {"12", {12, 1, 0, 0}},  // a number the end of input ends
        {"- \n", {0, 2, 1, 0}}, // a sign alone is refused, then the input ends
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ask(input, 4096), expected) << testing::PrintToString(input);
        for (const std::size_t piece : {1, 2, 3}) {
            asked got = ask(input, piece);
            got.left = expected.left; // a pipe keeps what was not read yet
            EXPECT_EQ(got, expected) << testing::PrintToString(input) << " in pieces of " << piece;
        }
    }
}

// At the keyboard standard input is the shell's as well: the rest of the number's line is read
// however long it is, so that none of it becomes the shell's next command, and nothing of the
// next line is. From a file or a pipe what the block did not take stays unread.
TEST(Reply, AtTheKeyboardTheRestOfTheNumbersLineIsReadWhateverItsLength) {
    const std::string next_line = "ls\n";
    const std::string spaces = "4" + std::string(4095, ' ') + "echo INJECTED\n" + next_line;
    const std::string letters = "4" + std::string(5000, 'x') + "\n" + next_line;
    const std::string very_long = "4" + std::string(40000, 'x') + "\r\n" + next_line;
    constexpr auto keyboard = floyd::reply_source::keyboard;
    for (const std::string* input : {&spaces, &letters, &very_long}) {
        EXPECT_EQ(ask(*input, 4096, end_mark::none, keyboard), (asked{4, 1, 0, next_line.size()}))
            << input->size() << " bytes";
    }
    EXPECT_EQ(ask("4 rows\n5\n", 4096, end_mark::none, keyboard), (asked{4, 1, 0, 2}));
    EXPECT_EQ(ask("7", 4096, end_mark::none, keyboard), (asked{7, 1, 0, 0}));
    EXPECT_EQ(ask(letters, 4096), (asked{4, 1, 0, letters.size() - 4096}));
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

// A byte-order mark says how the reply is written, and is no part of it, in any pieces.
TEST(ReplyEncoding, TheReplyReadsTheSameInAnyPieces) {
    const std::pair<std::string, asked> inputs[] = {
        {"4\n", {4, 1, 0, 0}},
        {"\xEF\xBB\xBF"
         "12\r\n",
         {12, 1, 0, 0}},
        {std::string("\xFF\xFE"
                     "4\0\r\0\n\0",
                     8),
         {4, 1, 0, 0}},
        {std::string("\xFF\xFE"
                     "-\0"
                     "3\0"
                     "1\0\n\0",
                     10),
         {-31, 1, 0, 0}},
        // The start of a mark, then the end: the reply's own bytes, which are no number.
        {"\xEF\xBB", {0, 2, 1, 0}},
        {"\xEF"
         "4",
         {0, 2, 1, 0}},
        {std::string("\xFF\xFE"
                     "7\0"
                     "8",
                     5),
         {7, 1, 0, 0}}, // a unit cut off by the end
        // A character outside ASCII is no digit, sign or space.
        {std::string("\xFF\xFE"
                     "\x34\x06\n\0"
                     "5\0",
                     8),
         {5, 2, 1, 0}},
    };
    for (const auto& [input, expected] : inputs) {
        for (const std::size_t piece : {1, 2, 3, 4096}) {
            asked got = ask(input, piece);
            got.left = 0;
            EXPECT_EQ(got, expected) << testing::PrintToString(input) << " in pieces of " << piece;
        }
    }
}

// Windows' Ctrl+Z ends a reply read as bytes where it stands, whatever follows it; in UTF-16LE a
// byte 0x1A is half of a character (U+041A, U+011A, U+1A30) and ends nothing.
TEST(ReplyEncoding, AnEndOfInputByteEndsOnlyAReplyReadAsBytes) {
    const std::pair<std::string, asked> inputs[] = {
        {"4\x1a\n5\n", {4, 1, 0, 0}},
        {"\x1a"
         "3\n",
         {0, 1, 0, 0}},
        {"\xEF\xBB\xBF"
         "\x1a"
         "9",
         {0, 1, 0, 0}},
        {"5\x1a", {5, 1, 0, 0}},
        {"x\x1a"
         "9\n",
         {0, 2, 1, 0}},
        {std::string("\xFF\xFE"
                     "\x1a\x04\r\0\n\0"
                     "4\0\r\0\n\0",
                     14),
         {4, 2, 1, 0}},
        {std::string("\xFF\xFE"
                     "\x1a\x01\x30\x1a"
                     "5\0",
                     8),
         {0, 2, 1, 0}},
    };
    for (const auto& [input, expected] : inputs) {
        for (const std::size_t piece : {1, 2, 3, 4096}) {
            asked got = ask(input, piece, end_mark::ctrl_z);
            got.left = 0;
            EXPECT_EQ(got, expected) << testing::PrintToString(input) << " in pieces of " << piece;
        }
    }
    // Where the platform has no such byte, it is a byte of the reply like any other.
    EXPECT_EQ(ask("4\x1a\n", 4096).rows, 4);
    EXPECT_EQ(ask("\x1a"
                  "3\n5\n",
                  4096),
              (asked{5, 2, 1, 0}));
}

} // namespace
