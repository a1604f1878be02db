// tessivar-cli remove, add and move of a 通达信 block (DIR block:STEM): each edit's bytes, with --format
// left out or naming the other layout, the refusals with their exit status and message and nothing
// written, the dry run, and the block's history.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "pools/block_fixture.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

// 长线 (ZX1) holds 600519 twice, as a 覆盖 may leave it.
const std::string kLong = "\r\n1600519\r\n0300750\r\n1600519";

struct Scene {
    BlockFixture blocks;
    Scene() {
        blocks.standard();
        blocks.write("ZX1.blk", kLong);
    }
    [[nodiscard]] std::map<std::string, std::string> everything() const {
        std::map<std::string, std::string> files;
        for (const char* name : {"zxg.blk", "ZX1.blk", "ZX2.blk", "TSV1.blk", "blocknew.cfg"}) {
            files[name] = readBytes(blocks.path(name));
        }
        return files;
    }
    // args with DIR as the blocknew folder.
    [[nodiscard]] std::vector<std::string> with(std::vector<std::string> args) const {
        for (std::string& arg : args) {
            if (arg == "DIR") {
                arg = blocks.folder;
            }
        }
        return args;
    }
};

TEST(CliBlockEdit, EachCommandLeavesTheBlockAsItSays) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string block;  // the file edited
        std::string after;
    };
    const Case cases[] = {
        {"remove takes every entry of the stock", {"remove", "DIR", "block:ZX1", "SH600519"}, "ZX1.blk", "\r\n0300750"},
        {"move takes its first entry",
         {"move", "DIR", "block:ZX1", "600519", "--to", "2"},
         "ZX1.blk",
         "\r\n0300750\r\n1600519\r\n1600519"},
        {"add appends only what is not there, in 通达信's form",
         {"add", "DIR", "block:ZX1", "1600519", "600036.SH", "300750"},
         "ZX1.blk",
         kLong + "\r\n1600036"},
        {"a bare 920 code is 北京, and a 大智慧 --format does not refuse it",
         {"add", "--format", "dzh", "DIR", "block:ZX2", "920001"},
         "ZX2.blk",
         "\r\n2920001"},
        {"--market gives a bare code its market",
         {"add", "--market", "sz", "DIR", "block:zx2", "600001"},
         "ZX2.blk",
         "\r\n0600001"},
        {"removing the last stock leaves 0 bytes",
         {"remove", "--format", "tdx", "DIR", "block:TSV1", "BJ920001"},
         "TSV1.blk",
         ""},
        {"自选股 is a block like the others",
         {"move", "DIR", "block:zxg", "SZ000001", "--to", "1"},
         "zxg.blk",
         "\r\n0000001\r\n1600000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        const CliRun run = runCli(scene.with(c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readBytes(scene.blocks.path(c.block)), c.after);
    }
}

TEST(CliBlockEdit, RefusalsNameTheirReasonAndWriteNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;  // the first line of standard error; for a usage error, its reason
    };
    const Case cases[] = {
        {"remove of a stock the block lacks",
         {"remove", "DIR", "block:ZX1", "SH600519", "SH600036"},
         1,
         "板块中没有这支股票：SH600036"},
        {"move of a stock the block lacks",
         {"move", "DIR", "block:ZX1", "000002", "--to", "1"},
         1,
         "板块中没有这支股票：000002"},
        {"move past the last place", {"move", "DIR", "block:ZX1", "300750", "--to", "4"}, 1, "位置须在 1 到 3 之间"},
        {"a code that is no stock, before anything is read",
         {"add", "DIR", "block:NOPE", "60051X"},
         1,
         "不是股票代码：60051X"},
        {"an unknown block", {"add", "DIR", "block:NOPE", "600519"}, 1, "没有板块 NOPE"},
        {"a line that is no stock",
         {"add", "DIR", "block:ZX2", "600519"},
         1,
         "板块文件 ZX2.blk 第 3 行“9”不是股票（应为市场数字 0、1 或 2 加 6 位代码），该板块无法读取"},
        {"two stocks for move",
         {"move", "DIR", "block:ZX1", "600519", "300750", "--to", "1"},
         2,
         "move 需要 3 个参数，收到 4 个"},
        {"a dry run of move",
         {"move", "--dry-run", "DIR", "block:ZX1", "600519", "--to", "1"},
         2,
         "--dry-run 只用于 transfer、import、restore、remove 和 add"},
        {"move without --to", {"move", "DIR", "block:ZX1", "600519"}, 2, ""},
        {"a pool, not a block, still needs its layout", {"remove", "DIR", "@1", "600519"}, 2, "缺少 --format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.blocks.write("ZX2.blk", "\r\n1600000\r\n9");
        const auto before = scene.everything();
        const CliRun run = runCli(scene.with(c.args));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        if (!c.err.empty()) {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
        }
        EXPECT_EQ(scene.everything(), before);
    }
}

// A folder this tool may only read (a record whose .blk is gone) is never written through one of its
// blocks, nor is a dry run of one promised.
TEST(CliBlockEdit, ABlockOfAFolderReadOnlyIsNeverEdited) {
    Scene scene;
    scene.blocks.cfg({{kGbkLong, "ZX1"}, {kGbkWatch, "GONE"}});
    const auto before = scene.everything();
    for (const std::vector<std::string>& args : {scene.with({"remove", "DIR", "block:ZX1", "600519"}),
                                                 scene.with({"add", "--dry-run", "DIR", "block:zxg", "600036"})}) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "该通达信版本的板块目录格式未知，只能读取，不能修改\n");
    }
    EXPECT_EQ(scene.everything(), before);
}

// The dry run prints what a transfer's dry run prints, in 通达信's fields, and writes nothing; the edit
// is then a version of the .blk that undo takes back.
TEST(CliBlockEdit, DryRunHistoryAndUndo) {
    Scene scene;
    const std::string blk = scene.blocks.path("ZX1.blk");
    const auto before = scene.everything();
    CliRun run = runCli(scene.with({"remove", "--dry-run", "DIR", "block:ZX1", "600519"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "执行前 3 支，执行后 1 支，新增 0 支，移除 2 支，改变 0 支\n-\t1\t600519\n-\t1\t600519\n");
    run = runCli(scene.with({"add", "--dry-run", "--json", "DIR", "block:ZX1", "SZ000001"}));
    EXPECT_EQ(run.out,
              "{\"before\":3,\"after\":4,\"added\":[{\"setcode\":\"0\",\"code\":\"000001\"}],\"removed\":[],"
              "\"changed\":[]}\n");
    EXPECT_EQ(scene.everything(), before);

    run = runCli(scene.with({"remove", "DIR", "block:ZX1", "600519"}));
    ASSERT_EQ(run.status, 0) << run.err;
    run = runCli({"history", blk});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = run.out.substr(0, run.out.find('\n'));
    EXPECT_NE(line.find("\tremove\t\t\t长线\t\t\t3\t1\t"), std::string::npos) << line;
    run = runCli({"undo", blk});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(blk), kLong);
}

}  // namespace
}  // namespace tessivar::testing
