// tessivar-cli end to end for transfers with a 通达信 custom block on a side: block to pool, pool to block
// and block to block in every mode, import into a block, export of one, the refusals, and the history of
// a block's changes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/cli/cli_parts.h"
#include "cli/run_cli.h"
#include "pools/block_fixture.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

// 通达信 layout: pool 强势 (@1/@1/@2/@1) holds 上海 600519 and 深圳 000001.
const std::string kTdxPool =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root><pools><info/><cells>"
    "<cell id=\"1\" type=\"8\" text=\"\xC7\xBF\xCA\xC6\">"
    "<stk setcode=\"1\" code=\"600519\" indate=\"20240103\" intime=\"1400\" inprice=\"1500\" income=\"0\" "
    "now=\"1510\" rise=\"1\" volume=\"5\"/>"
    "<stk setcode=\"0\" code=\"000001\" indate=\"20240102\" intime=\"1000\" inprice=\"12\" income=\"0\" "
    "now=\"12\" rise=\"0\" volume=\"200\"/></cell>"
    "</cells></pools></root>\r\n";

// 大智慧 layout: pool 强势 (@1/@2/@1) holds the same two stocks; pool 名称 (@1/@2/@2) a label of no market.
const std::string kDzhPool =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root><meta/><cells>"
    "<cell id=\"5\" type=\"200\" text=\"\xC7\xBF\xCA\xC6\"><stk p=\"t1\" t=\"1\" label=\"SH600519\"/>"
    "<stk p=\"t2\" t=\"1\" label=\"SZ000001\"/></cell>"
    "<cell id=\"6\" type=\"200\" text=\"\xC3\xFB\xB3\xC6\"><stk p=\"s1\" t=\"2\" label=\"A\"/></cell>"
    "</cells></root>\r\n";

// The block that plays the other side: the same two stocks, in the form another writer leaves (LF, a
// final line end, no leading blank line).
const std::string kOtherBlock = "1600519\n0000001\n";

struct Side {
    const char* name;
    std::vector<std::string> format;  // the --format the pool needs
    std::string file;                 // filled per run: the pool file, or the blocknew folder
    std::string pool;
};

// The folder of blocks beside a 通达信 and a 大智慧 pool file.
struct Scene {
    BlockFixture blocks;
    std::string tdx = blocks.dir.write("tdx.xml", kTdxPool);
    std::string dzh = blocks.dir.write("dzh.xml", kDzhPool);

    Scene() {
        blocks.standard();
        blocks.write("TSV1.blk", kOtherBlock);
    }
    [[nodiscard]] std::map<std::string, std::string> everything() const {
        std::map<std::string, std::string> files{{"tdx", readBytes(tdx)}, {"dzh", readBytes(dzh)}};
        for (const char* name : {"zxg.blk", "ZX1.blk", "ZX2.blk", "TSV1.blk", "blocknew.cfg"}) {
            files[name] = readBytes(blocks.path(name));
        }
        return files;
    }
};

std::vector<std::string> transferArgs(const std::string& mode, const Side& from, const Side& to, bool dryRun) {
    std::vector<std::string> args{"transfer", "--mode", mode};
    if (dryRun) {
        args.emplace_back("--dry-run");
    }
    args.insert(args.end(), from.format.begin(), from.format.end());
    args.insert(args.end(), to.format.begin(), to.format.end());
    args.insert(args.end(), {from.file, from.pool, to.file, to.pool});
    return args;
}

