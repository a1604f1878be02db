// The .blk reader and writer: every form other writers leave is read, any other line refuses the whole
// block, and what is written is 通达信's own bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pools/block_file.h"

namespace tessivar {
namespace {

const ListedStock kPufa{Market::Sh, "600000"};
const ListedStock kPingan{Market::Sz, "000001"};
const ListedStock kBeijing{Market::Bj, "920001"};

struct ReadCase {
    const char* fault;
    std::string bytes;
    std::vector<ListedStock> stocks;
};

// Each form a writer leaves must give the same stocks in order: a reader that took the leading CR LF,
// a final line end or a blank line for a stock, or dropped a duplicate, fails one of them.
TEST(BlockFileRead, AcceptsEveryLayoutWritersLeave) {
    const ReadCase cases[] = {
        {"通达信's own CR LF before each stock", "\r\n1600000\r\n0000001", {kPufa, kPingan}},
        {"LF lines with a final line end", "\n1600000\n0000001\n", {kPufa, kPingan}},
        {"no leading blank line, CR LF after each", "1600000\r\n0000001\r\n", {kPufa, kPingan}},
        {"blank lines between and blanks around", "\r\n1600000\r\n\r\n\r\n 2920001\t\r\n", {kPufa, kBeijing}},
        {"a duplicate is kept where it stands", "\r\n1600000\r\n0000001\r\n1600000", {kPufa, kPingan, kPufa}},
        {"an empty block is no stock, not an error", "", {}},
        {"a lone line end is an empty block too", "\r\n", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const BlockFileRead read = readBlockFile(c.bytes);
        ASSERT_TRUE(read.ok) << read.bad.line;
        EXPECT_EQ(read.stocks, c.stocks);
    }
}

struct BadCase {
    const char* fault;
    std::string bytes;
    int line;
    std::string text;
};

// A block read only in part would be written back short: every line that is no market digit and six
// digits refuses the whole block, naming the first such line as the file counts lines.
TEST(BlockFileRead, RefusesAnyOtherLineWithItsNumber) {
    const BadCase cases[] = {
        {"market digit 3", "\r\n1600000\r\n3600000", 3, "3600000"},
        {"six digits alone", "\r\n600000", 2, "600000"},
        {"eight digits", "\n16000001", 2, "16000001"},
        {"a 大智慧 label", "SH600000", 1, "SH600000"},
        {"a byte order mark", "\xEF\xBB\xBF\r\n1600000", 1, "\xEF\xBB\xBF"},
        {"a stray letter after a stock", "1600000\n1600000x\n", 2, "1600000x"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const BlockFileRead read = readBlockFile(c.bytes);
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.stocks.empty());
        EXPECT_EQ(read.bad.line, c.line);
        EXPECT_EQ(read.bad.text, c.text);
    }
    const BlockFileRead read = readBlockFile("\r\n1600000\r\n3600000");
    EXPECT_EQ(blockFileUnreadableMessage("ZX1.blk", read),
              "板块文件 ZX1.blk 第 3 行“3600000”不是股票（应为市场数字 0、1 或 2 加 6 位代码），该板块无法读取");
}

// 通达信 takes a final CR LF or a lone CR LF for a stock: nothing may follow the last digit, and an
// empty block is no bytes at all.
TEST(BlockFileWrite, WritesTdxBytesExactly) {
    EXPECT_EQ(writeBlockFile({}), "");
    EXPECT_EQ(writeBlockFile({kPufa}), "\r\n1600000");
    const std::vector<ListedStock> stocks{kPufa, kPingan, kBeijing, kPufa};
    const std::string bytes = writeBlockFile(stocks);
    EXPECT_EQ(bytes, "\r\n1600000\r\n0000001\r\n2920001\r\n1600000");
    EXPECT_EQ(readBlockFile(bytes).stocks, stocks);
}

}  // namespace
}  // namespace tessivar
