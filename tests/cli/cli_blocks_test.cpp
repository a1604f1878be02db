// tessivar-cli end to end for 通达信 custom blocks: the folder's list in both forms, new / rename / delete,
// count and stocks of block:STEM, and how each refusal exits.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "pools/block_fixture.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

// The listing a script parses: 自选股 first as zxg, the cfg's order, a lost .blk as 0 (and missing in
// JSON), names in UTF-8 with control bytes escaped so that a name cannot split a row.
TEST(CliBlocks, ListsTheFolderInBothForms) {
    BlockFixture fixture;
    fixture.standard();
    fixture.write("ZX3.blk", "\r\n1600000");
    fixture.cfg({{kGbkLong, "ZX1"}, {"a\tb", "ZX3"}, {kGbkShort, "ZX2"}, {kGbkWatch, "GONE"}});
    CliRun run = runCli({"blocks", pathText(fixture.dir.path())});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "zxg\t自选股\t2\nZX1\t长线\t2\nZX3\ta\\tb\t1\nZX2\t短线\t0\nGONE\t观察\t0\n");
    // A stem without its file marks the folder as one this tool may only read.
    EXPECT_EQ(run.err, "该通达信版本的板块目录格式未知，只能读取，不能修改\n");

    run = runCli({"--json", "blocks", fixture.path("blocknew.cfg")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The paths as JSON spells them: a backslash of Windows doubled.
    std::string f;
    for (const char c : fixture.path("")) {
        f += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    EXPECT_EQ(run.out, "[{\"stem\":\"zxg\",\"name\":\"自选股\",\"count\":2,\"file\":\"" + f +
                           "zxg.blk\"},{\"stem\":\"ZX1\",\"name\":\"长线\",\"count\":2,\"file\":\"" + f +
                           "ZX1.blk\"},{\"stem\":\"ZX3\",\"name\":\"a\\u0009b\",\"count\":1,\"file\":\"" + f +
                           "ZX3.blk\"},{\"stem\":\"ZX2\",\"name\":\"短线\",\"count\":0,\"file\":\"" + f +
                           "ZX2.blk\"},{\"stem\":\"GONE\",\"name\":\"观察\",\"count\":0,\"file\":\"" + f +
                           "GONE.blk\",\"missing\":true}]\n");
}

// The three commands in a row, as a script would run them, each seen in the next listing.
TEST(CliBlocks, NewRenameDeleteChangeTheListing) {
    BlockFixture fixture;
    fixture.standard();
    const std::string dir = fixture.folder;
    CliRun run = runCli({"block", "new", dir, "趋势"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "TSV2\n");
    run = runCli({"block", "rename", dir, "tsv2", "趋势二"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    run = runCli({"block", "delete", dir, "ZX1"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = runCli({"blocks", dir});
    EXPECT_EQ(run.out, "zxg\t自选股\t2\nZX2\t短线\t0\nTSV1\t观察\t1\nTSV2\t趋势二\t0\n");
    EXPECT_EQ(run.err, "");
}

// A block's deletion taken back from the command line: undo of blocknew.cfg brings the block back with
// its stocks, a restore's dry run names each block it would change, a block's own file its one line.
TEST(CliBlocks, UndoAndRestoreOfTheCfgBringTheBlocksBack) {
    BlockFixture fixture;
    fixture.standard();
    const std::string dir = fixture.folder;
    const std::string cfg = fixture.path("blocknew.cfg");
    ASSERT_EQ(runCli({"block", "delete", dir, "ZX1"}).status, 0);
    CliRun run = runCli({"restore", "--dry-run", cfg, "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "block:ZX1\tZX1\t长线\t0\t2\n");
    run = runCli({"undo", cfg});
    ASSERT_EQ(run.status, 0) << run.err;
    run = runCli({"blocks", dir});
    EXPECT_EQ(run.out, "zxg\t自选股\t2\nZX1\t长线\t2\nZX2\t短线\t0\nTSV1\t观察\t1\n");
    run = runCli({"restore", "--dry-run", fixture.path("ZX1.blk"), "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "block:ZX1\tZX1\t长线\t2\t2\n");
}

// The stocks of a block as of a pool: 通达信's fields without --format, a 大智慧 label with dzh.
TEST(CliBlocks, CountAndStocksOfABlock) {
    BlockFixture fixture;
    fixture.standard();
    const std::string dir = pathText(fixture.dir.path() / "T0002");
    CliRun run = runCli({"count", dir, "block:ZX1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2\n");
    EXPECT_EQ(runCli({"count", dir, "block:zxg"}).out, "2\n");
    EXPECT_EQ(runCli({"stocks", dir, "block:ZX1"}).out, "1\t600519\n0\t300750\n");
    EXPECT_EQ(runCli({"stocks", "--format", "dzh", dir, "block:ZX1"}).out, "SH600519\nSZ300750\n");
    EXPECT_EQ(runCli({"stocks", "--json", dir, "block:TSV1"}).out, "[{\"setcode\":\"2\",\"code\":\"920001\"}]\n");
    EXPECT_EQ(runCli({"stocks", dir, "block:ZX2"}).out, "");
}

struct FailCase {
    const char* fault;
    std::vector<std::string> args;  // DIR stands for the folder
    int status;
    std::string err;  // the first line of standard error
};

// Each refusal exits 1 with one line, or 2 with the usage, and writes nothing.
TEST(CliBlocks, RefusalsExitWithTheirReason) {
    BlockFixture fixture;
    fixture.standard();
    fixture.write("TSV1.blk", "\r\n2920001\r\n9");
    const std::string long50(50, 'a');
    const FailCase cases[] = {
        {"a name over 49 bytes", {"block", "new", "DIR", long50}, 1, "板块名称最多 49 个字节（约 24 个汉字）"},
        {"自选股 is no block of the cfg", {"block", "delete", "DIR", "zxg"}, 1, "自选股不能重命名或删除"},
        {"an unknown stem", {"block", "rename", "DIR", "NOPE", "x"}, 1, "没有板块 NOPE"},
        {"an unknown block", {"count", "DIR", "block:NOPE"}, 1, "没有板块 NOPE"},
        {"a damaged block",
         {"stocks", "DIR", "block:TSV1"},
         1,
         "板块文件 TSV1.blk 第 3 行“9”不是股票（应为市场数字 0、1 或 2 加 6 位代码），该板块无法读取"},
        {"no blocknew folder", {"blocks", "DIR/zxg.blk"}, 1, "找不到通达信的板块目录（T0002\\blocknew）：DIR/zxg.blk"},
        {"a missing operand", {"block", "new", "DIR"}, 2, "block new 需要 2 个参数，收到 1 个"},
        {"an unknown subcommand", {"block", "copy", "DIR", "x"}, 2, "未知的 block 命令：copy"},
        {"--format with blocks", {"blocks", "--format", "tdx", "DIR"}, 2, "--format 不用于 blocks"},
        {"--mode with a block", {"count", "--mode", "append", "DIR", "block:ZX1"}, 2, "--mode 不用于板块"},
        {"a bad --format", {"count", "--format=xyz", "DIR", "block:ZX1"}, 2, "--format 的值无效：xyz"},
    };
    const std::string before = readBytes(fixture.path("blocknew.cfg"));
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            if (arg.starts_with("DIR")) {
                arg = fixture.folder + arg.substr(3);
            }
            args.push_back(arg);
        }
        std::string expected = c.err;
        if (const std::size_t at = expected.find("DIR"); at != std::string::npos) {
            expected.replace(at, 3, fixture.folder);
        }
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), expected);
    }
    EXPECT_EQ(readBytes(fixture.path("blocknew.cfg")), before);
    EXPECT_FALSE(std::filesystem::exists(fromPathText(fixture.path("TSV2.blk"))));

    // A broker build's cfg whose names match no file is refused as a folder.
    fixture.write("blocknew.cfg", std::string(80, 'x'));
    const CliRun run = runCli({"blocks", fixture.folder});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "该通达信版本的板块目录格式未知，只能读取，不能修改\n");
}

}  // namespace
}  // namespace tessivar::testing
