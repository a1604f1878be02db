#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/code_list.h"
#include "pools/stock_names.h"
#include "support/name_tables.h"

namespace tessivar {
namespace {

using testing::kGbkPingAn;
using testing::kGbkShIndex;

// Names as an install's tables would give them, keyed by market digit and code.
class FixedNames final : public StockNames {
public:
    explicit FixedNames(std::map<std::string, std::string> names) : names_(std::move(names)) {}
    [[nodiscard]] const std::string* find(char market, std::string_view code) const override {
        const auto found = names_.find(market + std::string(code));
        return found == names_.end() ? nullptr : &found->second;
    }
    [[nodiscard]] bool empty() const override { return names_.empty(); }

private:
    std::map<std::string, std::string> names_;
};

const FixedNames kNames({{"1000001", kGbkShIndex}, {"0000001", kGbkPingAn}, {"1600000", "A,\"B\""}});

// The name goes last, by market and code (000001 twice), empty where unknown, quoted like any value,
// and only in a CSV; the list reads back as the same stocks, the name column passed over.
TEST(CodeListNames, ACsvEndsWithTheNameColumnAndReadsBackAsTheSameStocks) {
    const std::vector<EntryRecord> tdx{
        {{"setcode", "1"}, {"code", "000001"}, {"now", "3000"}},
        {{"setcode", "0"}, {"code", "000001"}},
        {{"setcode", "1"}, {"code", "600000"}},
        {{"setcode", "2"}, {"code", "920001"}},
    };
    const CodeListWrite csv = writeCodeList(tdx, CodeListKind::Csv, PoolFormat::Tdx, {}, &kNames);
    ASSERT_EQ(csv.status, CodeListWriteStatus::Written);
    EXPECT_EQ(csv.bytes,
              "\xEF\xBB\xBFsetcode,code,indate,intime,inprice,income,now,rise,volume,名称\r\n"
              "1,000001,,,,,3000,,,上证指数\r\n"
              "0,000001,,,,,,,,平安银行\r\n"
              "1,600000,,,,,,,,\"A,\"\"B\"\"\"\r\n"
              "2,920001,,,,,,,,\r\n");
    const CodeListRead read = readCodeList(csv.bytes, CodeListKind::Csv);
    ASSERT_EQ(read.status, CodeListReadStatus::Read);
    EXPECT_EQ(read.stocks,
              (std::vector<ListedStock>{
                  {Market::Sh, "000001"}, {Market::Sz, "000001"}, {Market::Sh, "600000"}, {Market::Bj, "920001"}}));

    const std::vector<EntryRecord> dzh{{{"label", "SZ000001"}}, {{"label", "sh000001"}}};
    EXPECT_EQ(writeCodeList(dzh, CodeListKind::Csv, PoolFormat::Dzh, {}, &kNames).bytes,
              "\xEF\xBB\xBFp,t,label,名称\r\n,,SZ000001,平安银行\r\n,,sh000001,上证指数\r\n");

    for (const CodeListKind kind : {CodeListKind::Blk, CodeListKind::Txt}) {
        EXPECT_EQ(writeCodeList(tdx, kind, PoolFormat::Tdx, {}, &kNames).bytes,
                  writeCodeList(tdx, kind, PoolFormat::Tdx).bytes);
    }
}

// A name that does not convert is left out; the export goes on, since the name is no value of the pool.
TEST(CodeListNames, ANameThatDoesNotConvertLeavesItsCellEmpty) {
    const FixedNames broken(std::map<std::string, std::string>{{"1600000", "\x80\xFF"}});
    const CodeListWrite csv =
        writeCodeList({{{"setcode", "1"}, {"code", "600000"}}}, CodeListKind::Csv, PoolFormat::Tdx, {}, &broken);
    ASSERT_EQ(csv.status, CodeListWriteStatus::Written);
    EXPECT_TRUE(csv.bytes.ends_with("\r\n1,600000,,,,,,,,\r\n")) << csv.bytes;
}

}  // namespace
}  // namespace tessivar