// 自选股 (上海 600000, 深圳 000001, as 通达信 writes it) goes to the other side and comes back, in each mode:
// into the other side by that side's rules, then into 自选股 by a block's, whose bytes are 通达信's form.
// The dry run of the way back writes nothing and announces what the transfer then does.
TEST(CliBlockTransfer, ABlockGoesToEachKindOfSideAndBackInEveryMode) {
    struct Mode {
        std::string mode;
        std::string back;  // 自选股's bytes at the end
        std::string plan;  // the dry run's first line on the way back
    };
    const Mode modes[] = {
        // The round trip of 覆盖 gives back the very bytes.
        {"overwrite", "\r\n1600000\r\n0000001", "执行前 2 支，执行后 2 支，新增 0 支，移除 0 支，改变 0 支"},
        // 追加 keeps 自选股's order, the one new stock behind, 000001 not twice.
        {"append", "\r\n1600000\r\n0000001\r\n1600519", "执行前 2 支，执行后 3 支，新增 1 支，移除 0 支，改变 0 支"},
        // The other side kept 000001 alone, so 自选股 keeps it alone.
        {"intersect", "\r\n0000001", "执行前 2 支，执行后 1 支，新增 0 支，移除 1 支，改变 0 支"},
    };
    for (const Mode& m : modes) {
        for (Side other : {Side{"a 通达信 pool", {"--format", "tdx"}, "", "@1/@1/@2/@1"},
                           Side{"a 大智慧 pool", {"--format", "dzh"}, "", "@1/@2/@1"},
                           Side{"another block", {}, "", "block:TSV1"}}) {
            SCOPED_TRACE(m.mode + " with " + other.name);
            Scene scene;
            other.file = other.format.empty() ? scene.blocks.folder : other.format[1] == "tdx" ? scene.tdx : scene.dzh;
            const Side own{"自选股", {}, pathText(scene.blocks.dir.path()), "block:zxg"};
            CliRun run = runCli(transferArgs(m.mode, own, other, false));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");

            const auto before = scene.everything();
            run = runCli(transferArgs(m.mode, other, own, true));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out.substr(0, run.out.find('\n')), m.plan);
            EXPECT_EQ(scene.everything(), before) << "the dry run wrote";

            run = runCli(transferArgs(m.mode, other, own, false));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(readBytes(scene.blocks.path("zxg.blk")), m.back);
        }
    }
}

