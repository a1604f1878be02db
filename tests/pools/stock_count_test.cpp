/*
 * Checks the stock count of a pool taken straight from a file on disk, given the file's path and
 * the pool's position in it. Each test writes its XML into a temporary folder and calls
 * countPoolStocks, which must give 0 when the file or the pool cannot be had and must follow the
 * file when it is rewritten.
 */
#include <gtest/gtest.h>

#include <string>

#include "pools/pool_catalogue.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

constexpr PoolFormat kTdx = PoolFormat::Tdx;
constexpr PoolFormat kDzh = PoolFormat::Dzh;

struct CountCase {
    const char* name;
    PoolFormat format;
    std::string children;  // of the pool node at @1/@1/@1/@2
    int count;
};

// The pool under test is the second cell, behind a pool that holds stocks of its own.
std::string fileWithPool(const std::string& children) {
    // Counted by mistake, the first cell would give 2 for Tdx and 3 otherwise, which is wrong for
    // every case below but "stocks only".
    return "<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<root><blocks><cells>"
           "<cell type=\"8\"><head/><stk code=\"1\"/><stk code=\"2\"/></cell>"
           "<cell type=\"8\">" +
           children + "</cell></cells></blocks></root>";
}

TEST(CountPoolStocks, LeavesOutOnlyATdxHeaderChild) {
    // Only direct children count, less one for Tdx when the first is not stk. A head holding two
    // stk, followed by one stk, has two direct children and so gives 1.
    const CountCase cases[] = {
        {"header then three stocks", kTdx, "<head/><stk/><stk/><stk/>", 3},
        {"only a header", kTdx, "<head n=\"1\"/>", 0},
        {"no children", kTdx, "", 0},
        {"stocks only", kTdx, "<stk/><stk/>", 2},
        {"STK is not stk: a header", kTdx, "<STK/><stk/>", 1},
        {"only the first child is tested", kTdx, "<stk/><head/><stk/>", 3},
        {"a header's own children are not counted", kTdx, "<head><stk/><stk/></head><stk/>", 1},
        {"dzh counts every child", kDzh, "<a/><b/><stk/><item/><c/>", 5},
        {"the same tdx pool read as dzh counts its header", kDzh, "<head/><stk/><stk/><stk/>", 4},
        {"dzh with no children", kDzh, "", 0},
        {"no known format counts every child", static_cast<PoolFormat>(0), "<head/><stk/>", 2},
    };
    testing::TempDir dir;
    // One file is overwritten for each case, so a count kept from the case before would show up as
    // well.
    const std::string path = dir.file("pool.xml");
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeBytes(path, fileWithPool(c.children));
        EXPECT_EQ(countPoolStocks(c.format, path, "@1/@1/@1/@2"), c.count);
    }
}

TEST(CountPoolStocks, IsZeroWhenThePoolCannotBeFound) {
    testing::TempDir dir;
    const std::string path = dir.file("pool.xml");
    testing::writeBytes(path, fileWithPool("<stk/><stk/>"));
    EXPECT_EQ(countPoolStocks(kTdx, path, "@1/@1/@1/@2"), 2);  // the file is fine

    struct Missing {
        const char* name;
        std::string path;
        std::string poolPath;
    };
    const Missing cases[] = {
        {"pool position beyond the last cell", path, "@1/@1/@1/@3"},
        {"empty pool path", path, ""},
        {"missing file", dir.file("gone.xml"), "@1/@1/@1/@2"},
        {"empty file path", "", "@1/@1/@1/@2"},
    };
    for (const Missing& c : cases) {
        EXPECT_EQ(countPoolStocks(kTdx, c.path, c.poolPath), 0) << c.name;
    }

    const std::string broken = dir.file("broken.xml");
    // The root is never closed, though the cell with its two stk is complete; counting from a
    // partly parsed tree would give 2 instead of 0.
    testing::writeBytes(broken, "<root><blocks><cells><cell><stk/><stk/></cell></cells></blocks>");
    EXPECT_EQ(countPoolStocks(kDzh, broken, "@1/@1/@1/@1"), 0) << "file that no longer parses";
}

TEST(CountPoolStocks, ReadsTheFileAsItIsNow) {
    testing::TempDir dir;
    const std::string path = dir.file("pool.xml");
    testing::writeBytes(path, fileWithPool("<head/><stk/>"));
    // Sets the starting point: one stock after the header. A result remembered by path would still
    // be 1 after the rewrite below, where 3 is due.
    ASSERT_EQ(countPoolStocks(kTdx, path, "@1/@1/@1/@2"), 1);
    testing::writeBytes(path, fileWithPool("<head/><stk/><stk/><stk/>"));
    EXPECT_EQ(countPoolStocks(kTdx, path, "@1/@1/@1/@2"), 3);
}

}  // namespace
}  // namespace tessivar
