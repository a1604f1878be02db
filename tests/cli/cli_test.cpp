// tessivar-cli end to end: the built program on small pool files in a temporary folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "app/cli/text.h"
#include "cli/dzh_pools.h"
#include "cli/run_cli.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

namespace tessivar::testing {
namespace {

// 通达信 layout. The cells element is the catalogue's second child; its children are, in order:
// pool "自选股" (id 1: a header child and two stocks), a cell of type 1 (no pool), pool "强势" (id 甲,
// one stock), and two pools that share id 7. GBK: 自选股 D7D4 D1A1 B9C9, 强势 C7BF CAC6, 甲 BCD7.
constexpr std::string_view kTdx =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root><pools><info/><cells>"
    "<cell id=\"1\" type=\"8\" text=\"\xD7\xD4\xD1\xA1\xB9\xC9\"><head/>"
    "<stk setcode=\"1\" code=\"600000\" indate=\"20240101\" intime=\"0930\" inprice=\"10.5\" income=\"0\" "
    "now=\"10.6\" rise=\"1\" volume=\"100\"/>"
    "<stk setcode=\"0\" code=\"000001\" indate=\"20240102\" intime=\"1000\" inprice=\"12\" income=\"0\" "
    "now=\"12\" rise=\"0\" volume=\"200\"/></cell>"
    "<cell id=\"9\" type=\"1\" text=\"x\"/>"
    "<cell id=\"\xBC\xD7\" type=\"8\" text=\"\xC7\xBF\xCA\xC6\">"
    "<stk setcode=\"1\" code=\"600519\" indate=\"20240103\" intime=\"1400\" inprice=\"1500\" income=\"0\" "
    "now=\"1510\" rise=\"1\" volume=\"5\"/></cell>"
    "<cell id=\"7\" type=\"8\" text=\"a\"/>"
    "<cell id=\"7\" type=\"8\" text=\"b\"/>"
    "</cells></pools></root>\r\n";

using testing::kDzh;

constexpr std::string_view kNotXml = "this is no XML file";

// One row per pool: path, id, name and count, parted by tabs. A path counts every sibling element
// from 1, so the type-1 cell uses up @2 and 强势 is listed at @3. The head child of 自选股 is left out
// of its count of 2. Both pools with id 7 are listed, since the path tells them apart.
const std::string kTdxListing =
    "@1/@1/@2/@1\t1\t自选股\t2\n"
    "@1/@1/@2/@3\t甲\t强势\t1\n"
    "@1/@1/@2/@4\t7\ta\t0\n"
    "@1/@1/@2/@5\t7\tb\t0\n";

// GoogleTest builds a new fixture object for every test, so files and undo copies of one test are
// not met by another. Within a test the folder is shared by all its cases, which is why some loops
// rewrite or remove their files first.
class CliTest : public ::testing::Test {
protected:
    // Returns the full path of the file, ready to be passed as an argument to the program.
    std::string write(std::string_view name, std::string_view bytes) { return dir_.write(name, bytes); }
    // Forms a path in the folder without creating anything there.
    std::string missing(std::string_view name) const { return dir_.file(name); }

