// tessivar-cli remove, add and move attacked from outside: every hazard at the pool file is refused with
// exit 1 and one line that says why, the file and its history byte for byte; commands run at once on
// one folder never lose one another's change; a stock the pool's layout cannot take is named.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_cli.h"
#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/save_hazards.h"
#include "transfer/transfer_messages.h"

namespace tessivar::testing {
namespace {

std::string stk(const std::string& setcode, const std::string& code) {
    return "<stk setcode=\"" + setcode + "\" code=\"" + code + "\"/>";
}

std::string tdx(const std::string& stocks) {
    return "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root><pools><info/><cells>"
           "<cell id=\"1\" type=\"8\" text=\"a\"><head/>" +
           stocks + "</cell></cells></pools></root>\r\n";
}

const std::string kPool = tdx(stk("1", "600000") + stk("0", "000001"));

class RefusedEditCommand : public ::testing::TestWithParam<SaveHazard> {};

// The command first lists the file to find the pool, so a file it cannot read is said as it is; what
// only the save finds is said by the save's own message.
TEST_P(RefusedEditCommand, ExitsOneWithOneLineAndWritesNothing) {
    SaveScene scene("t.xml", kPool);
    GetParam().arrange(scene);
    const auto before = scene.everything();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"remove", "--dry-run"}, std::vector<std::string>{"remove"},
          std::vector<std::string>{"move", "--to", "1"}}) {
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--format", "tdx", scene.target, "id:1", "SZ000001"});
        SCOPED_TRACE(args.front() + " " + args[1]);
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 1) << run.err;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(transferMessage(GetParam().expected)) + "\n");
        EXPECT_EQ(scene.everything(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Hazards, RefusedEditCommand, ::testing::ValuesIn(saveHazards(kPool)), hazardName);

// Each command holds the folder from its read to its replace: of commands run at once each either adds its
// stock or is refused as running, and no added stock is lost to a command that read the text before it.
TEST(CliEditAttack, CommandsAtOnceNeverLoseOneAnothersChange) {
    constexpr int kCommands = 6;
    TempDir dir;
    const std::string file = dir.write("t.xml", kPool);
    std::vector<CliRun> runs(kCommands);
    std::vector<std::thread> commands;
    for (int k = 0; k < kCommands; ++k) {
        commands.emplace_back([&, k] {
            runs[k] = runCli({"add", "--format", "tdx", file, "id:1", "SH60010" + std::to_string(k)});
        });
    }
    for (std::thread& t : commands) {
        t.join();
    }
    std::string expected = "1\t600000\n0\t000001\n";
    int done = 0;
    std::vector<std::string> added;
    for (int k = 0; k < kCommands; ++k) {
        if (runs[k].status == 0) {
            ++done;
            added.push_back("1\t60010" + std::to_string(k) + "\n");
        } else {
            EXPECT_EQ(runs[k].status, 1);
            EXPECT_EQ(runs[k].err, std::string(transferMessage(TransferResult::TransferRunning)) + "\n");
        }
    }
    const std::string stocks = runCli({"stocks", "--format", "tdx", file, "id:1"}).out;
    for (const std::string& line : added) {
        EXPECT_NE(stocks.find(line), std::string::npos) << line << " was lost:\n" << stocks;
    }
    EXPECT_EQ(std::count(stocks.begin(), stocks.end(), '\n'), 2 + done) << stocks;
    EXPECT_EQ(fileHistory(file).size(), static_cast<std::size_t>(done));
}

// No label form for 北京 is known to 大智慧: `add` refuses the stock by name before anything is read.
TEST(CliEditAttack, A北京StockIsNotAddedToA大智慧Pool) {
    TempDir dir;
    const std::string before =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root><meta/><cells>"
        "<cell id=\"5\" type=\"200\" text=\"p\"><stk label=\"SH600000\"/></cell></cells></root>\r\n";
    const std::string file = dir.write("d.xml", before);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"add", "--dry-run"}, std::vector<std::string>{"add"},
          std::vector<std::string>{"add", "--market", "bj"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--format", "dzh", file, "id:5", "SH600001"});
        args.push_back(options.size() == 3 ? "920001" : "BJ920001");
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "大智慧状态池暂不能写入北京市场的股票：BJ920001\n");
        EXPECT_EQ(readBytes(file), before);
        EXPECT_TRUE(fileHistory(file).empty());
    }
    // 通达信 has a market digit for it.
    const std::string tdxFile = dir.write("t.xml", kPool);
    EXPECT_EQ(runCli({"add", "--format", "tdx", tdxFile, "id:1", "BJ920001"}).status, 0);
}

}  // namespace
}  // namespace tessivar::testing
