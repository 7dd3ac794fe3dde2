#include "formatted_triangle.hpp"
#include "triangle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct captured_output {
    std::string text;
    std::vector<std::size_t> block_sizes;
    int fail_after_blocks = -1; // the block with this index is refused
};

bool capture_block(void* context, const char* bytes, std::size_t size) {
    auto& out = *static_cast<captured_output*>(context);
    if (out.fail_after_blocks >= 0 &&
        out.block_sizes.size() == static_cast<std::size_t>(out.fail_after_blocks)) {
        out.block_sizes.push_back(size);
        return false;
    }
    out.block_sizes.push_back(size);
    out.text.append(bytes, size);
    return true;
}

std::string triangle(std::int32_t rows, std::int32_t first_row = 0) {
    captured_output out;
    EXPECT_TRUE(floyd::write_triangle(rows, first_row, {capture_block, &out},
                                      floyd::row_blocks::full_blocks));
    return out.text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the output does not end with a line end";
    return lines;
}

TEST(Triangle, SmallCountsGiveTheExactRows) {
    EXPECT_EQ(triangle(1), "   1\n");
    EXPECT_EQ(triangle(4), "               1\n"
                           "           2   3\n"
                           "       4   5   6\n"
                           "   7   8   9  10\n");
}

TEST(Triangle, NoRowsWriteNothingAtAll) {
    for (const std::int32_t rows : {0, -1, -3, INT32_MIN}) {
        captured_output out;
        EXPECT_TRUE(
            floyd::write_triangle(rows, 0, {capture_block, &out}, floyd::row_blocks::each_row))
            << rows;
        EXPECT_TRUE(out.block_sizes.empty()) << rows;
    }
}

TEST(Triangle, ThreeDigitRowsAllShareOneWidth) {
    const auto lines = lines_of(triangle(14));
    ASSERT_EQ(lines.size(), 14U);
    for (const auto& line : lines) {
        EXPECT_EQ(line.size(), 56U) << line;
    }
    EXPECT_EQ(lines.back().substr(0, 4), "  92");
    EXPECT_EQ(lines.back().substr(52), " 105");
}

TEST(Triangle, FourDigitNumbersRunTogetherFromRow45) {
    const auto lines = lines_of(triangle(45));
    ASSERT_EQ(lines.size(), 45U);
    EXPECT_EQ(lines[43].size(), 180U);
    const std::string& last = lines.back();
    EXPECT_EQ(last.substr(0, 4), " 991");
    EXPECT_NE(last.find(" 998 9991000100110021003"), std::string::npos) << last;
    EXPECT_EQ(last.substr(last.size() - 8), "10341035");
}

TEST(Triangle, FiveDigitNumbersWidenTheirRows) {
    const auto lines = lines_of(triangle(142));
    EXPECT_EQ(lines[139].size(), 4U * 142);      // last number 9870
    EXPECT_EQ(lines[140].size(), 4U * 142 + 12); // 9871 .. 10011: twelve of five digits
    EXPECT_EQ(lines[140].substr(lines[140].size() - 10), "1001010011");
}

// The fast path must agree with one formatted call per cell, including where the widths change
// (rows 45 and 141), where a row crosses the end of an output block, and for a large count.
TEST(Triangle, MatchesTheFormattedReferenceByteForByte) {
    for (const std::int32_t rows : {2, 3, 9, 10, 13, 44, 45, 46, 140, 141, 142, 143, 300, 1500}) {
        ASSERT_EQ(triangle(rows), floyd_test::formatted_triangle(rows)) << rows << " rows";
    }
}

// Each width has its own layout of the hundred cells of a century: rows where the numbers have
// eight digits, the width most of a large triangle is in, and rows starting mid-century.
TEST(Triangle, WideRowsAndRowsStartingMidCenturyMatchTheReference) {
    for (const std::int32_t first_row : {4471, 4472, 4473, 14141, 44720}) {
        SCOPED_TRACE(first_row);
        EXPECT_EQ(triangle(first_row + 3, first_row),
                  floyd_test::formatted_triangle(first_row + 3, floyd_test::from_row{first_row}));
    }
}

TEST(Triangle, NumbersPastTheInt32RangePrintCorrectly) {
    // Row 65536 runs from 2147450881 to 2147516416, across 2147483647.
    const std::string last_row = triangle(65536, 65535);
    EXPECT_EQ(last_row, floyd_test::formatted_triangle(65536, floyd_test::from_row{65535}));
    EXPECT_NE(last_row.find("21474836472147483648"), std::string::npos);
    EXPECT_EQ(last_row.substr(last_row.size() - 11), "2147516416\n");
}

TEST(Triangle, OnATerminalEveryRowIsHandedOverAsItEnds) {
    captured_output out;
    ASSERT_TRUE(floyd::write_triangle(20, 0, {capture_block, &out}, floyd::row_blocks::each_row));
    ASSERT_EQ(out.block_sizes.size(), 20U);
    std::size_t at = 0;
    for (const std::size_t size : out.block_sizes) {
        at += size;
        EXPECT_EQ(out.text[at - 1], '\n');
    }
}

TEST(Triangle, WritesInLargeBlocksOtherwise) {
    captured_output out;
    ASSERT_TRUE(
        floyd::write_triangle(1000, 0, {capture_block, &out}, floyd::row_blocks::full_blocks));
    ASSERT_GT(out.block_sizes.size(), 2U);
    // Blocks do not follow the rows: every one but the last is full, the size of a pipe.
    for (std::size_t i = 0; i + 1 < out.block_sizes.size(); ++i) {
        EXPECT_EQ(out.block_sizes[i], 64U * 1024) << "block " << i;
    }
}

TEST(Triangle, StopsAtTheFirstRefusedBlock) {
    captured_output out;
    out.fail_after_blocks = 1;
    EXPECT_FALSE(
        floyd::write_triangle(1000, 0, {capture_block, &out}, floyd::row_blocks::full_blocks));
    EXPECT_EQ(out.block_sizes.size(), 2U);

    captured_output rows;
    rows.fail_after_blocks = 3;
    EXPECT_FALSE(floyd::write_triangle(50, 0, {capture_block, &rows}, floyd::row_blocks::each_row));
    EXPECT_EQ(rows.block_sizes.size(), 4U);
    EXPECT_EQ(lines_of(rows.text).size(), 3U);
}

} // namespace
