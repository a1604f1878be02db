// tessivar-cli remove, add and move end to end: codes in every form a list takes, the contract's exit
// statuses and messages, and that a refused command leaves the file byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "platform/history.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

// 通达信, one pool with a header child; a 大智慧 file with one pool.
std::string tdx(const std::string& stocks) {
    // The stocks go behind the header child, inside the one pool that id:1 names. The header is no
    // stock: a pool with two stocks has three children, yet the last place for a move is 2.
    return "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root><pools><info/><cells>"
           "<cell id=\"1\" type=\"8\" text=\"a\"><head/>" +
           stocks + "</cell></cells></pools></root>\r\n";
}

// Values are put in without XML escaping, so pass plain digits only.
std::string stk(const std::string& setcode, const std::string& code) {
    return "<stk setcode=\"" + setcode + "\" code=\"" + code + "\"/>";
}

// One command line cut in two, because FILE and the pool stand between the options and the codes.
struct EditCase {
    const char* what;
    std::vector<std::string> args;   // before FILE
    std::vector<std::string> after;  // after FILE POOL
    std::string stocks;              // `stocks` after it
};

TEST(CliEdit, EachCommandLeavesThePoolAsItSays) {
    // One stock for each market digit: 1 is what SH names, 0 is SZ and 2 is BJ.
    const std::string before = tdx(stk("1", "600000") + stk("0", "000001") + stk("2", "920001"));
    // The add case shows both rules of add: 1600001 is digit 1 plus code 600001 and goes to the
    // end, while SH600000 is already in the pool and keeps its first place.
    const EditCase cases[] = {
        {"remove in three forms", {"remove", "--format", "tdx"}, {"600000.SH", "SZ000001"}, "2\t920001\n"},
        {"remove of a bare code by --market",
         {"remove", "--format", "tdx", "--market", "sz"},
         {"000001"},
         "1\t600000\n2\t920001\n"},
        {"add behind, an old stock untouched",
         {"add", "--format", "tdx"},
         {"1600001", "SH600000"},
         "1\t600000\n0\t000001\n2\t920001\n1\t600001\n"},
        {"move to the top",
         {"move", "--format", "tdx", "--to", "1"},
         {"BJ920001"},
         "2\t920001\n1\t600000\n0\t000001\n"},
    };
    // A new folder for each case keeps the history count below at what this one command wrote.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.write("t.xml", before);
        std::vector<std::string> args = c.args;
        args.push_back(file);
        args.emplace_back("id:1");
        args.insert(args.end(), c.after.begin(), c.after.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // The result is read back through the stocks command, so the order of the stocks is
        // checked along with their presence.
        EXPECT_EQ(runCli({"stocks", "--format", "tdx", file, "id:1"}).out, c.stocks);
        // A command makes one history entry however many stocks it names; the first case removes
        // two.
        EXPECT_EQ(fileHistory(file).size(), 1U);
    }
}

TEST(CliEdit, RefusalsWriteNothing) {
    const std::string before = tdx(stk("1", "600000") + stk("0", "000001"));
    // A case with status 2 has an empty err, which is not compared; such a case pins the exit
    // status and the untouched file.
    struct Refusal {
        const char* what;
        std::vector<std::string> args;  // FILE and POOL go after the command's options
        std::vector<std::string> codes;
        int status;
        std::string err;
    };
    // In the first case SH600001 is valid and comes before the bad code, so a command that wrote
    // stock by stock would fail the byte check. The pool has two stocks, which makes 0 and 3 the
    // nearest places outside the range.
    const Refusal cases[] = {
        {"a code that is no stock", {"add", "--format", "tdx"}, {"SH600001", "60000X"}, 1, "不是股票代码：60000X\n"},
        {"remove of a stock not there",
         {"remove", "--format", "tdx"},
         {"SH600009"},
         1,
         "状态池中没有这支股票：SH600009\n"},
        {"move of a stock not there",
         {"move", "--format", "tdx", "--to", "1"},
         {"SZ000002"},
         1,
         "状态池中没有这支股票：SZ000002\n"},
        {"move past the end", {"move", "--format", "tdx", "--to", "3"}, {"SZ000001"}, 1, "位置须在 1 到 2 之间\n"},
        {"move to 0", {"move", "--format", "tdx", "--to", "0"}, {"SZ000001"}, 1, "位置须在 1 到 2 之间\n"},
        {"move without --to", {"move", "--format", "tdx"}, {"SZ000001"}, 2, ""},
        {"remove without a code", {"remove", "--format", "tdx"}, {}, 2, ""},
        {"--to on remove", {"remove", "--format", "tdx", "--to", "1"}, {"SZ000001"}, 2, ""},
        {"--dry-run on move", {"move", "--dry-run", "--format", "tdx", "--to", "1"}, {"SZ000001"}, 2, ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.write("t.xml", before);
        std::vector<std::string> args = c.args;
        args.push_back(file);
        args.emplace_back("id:1");
        args.insert(args.end(), c.codes.begin(), c.codes.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 1) {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(readBytes(file), before);
        // A refused command must not leave a history entry either, since a later undo or restore
        // would offer a change that never happened.
        EXPECT_TRUE(fileHistory(file).empty());
    }
}

TEST(CliEdit, DryRunPrintsWhatATransfersDryRunPrints) {
    TempDir dir;
    const std::string before = tdx(stk("1", "600000") + stk("0", "000001"));
    const std::string file = dir.write("t.xml", before);
    const CliRun text = runCli({"remove", "--dry-run", "--format", "tdx", file, "id:1", "SZ000001"});
    EXPECT_EQ(text.status, 0) << text.err;
    // Only the summary line is compared here; the row of the removed stock is searched for below
    // as sign, setcode and code.
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "执行前 2 支，执行后 1 支，新增 0 支，移除 1 支");
    EXPECT_NE(text.out.find("-\t0\t000001\n"), std::string::npos);
    // This runs on the same file after the dry removal and still counts 2 before, then 2 + 1 = 3
    // after.
    const CliRun json = runCli({"add", "--dry-run", "--json", "--format", "tdx", file, "id:1", "SH600001"});
    EXPECT_EQ(json.out,
              "{\"before\":2,\"after\":3,\"added\":[{\"setcode\":\"1\",\"code\":\"600001\"}],\"removed\":[],"
              "\"changed\":[]}\n");
    EXPECT_EQ(readBytes(file), before);
}

}  // namespace
}  // namespace tessivar::testing