// What the other side holds after a block came in: a pool by an import's rules (追加: the source's copy
// wins, at its place), and a block into a block in 通达信's form whatever form it had.
TEST(CliBlockTransfer, TheOtherSideReceivesTheBlockAsAnImportWould) {
    Scene scene;
    const std::string dir = scene.blocks.folder;
    CliRun run = runCli({"transfer", "--format", "dzh", "--mode", "append", dir, "block:ZX1", scene.dzh, "@1/@2/@1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(runCli({"stocks", "--format", "dzh", scene.dzh, "@1/@2/@1"}).out, "SZ000001\nSH600519\nSZ300750\n");
    run = runCli({"transfer", "--format", "tdx", "--mode", "overwrite", dir, "block:ZX1", scene.tdx, "@1/@1/@2/@1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(runCli({"stocks", "--format", "tdx", scene.tdx, "@1/@1/@2/@1"}).out, "1\t600519\n0\t300750\n");
    run = runCli({"transfer", "--mode", "overwrite", dir, "block:TSV1", dir, "block:ZX2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(scene.blocks.path("ZX2.blk")), "\r\n1600519\r\n0000001");
    // An empty source by 覆盖 leaves a block of 0 bytes.
    run = runCli({"transfer", "--mode", "overwrite", dir, "block:ZX2", dir, "block:zxg"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = runCli({"transfer", "--mode", "overwrite", dir, "block:zxg", dir, "block:ZX1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(scene.blocks.path("ZX1.blk")), "\r\n1600519\r\n0000001");
    run = runCli({"--dry-run", "--json", "transfer", "--mode", "overwrite", dir, "block:ZX2", dir, "block:TSV1"});
    EXPECT_EQ(run.out, "{\"before\":2,\"after\":2,\"added\":[],\"removed\":[],\"changed\":[]}\n");
}

// A list into a block and a block out to a list, in 通达信's form, each by the routine a pool's goes by.
TEST(CliBlockTransfer, ImportIntoABlockAndExportOfOne) {
    Scene scene;
    const std::string dir = scene.blocks.folder;
    const std::string list = scene.blocks.dir.write("list.txt", "600036\r\nSZ000001\r\n1#600000\r\n");
    CliRun run = runCli({"import", "--mode", "append", list, dir, "block:ZX2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(scene.blocks.path("ZX2.blk")), "\r\n1600036\r\n0000001\r\n1600000");
    run = runCli({"import", "--dry-run", "--mode", "intersect", list, dir, "block:ZX1"});
    EXPECT_EQ(run.out, "执行前 2 支，执行后 0 支，新增 0 支，移除 2 支，改变 0 支\n-\t1\t600519\n-\t0\t300750\n");

    const std::string out = scene.blocks.dir.file("out.blk");
    run = runCli({"export", dir, "block:ZX1", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(out), "\r\n1600519\r\n0300750");
    run = runCli({"export", "--format", "dzh", dir, "block:ZX1", scene.blocks.dir.file("out.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readBytes(scene.blocks.dir.file("out.txt")).find("SZ300750"), std::string::npos);
}

struct Refusal {
    const char* fault;
    std::vector<std::string> args;  // DIR: the blocknew folder, TDX and DZH: the pool files
    int status;
    std::string err;  // the first line of standard error
};

// Each refusal exits with its reason and leaves every file as it was.
TEST(CliBlockTransfer, RefusalsNameTheirReasonAndWriteNothing) {
    const Refusal cases[] = {
        {"a damaged block as the source",
         {"transfer", "--format", "tdx", "--mode", "append", "DIR", "block:ZX2", "TDX", "@1/@1/@2/@1"},
         1,
         "板块文件 ZX2.blk 第 3 行“9”不是股票（应为市场数字 0、1 或 2 加 6 位代码），该板块无法读取"},
        {"a damaged block as the target",
         {"transfer", "--format", "tdx", "--mode", "append", "TDX", "@1/@1/@2/@1", "DIR", "block:ZX2"},
         1,
         "板块文件 ZX2.blk 第 3 行“9”不是股票（应为市场数字 0、1 或 2 加 6 位代码），该板块无法读取"},
        {"a 北京 stock into a 大智慧 pool",
         {"transfer", "--format", "dzh", "--mode", "append", "DIR", "block:TSV1", "DZH", "@1/@2/@1"},
         1,
         "大智慧状态池暂不能写入北京市场的股票：BJ920001"},
        {"a 大智慧 label of no market into a block",
         {"transfer", "--format", "dzh", "--mode", "append", "DZH", "@1/@2/@2", "DIR", "block:ZX1"},
         1,
         "来源状态池的第 1 支股票（A）没有市场和 6 位代码，无法写入板块"},
        {"an unknown block", {"import", "--mode", "append", "LIST", "DIR", "block:NOPE"}, 1, "没有板块 NOPE"},
        {"an unknown source pool",
         {"transfer", "--format", "tdx", "--mode", "append", "TDX", "@9", "DIR", "block:ZX1"},
         1,
         "来源状态池不存在：@9"},
        {"export onto a block",
         {"export", "DIR", "block:ZX1", "DIR/zxg.blk"},
         1,
         "导出文件是通达信的自选股或自定义板块，导出会覆盖它；请换一个文件名，或用转移把股票写入该板块"},
        {"a pool on the other side needs its layout",
         {"transfer", "--mode", "append", "DIR", "block:ZX1", "TDX", "@1/@1/@2/@1"},
         2,
         "缺少 --format"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.fault);
        Scene scene;
        scene.blocks.write("ZX2.blk", "\r\n1600000\r\n9");
        scene.blocks.write("TSV1.blk", "\r\n1600000\r\n2920001");
        const std::string list = scene.blocks.dir.write("list.txt", "600036\r\n");
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            for (const auto& [name, path] : std::map<std::string, std::string>{
                     {"DIR", scene.blocks.folder}, {"TDX", scene.tdx}, {"DZH", scene.dzh}, {"LIST", list}}) {
                if (arg.starts_with(name)) {
                    arg = path + arg.substr(name.size());
                }
            }
            args.push_back(arg);
        }
        const auto before = scene.everything();
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
        EXPECT_EQ(scene.everything(), before);
    }
}

// A folder this tool may only read (a record whose .blk is gone) is never written through one of its
// blocks, though they are read.
TEST(CliBlockTransfer, ABlockOfAFolderReadOnlyIsRead) {
    Scene scene;
    scene.blocks.cfg({{kGbkLong, "ZX1"}, {kGbkWatch, "GONE"}});
    const std::string dir = scene.blocks.folder;
    const auto before = scene.everything();
    CliRun run = runCli({"transfer", "--mode", "overwrite", dir, "block:zxg", dir, "block:ZX1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "该通达信版本的板块目录格式未知，只能读取，不能修改\n");
    EXPECT_EQ(scene.everything(), before);
    run = runCli({"transfer", "--format", "tdx", "--mode", "overwrite", dir, "block:ZX1", scene.tdx, "@1/@1/@2/@1"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// A block's change is in its .blk's history: listed with its source, undone to the bytes before, and the
// undo itself undone; a restore puts back a version's bytes.
TEST(CliBlockTransfer, HistoryUndoAndRestoreOfABlockTransfer) {
    Scene scene;
    const std::string dir = scene.blocks.folder;
    const std::string blk = scene.blocks.path("ZX1.blk");
    const std::string original = readBytes(blk);
    CliRun run =
        runCli({"transfer", "--format", "tdx", "--mode", "append", scene.tdx, "@1/@1/@2/@1", dir, "block:ZX1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string after = "\r\n1600519\r\n0300750\r\n0000001";
    EXPECT_EQ(readBytes(blk), after);

    run = runCli({"history", blk});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = run.out.substr(0, run.out.find('\n'));
    // history escapes a backslash as `pools` does: a Windows path shows each one doubled.
    std::string shown;
    for (const char c : scene.tdx) {
        shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    EXPECT_NE(line.find("\ttransfer\tappend\t\t长线\t" + shown + "\t1\t2\t3\t"), std::string::npos) << line;

    run = runCli({"undo", blk});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(blk), original);
    run = runCli({"undo", blk});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(blk), after);
    // Version 3 holds the text from before the transfer.
    run = runCli({"restore", blk, "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(blk), original);
}

// Which commands warn while 通达信 runs (the warning itself needs a running TdxW.exe): every write to a
// 通达信 pool or a block, none for a dry run, a 大智慧 pool, a listing or an export.
TEST(CliBlockTransfer, TheWarningGoesWithEveryWriteOfA通达信File) {
    using cli::Command;
    struct Case {
        const char* what;
        Command command;
        PoolFormat format;
        bool dryRun;
        std::vector<std::string> operands;
        bool warns;
    };
    const Case cases[] = {
        {"a transfer into a 通达信 pool", Command::Transfer, PoolFormat::Tdx, false, {"a", "p", "b", "p"}, true},
        {"a transfer into a 大智慧 pool", Command::Transfer, PoolFormat::Dzh, false, {"d", "block:x", "b", "p"}, false},
        {"a 大智慧 pool into a block", Command::Transfer, PoolFormat::Dzh, false, {"a", "p", "d", "block:x"}, true},
        {"a dry run", Command::Transfer, PoolFormat::Tdx, true, {"a", "p", "d", "block:x"}, false},
        {"an import into a block", Command::Import, PoolFormat::Dzh, false, {"l.txt", "d", "block:x"}, true},
        {"an import into a 大智慧 pool", Command::Import, PoolFormat::Dzh, false, {"l.txt", "b", "p"}, false},
        {"an edit of a 通达信 pool", Command::Move, PoolFormat::Tdx, false, {"a", "p", "600000"}, true},
        {"an edit of a 大智慧 pool", Command::Remove, PoolFormat::Dzh, false, {"a", "p", "600000"}, false},
        {"an edit of a block, whatever --format says",
         Command::Add,
         PoolFormat::Dzh,
         false,
         {"d", "block:x", "600000"},
         true},
        {"a dry run of a block's edit", Command::Remove, PoolFormat::Tdx, true, {"d", "block:x", "600000"}, false},
        {"an undo", Command::Undo, PoolFormat::Tdx, false, {"zxg.blk"}, true},
        {"a restore's dry run", Command::Restore, PoolFormat::Tdx, true, {"zxg.blk", "1"}, false},
        {"an export", Command::Export, PoolFormat::Tdx, false, {"d", "block:x", "out.txt"}, false},
        {"a listing", Command::Stocks, PoolFormat::Tdx, false, {"a", "p"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cli::Invocation inv;
        inv.command = c.command;
        inv.format = c.format;
        inv.dryRun = c.dryRun;
        inv.operands = c.operands;
        EXPECT_EQ(cli::writesTdxFile(inv), c.warns);
    }
}

}  // namespace
}  // namespace tessivar::testing
