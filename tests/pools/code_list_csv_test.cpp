/*
 * Checks how a CSV stock list is read: which columns give code and market, how quoting and
 * encodings are handled, and how rows that are no stock are reported. The tests pass the file's
 * bytes to readCodeList as a string and look at the status, the stocks and the bad rows with their
 * line numbers. The code column comes from the header, and the market from the market column, the
 * code's own spelling, the list's market or the numbering of codes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pools/code_list.h"

namespace tessivar {
namespace {

constexpr auto kSh = Market::Sh;
constexpr auto kSz = Market::Sz;
constexpr auto kBj = Market::Bj;
constexpr auto kCsv = CodeListKind::Csv;

// The UTF-8 byte order mark. It must not count as part of the first header name: in the BOM case
// below 代码 is the very first column and still has to be found.
const std::string kBom = "\xEF\xBB\xBF";

// GBK spellings of the Chinese names the cases use.
const std::string kGbkCode = "\xB4\xFA\xC2\xEB";                       // 代码
const std::string kGbkStockCode = "\xB9\xC9\xC6\xB1\xB4\xFA\xC2\xEB";  // 股票代码
const std::string kGbkMarket = "\xCA\xD0\xB3\xA1";                     // 市场
// Serves as a data cell and also as a header name that means nothing to the reader, which makes
// the reader look past it to the code column.
const std::string kGbkName = "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0";       // 浦发银行
const std::string kGbkHu = "\xBB\xA6";                                 // 沪
const std::string kGbkBeijing = "\xB1\xB1\xBE\xA9";                    // 北京

struct CsvCase {
    const char* name;
    std::string csv;
    std::optional<ListedStock> stock;  // of the one data row; nothing: refused
};

// Which column holds the code and which the market, in both encodings.
TEST(CsvList, FindsTheCodeAndMarketColumnsByTheirNames) {
    // Several market cases contradict the numbering on purpose, to show that the column was read:
    // a bare 000001 is a Shenzhen stock, yet with setcode 1 or market SH it becomes the Shanghai
    // index. Where the market cell and the code's own prefix disagree, as in SZ,SH600000, neither
    // wins and the row is refused. An empty or absent market cell is no disagreement; the
    // numbering then decides.
    const CsvCase cases[] = {
        {"code", "code,name\r\n600000,x\r\n", ListedStock{kSh, "600000"}},
        {"CODE in any case", "Name,CODE\r\nx,600000\r\n", ListedStock{kSh, "600000"}},
        {"代码", "名称,代码\r\n浦发银行,600000\r\n", ListedStock{kSh, "600000"}},
        {"证券代码", "证券简称,证券代码\r\n平安银行,000001\r\n", ListedStock{kSz, "000001"}},
        {"股票代码", "序号,股票代码\r\n1,830799\r\n", ListedStock{kBj, "830799"}},
        {"label", "p,t,label\r\n10.5,20240101,SH600519\r\n", ListedStock{kSh, "600519"}},
        {"Symbol", "Symbol,Price\r\nsz000001,10.92\r\n", ListedStock{kSz, "000001"}},
        {"the leftmost named column", "code,label\r\n600000,SZ000001\r\n", ListedStock{kSh, "600000"}},
        {"no name: the first column", "stock,price\r\n600519.SH,1712.5\r\n", ListedStock{kSh, "600519"}},
        {"blanks around names and cells", " name , code \r\n x , 600000 \r\n", ListedStock{kSh, "600000"}},
        {"a UTF-8 BOM before the header", kBom + "代码,名称\r\n600000,浦发银行\r\n", ListedStock{kSh, "600000"}},
        {"GBK 代码", "x," + kGbkCode + "\r\n" + kGbkName + ",600000\r\n", ListedStock{kSh, "600000"}},
        {"GBK 股票代码", kGbkName + "," + kGbkStockCode + "\r\n" + kGbkName + ",000001\r\n",
         ListedStock{kSz, "000001"}},
        {"LF line ends", "code\n600000\n", ListedStock{kSh, "600000"}},
        // The market column, in each spelling of its values.
        {"setcode 1 makes 000001 the SH index", "setcode,code\r\n1,000001\r\n", ListedStock{kSh, "000001"}},
        {"setcode 0", "setcode,code\r\n0,000001\r\n", ListedStock{kSz, "000001"}},
        {"setcode 2", "code,setcode\r\n430047,2\r\n", ListedStock{kBj, "430047"}},
        {"market SH", "market,code\r\nSH,000001\r\n", ListedStock{kSh, "000001"}},
        {"Market sz", "Market,code\r\nsz,600000\r\n", ListedStock{kSz, "600000"}},
        {"市场 沪", "代码,市场\r\n000001,沪\r\n", ListedStock{kSh, "000001"}},
        {"市场 深", "代码,市场\r\n600000,深\r\n", ListedStock{kSz, "600000"}},
        {"市场 京", "代码,市场\r\n510300,京\r\n", ListedStock{kBj, "510300"}},
        {"市场 上海", "代码,市场\r\n000001,上海\r\n", ListedStock{kSh, "000001"}},
        {"市场 深圳", "代码,市场\r\n600000,深圳\r\n", ListedStock{kSz, "600000"}},
        {"市场 北京", "代码,市场\r\n600000,北京\r\n", ListedStock{kBj, "600000"}},
        {"GBK 市场 沪", kGbkCode + "," + kGbkMarket + "\r\n000001," + kGbkHu + "\r\n", ListedStock{kSh, "000001"}},
        {"GBK 市场 北京", kGbkCode + "," + kGbkMarket + "\r\n000001," + kGbkBeijing + "\r\n",
         ListedStock{kBj, "000001"}},
        {"an empty market cell leaves the numbering", "setcode,code\r\n,600000\r\n", ListedStock{kSh, "600000"}},
        {"a short row leaves the numbering", "code,name,market\r\n600000,x\r\n", ListedStock{kSh, "600000"}},
        {"the market agrees with the code's own", "market,code\r\nSH,SH600000\r\n", ListedStock{kSh, "600000"}},
        // A sheet with a numbering column beside a named one: the first market column is the one read.
        {"two market columns that disagree", "代码,市场,setcode\r\n000001,沪,0\r\n", ListedStock{kSh, "000001"}},
        // Refused rows.
        {"an unknown market value", "market,code\r\nHK,600000\r\n", std::nullopt},
        {"a market value in the wrong encoding", kGbkCode + "," + kGbkMarket + "\r\n000001,沪\r\n", std::nullopt},
        {"two markets in one row", "market,code\r\nSZ,SH600000\r\n", std::nullopt},
        {"an empty code beside other cells", "code,name\r\n,x\r\n", std::nullopt},
        {"a row without the code column", "name,code\r\nx\r\n", std::nullopt},
        {"a code the numbering does not place", "code\r\n510300\r\n", std::nullopt},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No list market is given, so a bare code without a market cell rests on the numbering.
        // That is why 510300 is refused here and accepted in the next test.
        const CodeListRead read = readCodeList(c.csv, kCsv);
        if (c.stock) {
            EXPECT_EQ(read.status, CodeListReadStatus::Read);
            EXPECT_EQ(read.stocks, std::vector<ListedStock>{*c.stock});
        } else {
            EXPECT_EQ(read.status, CodeListReadStatus::BadLines);
            // An ASSERT, since the next line indexes the vector. It leaves the whole test, so the
            // cases after a failing one are not run.
            ASSERT_EQ(read.badLines.size(), 1u);
            EXPECT_EQ(read.badLines[0].line, 2);
        }
    }
}

TEST(CsvList, TakesTheListMarketOnlyForBareCodes) {
    // With Shanghai as the list's market, the bare 000001 and 510300 both become Shanghai stocks.
    // A market cell (SZ,000002) and a prefix on the code (SZ000003) are stronger than the list's
    // market, so those two stay in Shenzhen.
    const std::string csv = "market,code\r\n,000001\r\n,510300\r\nSZ,000002\r\n,SZ000003\r\n";
    const CodeListRead read = readCodeList(csv, kCsv, kSh);
    EXPECT_EQ(read.status, CodeListReadStatus::Read);
    EXPECT_EQ(read.stocks,
              (std::vector<ListedStock>{{kSh, "000001"}, {kSh, "510300"}, {kSz, "000002"}, {kSz, "000003"}}));
}

// A list saved without a header must not lose its first stock to it.
TEST(CsvList, ReadsAFirstLineThatIsAStockAsData) {
    // The first line names no known column and its first cell reads as a stock, so it is data.
    // Compare the header stock,price above: its first cell is no stock, so that line is skipped
    // and only the first column's position is kept.
    const CodeListRead read = readCodeList("600000,浦发银行\r\n000001,平安银行\r\n", kCsv);
    EXPECT_EQ(read.status, CodeListReadStatus::Read);
    EXPECT_EQ(read.stocks, (std::vector<ListedStock>{{kSh, "600000"}, {kSz, "000001"}}));
}

TEST(CsvList, ReadsQuotedFields) {
    // In the first data row the comma inside the quotes does not split the cell and a doubled
    // quote stands for one. In the next the line end belongs to the name, and the blanks around
    // the quoted code are dropped. The row of commas holds no cell with text, so it is passed over
    // and not reported. The last row mixes a quoted and a bare cell.
    const std::string csv =
        "\"name\",\"code\"\r\n"
        "\"a, \"\"b\"\"\",\"600000\"\r\n"
        "\"two\r\nlines\", \"000001\" \r\n"
        ",,\r\n"
        "\"x\",830799\r\n";
    const CodeListRead read = readCodeList(csv, kCsv);
    EXPECT_EQ(read.status, CodeListReadStatus::Read);
    EXPECT_EQ(read.stocks, (std::vector<ListedStock>{{kSh, "600000"}, {kSz, "000001"}, {kBj, "830799"}}));
}

// Lines are counted in the file, so a quoted line end moves the numbers on; a row is named by its text.
TEST(CsvList, NamesBadRowsByTheirFirstLine) {
    const std::string csv =
        "name,code\r\n"
        "\"two\nlines\",600000\r\n"
        "bad,XYZ\r\n"
        "\r\n"
        "\"open,000001\r\n"
        "600001\r\n";
    const CodeListRead read = readCodeList(csv, kCsv);
    EXPECT_EQ(read.status, CodeListReadStatus::BadLines);
    ASSERT_EQ(read.badLines.size(), 2u);
    EXPECT_EQ(read.badLines[0].line, 4);
    EXPECT_EQ(read.badLines[0].text, "bad,XYZ");
    EXPECT_EQ(read.badLines[1].line, 6);  // the quote is never closed: the rest of the file is that row
    // The text is raw: the opening quote and the line ends swallowed by the field are still in it.
    EXPECT_EQ(read.badLines[1].text, "\"open,000001\r\n600001\r\n");
}

TEST(CsvList, TellsTheEncodingOfItsBadRows) {
    const struct {
        const char* name;
        std::string csv;
        CodeListTextEncoding encoding;
        // The bad row's bytes as the file has them, not converted; the caller needs the reported
        // encoding to show them. The BOM is not part of it.
        std::string badText;
    } cases[] = {
        {"UTF-8 with a BOM", kBom + "code,name\r\nbad,浦发银行\r\n", CodeListTextEncoding::Utf8, "bad,浦发银行"},
        {"UTF-8 without a BOM", "code,name\r\nbad,浦发银行\r\n", CodeListTextEncoding::Utf8, "bad,浦发银行"},
        {"GBK", "code,name\r\nbad," + kGbkName + "\r\n", CodeListTextEncoding::Gbk, "bad," + kGbkName},
    };
    // Without a BOM the bytes decide. The GBK name starts with C6 D6, which cannot be UTF-8, since
    // D6 is no continuation byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CodeListRead read = readCodeList(c.csv, kCsv);
        EXPECT_EQ(read.encoding, c.encoding);
        ASSERT_EQ(read.badLines.size(), 1u);
        EXPECT_EQ(read.badLines[0].text, c.badText);
    }
}

TEST(CsvList, NamesAHeaderWithAnOpenQuote) {
    const CodeListRead read = readCodeList("\"code,name\r\n600000,x\r\n", kCsv);
    EXPECT_EQ(read.status, CodeListReadStatus::BadLines);
    ASSERT_EQ(read.badLines.size(), 1u);
    EXPECT_EQ(read.badLines[0].line, 1);
}

}  // namespace
}  // namespace tessivar
