// tessivar-cli and the names of a 通达信 install: stocks, the dry run's JSON and a CSV export show the
// names of the install that holds the file, and nothing changes for a file outside any install.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "support/name_tables.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

// Pool 1: 上证指数 and 平安银行 (both 000001), a stock without a name in the tables, and one that has a
// name attribute of its own. Pool 2: 600000 and 600519 (in the source install only).
constexpr std::string_view kTdx =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root><pools><cells>"
    "<cell id=\"1\" type=\"8\" text=\"a\"><stk setcode=\"1\" code=\"000001\"/><stk setcode=\"0\" code=\"000001\"/>"
    "<stk setcode=\"1\" code=\"688001\"/><stk setcode=\"1\" code=\"600000\" name=\"mine\"/></cell>"
    "<cell id=\"2\" type=\"8\" text=\"b\"><stk setcode=\"1\" code=\"600000\"/><stk setcode=\"1\" code=\"600519\"/>"
    "</cell></cells></pools></root>\r\n";

// The first label carries its market as a prefix and has to find the same name as setcode 0 with
// code 000001. The second matches no table entry.
constexpr std::string_view kDzh =
    "<root><cells><cell id=\"5\" type=\"200\" text=\"a\"><stk label=\"SZ000001\"/><stk label=\"x\"/></cell>"
    "</cells></root>";

// A small install under tdx, with the pool file inside its T0002/pool folder. The commands get
// only the path of the pool file, so the install has to be found from where that file lies.
class CliNamesTest : public ::testing::Test {
protected:
    CliNamesTest() {
        // Both tables hold code 000001 under different names, so a lookup by code alone would give
        // one of the two stocks the wrong name. The tables also use different record layouts, so
        // both layouts get read.
        writeNameTable(dir_.path() / "tdx", "shs.tnf",
                       nameTable(TableLayout::Record360, {{"000001", kGbkShIndex}, {"600000", kGbkPuFa}}));
        writeNameTable(dir_.path() / "tdx", "szm.tnf", nameTable(TableLayout::Record314, {{"000001", kGbkPingAn}}));
        std::filesystem::create_directories(dir_.path() / "tdx" / "T0002" / "pool");
        pool_ = dir_.write("tdx/T0002/pool/pool.xml", kTdx);
    }

    TempDir dir_;
    std::string pool_;
};