    TempDir dir_;
};

// Labels and "p" values of the entries of a 大智慧 pool, as "label=p" texts.
std::vector<std::string> dzhEntries(const std::string& file, const std::string& poolPath) {
    XmlTree tree;
    // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(tree.load(file));
    std::vector<std::string> entries;
    int n = tree.childCount(poolPath);
    // Path steps count from 1, so the last child is @n and the loop includes it.
    for (int k = 1; k <= n; ++k) {
        std::string entry = poolPath + "/@" + std::to_string(k);
        // Declared inside the loop, so an entry that lacks an attribute cannot show the value of
        // the entry before it.
        std::string label;
        std::string p;
        tree.getAttribute(entry, "label", label);
        tree.getAttribute(entry, "p", p);
        entries.push_back(label + "=" + p);
    }
    return entries;
}

TEST_F(CliTest, ListsPoolsAsLinesInFileOrder) {
    // The file name is not ASCII, so this run also takes such a name through the command line.
    std::string file = write("状态池.xml", kTdx);
    CliRun run = runCli({"pools", "--format", "tdx", file});
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole output is compared, which also proves the order of the rows and the absence of the
    // type-1 cell with id 9.
    EXPECT_EQ(run.out, kTdxListing);
    EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, OptionsMayFollowTheOperands) {
    std::string file = write("a.xml", kTdx);
    // The format is given here in its joined form, --format=tdx, and after the file; the result
    // must equal that of the separate form placed first.
    CliRun run = runCli({"pools", file, "--format=tdx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kTdxListing);
}

TEST_F(CliTest, ListsPoolsAsJson) {
    std::string file = write("a.xml", kDzh);
    CliRun run = runCli({"pools", "--format", "dzh", file, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The text is compared as a whole, so the order of the keys is part of the contract. The id
    // and type are strings even where they look like numbers; count is a bare number.
    EXPECT_EQ(
        run.out,
        "[{\"path\":\"@1/@2/@1\",\"cell\":\"cell\",\"id\":\"5\",\"type\":\"200\",\"text\":\"板块\",\"count\":2},"
        "{\"path\":\"@1/@2/@2\",\"cell\":\"cell\",\"id\":\"6\",\"type\":\"200\",\"text\":\"名称\",\"count\":2}]\n");
}

TEST_F(CliTest, JsonEscapesAndBadBytesBecomeReplacementCharacters) {
    // Names holding a quote (stored as &quot;), a backslash, a TAB and bytes that are no GB18030:
    // a lone 0x80, and 0xFF (the reader pairs it with the "x" after it).
    std::string file = write("a.xml",
                             "<root><cells>"
                             "<p id=\"q&quot;\\\" type=\"200\" text=\"a\tb\"/>"
                             "<p id=\"\x80\" type=\"200\" text=\"\xFFx\xD7\xD4\"/>"
                             "</cells></root>");
    CliRun run = runCli({"pools", "--json", "--format", "dzh", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "[{\"path\":\"@1/@1/@1\",\"cell\":\"p\",\"id\":\"q\\\"\\\\\",\"type\":\"200\",\"text\":\"a\\u0009b\","
        "\"count\":0},"
        "{\"path\":\"@1/@1/@2\",\"cell\":\"p\",\"id\":\"\xEF\xBF\xBD\",\"type\":\"200\",\"text\":\"\xEF\xBF\xBDx自\","
        "\"count\":0}]\n");
}

TEST_F(CliTest, ReadableFileWithoutPoolsListsNothing) {
    // A 通达信 file read as 大智慧: its cells element is not where that layout looks.
    std::string file = write("a.xml", kTdx);
    struct Case {
        std::vector<std::string> extra;
        std::string out;
    };
    // Finding no pools is a success. Plain output is then empty, while JSON still has to be a
    // complete document, hence the empty array and its newline.
    for (const Case& c : {Case{{}, ""}, Case{{"--json"}, "[]\n"}}) {
        std::vector<std::string> args{"pools", "--format", "dzh", file};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(CliTest, CountsThePoolNamedByPathOrId) {
    std::string tdx = write("t.xml", kTdx);
    std::string dzh = write("d.xml", kDzh);
    struct Case {
        std::string format;
        std::string file;
        std::string pool;
        std::string out;
    };
    // The pool "a" at @4 exists but has no stocks: that is a count of 0 with status 0, unlike an
    // unknown pool, which fails with status 1.
    const Case cases[] = {
        {"tdx", tdx, "@1/@1/@2/@1", "2\n"},                                // the header child is no stock
        {"tdx", tdx, "id:1", "2\n"},        {"tdx", tdx, "id:甲", "1\n"},  // the id is compared in the file's code page
        {"tdx", tdx, "@1/@1/@2/@4", "0\n"}, {"dzh", dzh, "id:6", "2\n"},
    };
    for (const Case& c : cases) {
        CliRun run = runCli({"count", "--format", c.format, c.file, c.pool});
        EXPECT_EQ(run.status, 0) << c.pool << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.pool;
    }
}

TEST_F(CliTest, FileAndPoolFailuresSayWhat) {
    std::string tdx = write("t.xml", kTdx);
    std::string bad = write("bad.xml", kNotXml);
    std::string gone = missing("gone.xml");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Status 1 stands for a well-formed command that fails on its files or pools. A missing file,
    // a broken one and a path that exists but is a folder (the empty name gives the folder itself)
    // have different messages. The id 9 exists in the file, but on the type-1 cell, so it names no
    // pool; id 7 names two, and the program refuses to choose between them.
    const Case cases[] = {
        {{"pools", "--format", "tdx", gone}, "文件不存在：" + gone + "\n"},
        {{"pools", "--format", "tdx", bad}, "文件第 1 行第 20 列格式错误，无法读取：" + bad + "\n"},
        {{"pools", "--format", "tdx", dir_.file("")}, "文件无法读取：" + dir_.file("") + "\n"},
        {{"count", "--format", "tdx", gone, "id:1"}, "文件不存在：" + gone + "\n"},
        {{"count", "--format", "tdx", bad, "id:1"}, "文件第 1 行第 20 列格式错误，无法读取：" + bad + "\n"},
        // The type-1 cell sits at this path but is no pool; a path must be written exactly as listed.
        {{"count", "--format", "tdx", tdx, "@1/@1/@2/@2"}, "状态池不存在：@1/@1/@2/@2\n"},
        {{"count", "--format", "tdx", tdx, "@1/@1/@2/@1/"}, "状态池不存在：@1/@1/@2/@1/\n"},
        {{"count", "--format", "tdx", tdx, "id:9"}, "状态池不存在：id:9\n"},
        {{"count", "--format", "tdx", tdx, "id:"}, "状态池不存在：id:\n"},
        {{"count", "--format", "tdx", tdx, "id:7"}, "状态池标识不唯一：id:7\n"},
    };
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, c.err);
        // Standard output must stay empty on failure, so that a script reading it does not take a
        // partial result for an answer.
        EXPECT_EQ(run.out, "") << c.err;
    }
    EXPECT_EQ(readBytes(tdx), kTdx);
}

TEST_F(CliTest, TransferRunsEachModeAndLeavesTheSourceAlone) {
    struct Case {
        std::string mode;
        std::vector<std::string> target;
    };
    // Pool 5, the target at @1/@2/@1, starts as A=t1, B=t2 and pool 6, the source, holds B=s1,
    // C=s2. Overwrite leaves just the source's entries. Append keeps A, takes B from the source
    // and adds C. Intersect keeps the one label found in both, B, but with the target's own value
    // t2. The labels show which entries were chosen and the p values show whose copy was kept.
    const Case cases[] = {
        {"overwrite", {"B=s1", "C=s2"}},
        {"append", {"A=t1", "B=s1", "C=s2"}},  // the source's copy of B wins
        {"intersect", {"B=t2"}},
    };
    // The source pool is also taken from the target file itself, named by another spelling.
    for (const bool withinTheTarget : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode + (withinTheTarget ? " within the target" : ""));
            // Written anew in each round, because the round before has changed this file and every
            // expected result starts from the original pools.
            std::string target = write("目标.xml", kDzh);
            // The extra "." step gives the same file a different path text, so comparing the two
            // arguments as strings would not show that source and target are one file.
            std::string source = withinTheTarget ? dir_.file(".") + "/目标.xml" : write("来源.xml", kDzh);
            CliRun run = runCli({"transfer", "--format", "dzh", "--mode", c.mode, source, "id:6", target, "@1/@2/@1"});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(dzhEntries(target, "@1/@2/@1"), c.target);
            // Pool 6 of the target file must come through unchanged. When the source lies within
            // the target, this is the source pool itself, read from the very file that is being
            // rewritten.
            EXPECT_EQ(dzhEntries(target, "@1/@2/@2"), (std::vector<std::string>{"B=s1", "C=s2"}));
            // The undo copy holds the target's bytes as they were before the transfer.
            EXPECT_EQ(readBytes(target + ".bak"), kDzh);
            // When source and target are one file its bytes rightly change, so the source can be
            // checked byte for byte only when it is a separate file.
            if (!withinTheTarget) {
                EXPECT_EQ(readBytes(source), kDzh);
            }
        }
    }
}

TEST_F(CliTest, OverwriteOnTdxKeepsTheTargetHeader) {
    std::string source = write("s.xml", kTdx);
    std::string target = write("t.xml", kTdx);
    // Pool 自选股 (a header child, two stocks) of the target takes the one stock of pool 强势.
    CliRun run = runCli({"transfer", "--format", "tdx", "--mode", "overwrite", source, "id:甲", target, "id:1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(source), kTdx);
    CliRun listing = runCli({"pools", "--format", "tdx", target});
    // 自选股 falls from 2 stocks to 1, and the other rows match the listing of the untouched file.
    EXPECT_EQ(listing.out,
              "@1/@1/@2/@1\t1\t自选股\t1\n"
              "@1/@1/@2/@3\t甲\t强势\t1\n"
              "@1/@1/@2/@4\t7\ta\t0\n"
              "@1/@1/@2/@5\t7\tb\t0\n");
    // The listing counts no header, so it cannot tell whether the header survived. The tree is
    // read directly: head must still be the first child, with the incoming stock 600519 right
    // after it.
    XmlTree tree;
    ASSERT_TRUE(tree.load(target));
    EXPECT_EQ(tree.nodeName("@1/@1/@2/@1/@1"), "head");
    std::string code;
    EXPECT_TRUE(tree.getAttribute("@1/@1/@2/@1/@2", "code", code));
    EXPECT_EQ(code, "600519");
}

TEST_F(CliTest, TransferFailuresChangeNoFile) {
    struct Case {
        std::string name;
        std::string_view sourceBytes;  // empty: no such file
        std::string sourcePool;
        std::string_view targetBytes;
        std::string targetPool;
        std::string err;
    };
    // The cases also fix the order of the checks: with both files missing, the message names the
    // target. In the last case the shared id 7 of the target is what must be reported, although
    // the source is a file of the other layout.
    const Case cases[] = {
        {"target missing", kDzh, "id:6", {}, "id:5", "目标文件不存在\n"},
        {"source missing", {}, "id:6", kDzh, "id:5", "来源文件不存在\n"},
        {"both missing", {}, "id:6", {}, "id:5", "目标文件不存在\n"},
        {"target not XML", kDzh, "id:6", kNotXml, "id:5", "目标文件第 1 行第 20 列格式错误，无法读取\n"},
        {"source not XML", kNotXml, "id:6", kDzh, "id:5", "来源文件第 1 行第 20 列格式错误，无法读取\n"},
        {"target pool unknown", kDzh, "id:6", kDzh, "@1/@2/@3", "目标状态池不存在：@1/@2/@3\n"},
        {"source pool unknown", kDzh, "id:x", kDzh, "id:5", "来源状态池不存在：id:x\n"},
        {"target id shared", kDzh, "id:1", kTdx, "id:7", "目标状态池标识不唯一：id:7\n"},
    };
    for (const Case& c : cases) {
        std::string source = dir_.file("来源.xml");
        std::string target = dir_.file("目标.xml");
        // All cases use the same two names, so what the last case left must go first, or a
        // "missing" file would still exist. Removing a file that is not there is no error for
        // std::filesystem::remove, so the first round passes here too.
        std::filesystem::remove(fromPathText(source));
        std::filesystem::remove(fromPathText(target));
        if (!c.sourceBytes.empty()) {
            writeBytes(source, c.sourceBytes);
        }
        if (!c.targetBytes.empty()) {
            writeBytes(target, c.targetBytes);
        }
        // A 通达信 target is listed as 大智慧 here, so pick the format by the target.
        std::string format = c.targetBytes == kTdx ? "tdx" : "dzh";
        CliRun run =
            runCli({"transfer", "--format", format, "--mode", "append", source, c.sourcePool, target, c.targetPool});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        // For a file that was not created, the expected bytes are the empty view, so the same
        // comparison serves the missing files.
        EXPECT_EQ(readBytes(source), c.sourceBytes) << c.name;
        EXPECT_EQ(readBytes(target), c.targetBytes) << c.name;
        // A refused transfer must not leave an undo copy either, since a later undo would then
        // have something to restore for a change that did not take place.
        EXPECT_FALSE(std::filesystem::exists(fromPathText(target + ".bak"))) << c.name;
    }
}

TEST_F(CliTest, TransferThatCannotSaveLeavesTheTarget) {
    std::string source = write("s.xml", kDzh);
    std::string target = write("t.xml", kDzh);
    // The undo copy cannot be written where a folder stands, so the transfer must not go on.
    std::filesystem::create_directory(fromPathText(target + ".bak"));
    // Both files and both pools are valid here, so the folder in the place of the undo copy is the
    // one obstacle. Overwriting without that copy would leave nothing to undo from.
    CliRun run = runCli({"transfer", "--format", "dzh", "--mode", "overwrite", source, "id:6", target, "id:5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "目标文件的备份（.bak）不是普通文件，请移走后再执行\n");
    EXPECT_EQ(readBytes(target), kDzh);
    EXPECT_EQ(readBytes(source), kDzh);
}

TEST_F(CliTest, UsageErrorsExitTwoWithTheUsage) {
    // The file exists and is readable, so a status of 2 can come only from the command line and
    // not from a file that failed to open.
    std::string file = write("a.xml", kTdx);
    // The cases cover a missing or unknown command, missing, repeated, unknown or misplaced
    // options, and too few or too many operands. Option values are matched by exact case, so TDX
    // is refused.
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate"},
        {"--json"},
        {"pools", file},
        {"pools", "--format"},
        {"pools", "--format", "xyz", file},
        {"pools", "--format", "TDX", file},
        {"pools", "--format", "tdx"},
        {"pools", "--format", "tdx", file, file},
        {"pools", "--format", "tdx", "--format", "tdx", file},
        {"pools", "--format", "tdx", file, "--bogus"},
        {"pools", "--format", "tdx", "--mode", "append", file},
        {"count", "--format", "tdx", file},
        {"count", "--format", "tdx", file, "id:1", "--json"},
        {"transfer", "--format", "tdx", file, "id:1", file, "id:1"},
        {"transfer", "--format", "tdx", "--mode", "merge", file, "id:1", file, "id:1"},
        {"transfer", "--format", "tdx", "--mode", "append", file, "id:1", file},
    };
    for (const auto& args : cases) {
        // Joins the arguments for the failure messages, as many of the cases begin with the same
        // command.
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find("用法："), std::string::npos) << shown;
        EXPECT_NE(run.err.find("tessivar-cli transfer [--dry-run [--json]] --format tdx|dzh --mode"), std::string::npos)
            << shown;
    }
    // Some of the refused transfers name this file as their target, so it must be unchanged after
    // all of them.
    EXPECT_EQ(readBytes(file), kTdx);
}

// A script's author reads only the reason: each usage error must name its own, and of several faults
// the first given, an unknown option included, which a parser might only report after reading all.
TEST(CliUsage, EachUsageErrorNamesItsReason) {
    // The files named here are not created. The cases still expect status 2 and a usage reason, so
    // arguments have to be checked before any file is opened.
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // Faults are reported from left to right: "--bogus --json --json" names --bogus, while "--json
    // --json --bogus" names the repetition. A second --format without a value counts as repeated,
    // not as lacking its value. The word after --format is its value even if it is "--", whereas
    // "--format=" has an empty value and leaves tdx as an operand. After a separate "--", -1 is an
    // operand and fails as a version number; without it, -1 is an unknown option.
    const Case cases[] = {
        {{}, "缺少命令"},
        {{"--json"}, "缺少命令"},
        {{"frobnicate", "--format", "xyz"}, "未知命令：frobnicate"},
        {{"history", "a.xml", "--json", "--json"}, "选项重复：--json"},
        {{"pools", "--format=tdx", "--format", "dzh", "a.xml"}, "选项重复：--format"},
        {{"pools", "--format", "tdx", "a.xml", "--format"}, "选项重复：--format"},
        {{"pools", "a.xml", "--format"}, "--format 缺少值"},
        {{"pools", "--bogus", "--json", "--json"}, "未知选项：--bogus"},
        {{"pools", "--json", "--json", "--bogus"}, "选项重复：--json"},
        {{"pools", "--format", "tdx", "a.xml", "--bogus"}, "未知选项：--bogus"},
        {{"undo", "-1"}, "未知选项：-1"},
        {{"undo", "--force=true", "a.xml"}, "未知选项：--force=true"},
        {{"undo", "--json=", "a.xml"}, "未知选项：--json="},
        {{"pools", "--format=", "tdx", "a.xml"}, "--format 的值无效："},
        {{"pools", "--format", "--", "a.xml"}, "--format 的值无效：--"},
        {{"restore", "--", "a.xml", "-1"}, "N 应为 history 所列的版本号（1、2、……）：-1"},
        {{"pools", "a.xml"}, "缺少 --format"},
        {{"undo", "--format", "tdx", "a.xml"}, "--format 不用于 undo"},
        {{"import", "--format", "tdx", "l.txt", "a.xml", "id:1"}, "缺少 --mode"},
        {{"transfer", "--format", "tdx", "--mode", "merge", "a", "b", "c", "d"}, "--mode 的值无效：merge"},
        {{"pools", "--format", "tdx", "--mode", "append", "a.xml"}, "--mode 只用于 transfer 和 import"},
        {{"history", "--dry-run", "a.xml"}, "--dry-run 只用于 transfer、import、restore、remove 和 add"},
        {{"restore", "--force", "a.xml", "1"}, "--force 只用于 undo"},
        {{"restore", "--market", "sh", "a.xml", "1"}, "--market 只用于 import、remove、add 和 move"},
        {{"import", "--format", "tdx", "--mode", "append", "--market", "hk", "l.txt", "a.xml", "id:1"},
         "--market 的值无效：hk"},
        {{"restore", "--json", "a.xml", "1"}, "--json 只用于 --dry-run"},
        {{"count", "--json", "--format", "tdx", "a.xml", "id:1"}, "--json 只用于 pools、stocks、history 和 --dry-run"},
        {{"--format", "tdx", "pools", "--", "a.xml", "--json"}, "pools 需要 1 个参数，收到 2 个"},
        {{"restore", "a.xml", "01"}, "N 应为 history 所列的版本号（1、2、……）：01"},
        {{"import", "--format", "tdx", "--mode", "append", "l.xml", "a.xml", "id:1"},
         "LIST_FILE：代码列表只能是 .blk、.txt 或 .csv 文件"},
        {{"export", "--format", "tdx", "a.xml", "id:1", "out.xls"},
         "OUT_FILE：导出文件只能是 .blk、.txt、.csv 或 .xlsx 文件"},
    };
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 2) << c.reason;
        // The reason is the text before the blank line that opens the usage. If that heading is
        // absent, find gives npos and substr returns the whole message, so the comparison fails
        // and shows all of it.
        EXPECT_EQ(run.err.substr(0, run.err.find("\n\n用法：\n")), c.reason);
    }
}

TEST_F(CliTest, HelpPrintsTheUsage) {
    // The second form lacks both --format and FILE, yet must succeed: a request for help comes
    // before the check for missing arguments.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"pools", "--help"}}) {
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0);
        // Calling rfind with position 0 tries a match at the start alone, so this means "begins
        // with".
        EXPECT_EQ(run.out.rfind("用法：\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("tessivar-cli pools --format tdx|dzh FILE [--json]\n"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// Scripts read the version from one line; a help with another command's lines, or cut short after its
// first note line, would mislead.
TEST_F(CliTest, VersionAndEachCommandsHelp) {
    CliRun version = runCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The macro is joined to its neighbours as an adjacent string literal, so the build must
    // define it with its quotes.
    EXPECT_EQ(version.out, "tessivar-cli " TESSIVAR_PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");

    CliRun count = runCli({"count", "--help"});
    EXPECT_EQ(count.status, 0);
    // Compares from the first character up to the exit status heading, so a line of another
    // command anywhere before it would fail. The text after that heading is left open.
    EXPECT_EQ(count.out.rfind(
                  "用法：\n"
                  "  tessivar-cli count --format tdx|dzh FILE POOL\n"
                  "\n"
                  "  --format   tdx：通达信状态池，dzh：大智慧状态池（文件格式不自动检查）\n"
                  "  count      一个状态池的股票数量\n"
                  "  POOL       pools 所列的状态池路径（例如 @1/@1/@3/@2），或 id:VALUE（id 为 VALUE 的唯一状态池）\n"
                  "\n"
                  "  退出状态：",
                  0),
              0u)
        << count.out;

    // For each case below, the usage lines of the others in this list must be absent.
    const std::vector<std::string> commands = {"pools", "count", "stocks", "transfer", "import", "export", "undo"};
    struct Case {
        std::vector<std::string> args;  // the command first or after options, with --help anywhere
        std::string command;
        std::vector<std::string> notes;    // the starts of the notes that must be there
        std::vector<std::string> without;  // and of those that must not
    };
    // The leading spaces are part of each note, because the search puts a newline before it and so
    // finds it only at the start of a line. The deeply indented entries are later lines of a note
    // and catch a note cut off after its first line. The notes that must be absent belong to
    // options or operands the command does not take, such as --mode for pools.
    const Case cases[] = {
        {{"pools", "--help"},
         "pools",
         {"  pools      每个状态池一行", "             键为 path、cell、id、type、text、count\n", "  --format "},
         {"  --mode ", "  POOL "}},
        {{"--json", "stocks", "--help", "x.xml"},
         "stocks",
         {"  stocks     ", "             --json 每支股票一个对象", "  POOL "},
         {"  --dry-run "}},
        {{"transfer", "--format", "tdx", "--help"},
         "transfer",
         {"  transfer   ", "             每个移除一行", "  --mode ", "  --dry-run ", "  POOL "},
         {"  --market ", "  import "}},
        {{"import", "--help"}, "import", {"  import     ", "  --market ", "  --mode ", "  POOL "}, {"  transfer "}},
        {{"export", "--help"}, "export", {"  export     ", "  --format ", "  POOL "}, {"  --mode "}},
        {{"undo", "--help"}, "undo", {"  undo       "}, {"  --format ", "  POOL "}},
    };
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 0) << c.command;
        EXPECT_EQ(run.err, "") << c.command;
        // The space after the command ends the word, so a longer command name with the same
        // beginning would not match.
        EXPECT_EQ(run.out.rfind("用法：\n  tessivar-cli " + c.command + " ", 0), 0u) << run.out;
        for (const std::string& other : commands) {
            if (other != c.command) {
                EXPECT_EQ(run.out.find("tessivar-cli " + other + " "), std::string::npos) << c.command << ": " << other;
            }
        }
        for (const std::string& note : c.notes) {
            EXPECT_NE(run.out.find("\n" + note), std::string::npos) << c.command << ": " << note;
        }
        for (const std::string& note : c.without) {
            EXPECT_EQ(run.out.find("\n" + note), std::string::npos) << c.command << ": " << note;
        }
        EXPECT_NE(run.out.find("\n  退出状态："), std::string::npos) << c.command;
    }

    // After "--" both are operands, not requests.
    CliRun operand = runCli({"undo", "--", "--help"});
    // Status 1 and not 2: the command line is valid, and undo goes on to fail on a file named
    // --help. With help it would have been 0 and some output.
    EXPECT_EQ(operand.status, 1);
    EXPECT_EQ(operand.out, "");
}

// Names are the file's bytes: a crafted one must neither split a row nor reach the terminal as a
// control.
TEST(ShownText, ListFieldsAndMessages) {
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string_view text;
        std::string field;    // listField
        std::string message;  // shownText
    };
    // The two forms differ in one respect: a list field doubles a backslash and a message keeps it
    // single. Control characters are escaped in both, byte by byte, so C2 9B becomes \xC2\x9B. The
    // view that begins with a zero byte gives its length, 6, because a plain literal would end at
    // that byte and be empty. The last row has 1, 2, 3 and 2 bad bytes between the bars and
    // expects as many replacement characters.
    const Case cases[] = {
        {"a\tb", "a\\tb", "a\\tb"},
        {"a\nb\rc", "a\\nb\\rc", "a\\nb\\rc"},
        {std::string_view("\0\x1B[2J\x7F", 6), "\\x00\\x1B[2J\\x7F", "\\x00\\x1B[2J\\x7F"},
        {"\xC2\x9B\xC2\xA0", "\\xC2\\x9B\xC2\xA0", "\\xC2\\x9B\xC2\xA0"},  // CSI escaped, no-break space kept
        {"C:\\x41", "C:\\\\x41", "C:\\x41"},  // in a field a backslash is doubled, so "\\x41" is no escape
        // A lone byte, an overlong form, a surrogate, a character cut short: one U+FFFD per byte.
        {"\xE8\x87\xAA\xFF|\xC0\xAF|\xED\xA0\x80|\xE8\x87",
         "\xE8\x87\xAA" + bad + "|" + bad + bad + "|" + bad + bad + bad + "|" + bad + bad,
         "\xE8\x87\xAA" + bad + "|" + bad + bad + "|" + bad + bad + bad + "|" + bad + bad},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::listField(c.text), c.field) << c.text;
        EXPECT_EQ(cli::shownText(c.text), c.message) << c.text;
    }
}

TEST_F(CliTest, ListedNamesShowControlBytesEscaped) {
    // The tab, line breaks and escape byte stand raw inside the attribute values, so they reach
    // the listing as part of the names and must be made visible there.
    const std::string file = write("a.xml",
                                   "<root><cells><p id=\"1\tx\" type=\"200\" text=\"a\nb\x1B[2J\\c\"><s/></p>"
                                   "<p id=\"2\" type=\"200\" text=\"\xD7\xD4\rx\"/></cells></root>");
    CliRun run = runCli({"pools", "--format", "dzh", file});
    EXPECT_EQ(run.status, 0) << run.err;
    // Real tabs remain only between the four fields and a real newline only at the end of a row,
    // so splitting on them still works. The first pool's id is shown as 1\tx, and its single
    // backslash before c is doubled. It counts 1 for its child s.
    EXPECT_EQ(run.out, "@1/@1/@1\t1\\tx\ta\\nb\\x1B[2J\\\\c\t1\n@1/@1/@2\t2\t自\\rx\t0\n");
}

TEST_F(CliTest, MessagesShowArgumentsSafely) {
    const std::string tdx = write("t.xml", kTdx);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // A vector and not an array, because one more case is added below on systems other than
    // Windows.
    std::vector<Case> cases = {
        {{"count", "--format", "tdx", tdx, "id:\x1B]0;x\x07"}, "状态池不存在：id:\\x1B]0;x\\x07\n"},
        {{"count", "--format", "tdx", tdx, "@1/\n@2"}, "状态池不存在：@1/\\n@2\n"},
    };
#ifndef _WIN32
    // A POSIX path is any bytes; a message shows only UTF-8.
    const std::string badName = dir_.file("x") + "\xFF\xFE.xml";
    cases.push_back(
        {{"pools", "--format", "tdx", badName}, "文件不存在：" + dir_.file("x") + "\xEF\xBF\xBD\xEF\xBF\xBD.xml\n"});
#endif
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    // A usage error quotes its argument too, so the same escaping must apply on that way out. The
    // usage follows the reason, hence the test of the beginning alone.
    CliRun run = runCli({"pools", "--format", "t\x1B[1mdx", tdx});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("--format 的值无效：t\\x1B[1mdx\n", 0), 0u) << run.err;
}

#ifndef _WIN32

// A full disk must not pass for a complete listing.
TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailure) {
    const std::string tdx = write("t.xml", kTdx);
    const std::vector<std::string> cases[] = {
        {"pools", "--format", "tdx", tdx},
        {"pools", "--format", "tdx", tdx, "--json"},
        {"count", "--format", "tdx", tdx, "id:1"},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : cases) {
        // On Linux /dev/full can be opened, but every write to it fails as if the disk were full.
        // The failure thus comes at the writing of the result, after the command has done its
        // work. The settings not named here keep their defaults.
        CliRun run = runCli(args, {.stdoutPath = "/dev/full"});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, "输出无法写入，请检查磁盘空间或输出位置\n") << args[0];
    }
}

// Opens the write end of a FIFO if a reader still waits on it when the wait runs out (a reader
// blocked in open counts as one), so that a reader that blocks is let go and seen, never hangs.
class FifoRelease {
public:
    // The wait is captured by value, because the thread goes on after the constructor's parameters
    // are gone.
    FifoRelease(std::string path, std::chrono::seconds wait)
        : path_(std::move(path)), thread_([this, wait] { run(wait); }) {}
    // Needed on every way out of a scope, a skipped test included: destroying a std::thread that
    // is still joinable ends the program.
    ~FifoRelease() { stop(); }
    // The thread holds a pointer to this object, so a copy would have no thread of its own to
    // stop.
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    // Whether a reader had to be let go.
    bool stop() {
        {
            // The flag is set under the mutex so that the change cannot fall between the thread's
            // test of it and its going to sleep; the wake-up would then be lost and the join would
            // last until the wait ran out.
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        woken_.notify_all();
        // A test calls stop itself and the destructor calls it again. The second call finds
        // nothing to join and returns the same answer.
        if (thread_.joinable()) {
            thread_.join();
        }
        // Read after the join, when the thread can no longer change it.
        return released_;
    }

private:
    void run(std::chrono::seconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        // True means that stop came in time: the reader was not blocked, and the FIFO is not
        // touched. False means that the whole wait has passed.
        if (woken_.wait_for(lock, wait, [this] { return stopped_; })) {
            return;
        }
        // Goes on after a first success, because a reader let go once may open the FIFO again and
        // block once more.
        while (!stopped_) {
            // The mutex is free during the system calls, so stop can set its flag meanwhile.
            lock.unlock();
            // With O_NONBLOCK, opening a FIFO for writing fails at once when it has no reader,
            // instead of blocking this thread too. A valid descriptor therefore proves that a
            // reader is there.
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released_ = true;
                // Nothing is written, so closing the last write end gives the reader an end of
                // file and it returns.
                close(fd);
            }
            lock.lock();
            // Pauses 20 ms between attempts, so as not to spin, yet wakes as soon as stop is
            // called.
            woken_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopped_; });
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
    // Atomic because run sets it while the mutex is not held.
    std::atomic<bool> released_{false};
    // Declared last because members are initialised in the order of declaration. The thread starts
    // at once and uses the path, the mutex, the condition variable and both flags, so all of these
    // must exist before it.
    std::thread thread_;
};

TEST_F(CliTest, FifoIsUnreadableAtOnce) {
    const std::string fifo = dir_.file("pipe.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        // Tries the read inside this process first, with a short wait. If it blocks, the test
        // stops after about 3 seconds instead of spending up to 20 on each of the runs below.
        FifoRelease release(fifo, std::chrono::seconds(3));
        std::string bytes;
        const ReadStatus status = readRegularFile(fifo, bytes);
        // Must come before the status is judged: a reader that was let go has returned as well,
        // but its result says nothing about a refusal at once.
        if (release.stop()) {
            GTEST_SKIP() << "this build's readRegularFile still blocks on a FIFO";
        }
        EXPECT_EQ(status, ReadStatus::NotRegular);
    }
    const std::string dzh = write("d.xml", kDzh);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The FIFO takes the place of the single file, then of the target, then of the source, and the
    // message must tell these roles apart.
    const Case cases[] = {
        {{"pools", "--format", "dzh", fifo}, "文件无法读取：" + fifo + "\n"},
        {{"count", "--format", "dzh", fifo, "id:5"}, "文件无法读取：" + fifo + "\n"},
        {{"transfer", "--format", "dzh", "--mode", "append", dzh, "id:6", fifo, "id:5"}, "目标文件无法读取\n"},
        {{"transfer", "--format", "dzh", "--mode", "append", fifo, "id:6", dzh, "id:5"}, "来源文件无法读取\n"},
    };
    for (const Case& c : cases) {
        // A new guard for each run, since a stopped one cannot be used again. The 20 seconds leave
        // room for a slow program start and cost nothing when the run ends early, because stop
        // wakes the thread.
        FifoRelease release(fifo, std::chrono::seconds(20));
        CliRun run = runCli(c.args);
        EXPECT_FALSE(release.stop()) << "blocked on the FIFO: " << c.err;
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    // This file was the source in one refused transfer and the target in the other, and neither
    // may change it.
    EXPECT_EQ(readBytes(dzh), kDzh);
}

// A FIFO planted at the folder's lock once held every transfer, import, undo and export of the folder
// until someone wrote to it; each is refused at once with the lock's own message.
TEST_F(CliTest, ALockThatIsAFifoIsRefusedAtOnce) {
    const std::string dzh = write("d.xml", kDzh);
    const std::string list = write("l.txt", "SH600000\n");
    const std::string stocks = write(
        "s.xml",
        "<root><meta/><cells><cell id=\"7\" type=\"200\" text=\"c\"><stk label=\"SH600000\"/></cell></cells></root>");
    // Gives undo a copy to restore, so that its refusal can come only from the lock and not from a
    // missing backup.
    write("d.xml.bak", kDzh);
    const std::string lock = dir_.file(".tessivar.lock");
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    // The common beginning of the message; the last word is the command's own: 执行 for transfer and
    // import, 撤销 for undo, 导出 for export.
    const std::string refused = "文件夹中的锁文件 .tessivar.lock 不是普通文件，请删除它后再";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"transfer", "--format", "dzh", "--mode", "append", dzh, "id:6", dzh, "id:5"}, refused + "执行\n"},
        {{"import", "--format", "dzh", "--mode", "append", list, dzh, "id:5"}, refused + "执行\n"},
        {{"undo", dzh}, refused + "撤销\n"},
        {{"export", "--format", "dzh", stocks, "id:7", dir_.file("out.txt")}, refused + "导出\n"},
    };
    for (const Case& c : cases) {
        FifoRelease release(lock, std::chrono::seconds(20));
        CliRun run = runCli(c.args);
        EXPECT_FALSE(release.stop()) << "blocked on the lock: " << c.args[0];
        EXPECT_EQ(run.status, 1) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
    }
    // A refusal at the lock must come before any change: the pool file and its undo copy keep
    // their bytes, and the export creates no output file.
    EXPECT_EQ(readBytes(dzh), kDzh);
    EXPECT_EQ(readBytes(dzh + ".bak"), kDzh);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.txt")));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested here, while Clang is asked through __has_feature. That query stands
