// Codes pasted into the stock window: a column from a spreadsheet or a web page in any list form, or rows
// copied from a stock window with their heads, which must paste back as the same stocks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pools/code_paste.h"

namespace tessivar {
namespace {

struct PasteCase {
    const char* what;
    std::string text;
    std::optional<Market> market;
    std::vector<ListedStock> stocks;
};

TEST(PastedCodes, ReadEveryFormAListTakes) {
    const PasteCase cases[] = {
        {"one code in each form, one per line",
         "SH600000\r\n000001.SZ\r\n2920001\r\n",
         {},
         {{Market::Sh, "600000"}, {Market::Sz, "000001"}, {Market::Bj, "920001"}}},
        {"a bare code by its number", "600519", {}, {{Market::Sh, "600519"}}},
        {"a bare code by the market given", "000001", Market::Sh, {{Market::Sh, "000001"}}},
        {"a column with blank lines and blanks",
         "\n  600000 \n\n300750\n",
         {},
         {{Market::Sh, "600000"}, {Market::Sz, "300750"}}},
        // What a stock window's Ctrl+C gives: heads first, 市场 as a word, TAB between the fields.
        {"rows copied from a stock window",
         "市场\t代码\t名称\t加入价\r\n上海\t000001\t上证指数\t1.5\r\n深圳\t000001\t平安银行\t"
         "\r\n北京\t920001\t\t\r\n",
         {},
         {{Market::Sh, "000001"}, {Market::Sz, "000001"}, {Market::Bj, "920001"}}},
        {"a spreadsheet column under 证券代码",
         "证券代码\n600000\n000002\n",
         {},
         {{Market::Sh, "600000"}, {Market::Sz, "000002"}}},
        {"a head line with a comma inside a field stays one field",
         "code\tnote\n600000\ta, b\n",
         {},
         {{Market::Sh, "600000"}}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CodeListRead read = readPastedCodes(c.text, c.market);
        EXPECT_EQ(read.status, CodeListReadStatus::Read);
        EXPECT_EQ(read.stocks, c.stocks);
    }
}

TEST(PastedCodes, AnythingThatIsNoStockIsRefusedWhole) {
    for (const std::string text : {"600000\nhello\n", "代码\t名称\nABC\tx\n", "   \n"}) {
        SCOPED_TRACE(text);
        const CodeListRead read = readPastedCodes(text);
        EXPECT_NE(read.status, CodeListReadStatus::Read);
        EXPECT_TRUE(read.stocks.empty());
    }
}

}  // namespace
}  // namespace tessivar