TEST_F(CliNamesTest, StocksShowTheNamesOfTheFilesInstall) {
    // The same bytes as pool_, but outside the install: any difference in output comes from the
    // location alone.
    const std::string outside = dir_.write("outside.xml", kTdx);
    const std::string dzh = dir_.write("tdx/T0002/pool/dzh.xml", kDzh);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // For 600000 the JSON shows the stock's own name attribute, mine, while the --names column
    // shows the table's name. For 688001, which has no name, JSON omits the key but the text form
    // keeps an empty last column. Without --names the text rows stay at two columns, even inside
    // an install.
    const Case cases[] = {
        {{"stocks", "--format", "tdx", pool_, "id:1", "--json"},
         "[{\"setcode\":\"1\",\"code\":\"000001\",\"name\":\"上证指数\"},"
         "{\"setcode\":\"0\",\"code\":\"000001\",\"name\":\"平安银行\"},{\"setcode\":\"1\",\"code\":\"688001\"},"
         "{\"setcode\":\"1\",\"code\":\"600000\",\"name\":\"mine\"}]\n"},
        {{"stocks", "--format", "tdx", pool_, "id:1"}, "1\t000001\n0\t000001\n1\t688001\n1\t600000\n"},
        {{"stocks", "--names", "--format", "tdx", pool_, "id:1"},
         "1\t000001\t上证指数\n0\t000001\t平安银行\n1\t688001\t\n1\t600000\t浦发银行\n"},
        {{"stocks", "--format", "dzh", dzh, "id:5", "--names"}, "SZ000001\t平安银行\nx\t\n"},
        {{"stocks", "--format", "dzh", dzh, "id:5", "--json"},
         "[{\"label\":\"SZ000001\",\"name\":\"平安银行\"},{\"label\":\"x\"}]\n"},
        {{"stocks", "--format", "tdx", outside, "id:2", "--json"},
         "[{\"setcode\":\"1\",\"code\":\"600000\"},{\"setcode\":\"1\",\"code\":\"600519\"}]\n"},
        {{"stocks", "--format", "tdx", outside, "id:2", "--names"}, "1\t600000\t\n1\t600519\t\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 0) << c.out << run.err;
        EXPECT_EQ(run.out, c.out);
        // Finding no install or no name is not worth a warning, so stderr stays empty.
        EXPECT_EQ(run.err, "");
    }
    // Using --names with another command is a usage error, status 2.
    const CliRun misplaced = runCli({"count", "--names", "--format", "tdx", pool_, "id:1"});
    EXPECT_EQ(misplaced.status, 2);
    EXPECT_NE(misplaced.err.find("--names 只用于 stocks"), std::string::npos) << misplaced.err;
}

// The target's install names first; a stock it does not know takes its name from the source's install.
TEST_F(CliNamesTest, DryRunJsonNamesTheEntriesFromTheTargetThenTheSource) {
    // The source's install has its own name for 600000, which would show up in the output if the
    // source were asked first. Only this install knows 600519; its name is 贵州 in GBK.
    writeNameTable(dir_.path() / "other", "shs.tnf",
                   nameTable(TableLayout::Record360, {{"600000", "not this"}, {"600519", "\xB9\xF3\xD6\xDD"}}));
    std::filesystem::create_directories(dir_.path() / "other" / "T0002" / "pool");
    const std::string source = dir_.write("other/T0002/pool/pool.xml", kTdx);
    const CliRun run = runCli(
        {"transfer", "--dry-run", "--json", "--format", "tdx", "--mode", "overwrite", source, "id:2", pool_, "id:1"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Pool 1 goes from 4 stocks to 2: three are removed and 600519 is added. 600000 is in both
    // pools, but only the target's element has a name attribute, so it counts as changed. It is
    // listed with the target table's name, not with mine.
    EXPECT_EQ(run.out,
              "{\"before\":4,\"after\":2,\"added\":[{\"setcode\":\"1\",\"code\":\"600519\",\"name\":\"贵州\"}],"
              "\"removed\":[{\"setcode\":\"1\",\"code\":\"000001\",\"name\":\"上证指数\"},"
              "{\"setcode\":\"0\",\"code\":\"000001\",\"name\":\"平安银行\"},{\"setcode\":\"1\",\"code\":\"688001\"}],"
              "\"changed\":[{\"setcode\":\"1\",\"code\":\"600000\",\"name\":\"浦发银行\"}]}\n");
    EXPECT_EQ(readBytes(pool_), kTdx);

    // A plain list in the temp folder belongs to no install, and the target's tables lack 600519,
    // so the added entry has no name key.
    const std::string list = dir_.write("list.txt", "SH600519\n");
    const CliRun import =
        runCli({"import", "--dry-run", "--json", "--format", "tdx", "--mode", "append", list, pool_, "id:1"});
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_NE(import.out.find("\"added\":[{\"setcode\":\"1\",\"code\":\"600519\"}]"), std::string::npos) << import.out;
}

// The CSV of a pool in an install ends with 名称, and imports back as the same stocks; outside an install
// it stays as it was.
TEST_F(CliNamesTest, CsvExportAddsTheNameColumnAndImportsBack) {
    const std::string csv = dir_.file("out.csv");
    ASSERT_EQ(runCli({"export", "--format", "tdx", pool_, "id:1", csv}).status, 0);
    // The file starts with the UTF-8 byte order mark. These stocks lack the seven attributes after
    // code, so eight commas separate the code from the name. The column takes the table's name for
    // 600000, not its own attribute.
    EXPECT_EQ(
        readBytes(csv),
        "\xEF\xBB\xBFsetcode,code,indate,intime,inprice,income,now,rise,volume,名称\r\n"
        "1,000001,,,,,,,,上证指数\r\n0,000001,,,,,,,,平安银行\r\n1,688001,,,,,,,,\r\n1,600000,,,,,,,,浦发银行\r\n");

    // This target lies outside the install. Its pool 2 held 600000 and 600519 and must end up with
    // the four stocks of pool 1, in the same order.
    const std::string target = dir_.write("target.xml", kTdx);
    ASSERT_EQ(runCli({"import", "--format", "tdx", "--mode", "overwrite", csv, target, "id:2"}).status, 0);
    EXPECT_EQ(runCli({"stocks", "--format", "tdx", target, "id:2"}).out,
              "1\t000001\n0\t000001\n1\t688001\n1\t600000\n");

    const std::string outside = dir_.write("outside.xml", kTdx);
    const std::string plain = dir_.file("plain.csv");
    ASSERT_EQ(runCli({"export", "--format", "tdx", outside, "id:2", plain}).status, 0);
    // Outside an install the name column is missing altogether, not just empty: the rows end after
    // volume, with seven commas behind the code.
    EXPECT_EQ(readBytes(plain),
              "\xEF\xBB\xBFsetcode,code,indate,intime,inprice,income,now,rise,volume\r\n"
              "1,600000,,,,,,,\r\n1,600519,,,,,,,\r\n");
}

}  // namespace
}  // namespace tessivar::testing