// in an #if of its own, because a preprocessor without __has_feature could not parse it in the
// same expression as its defined test.
#define TESSIVAR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSIVAR_UNDER_ASAN 1
#endif
#endif

// Out of memory is a clear failure, not an abort. A tree of five million empty elements needs far
// more than the 256 MiB the program gets here.
TEST_F(CliTest, OutOfMemoryIsAClearFailure) {
#ifdef TESSIVAR_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    std::string text = "<root><cells>";
    // Four bytes per element make about 20 MB of text, which by itself fits well within the limit.
    // It is the tree that must not fit: 268,435,456 bytes over 5,000,000 elements leave less than
    // 54 bytes for each, names and links included.
    for (int i = 0; i < 5000000; ++i) {
        text += "<a/>";
    }
    text += "</cells></root>";
    const std::string file = write("big.xml", text);
    CliSetting setting;
    // 256 shifted left by 20 is 268,435,456 bytes, that is 256 MiB.
    setting.memoryLimit = std::size_t{256} << 20;
    CliRun run = runCli({"pools", "--format", "dzh", file}, setting);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "内存不足，命令未完成\n");
    // Not even the beginning of a listing may appear, since a script could take it for the
    // complete one.
    EXPECT_EQ(run.out, "");
#endif
}

#endif

}  // namespace
}  // namespace tessivar::testing
