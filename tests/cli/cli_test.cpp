// tessivar-cli end to end: the built program on small pool files in a temporary folder; listing,
// counting and transferring.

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
#include "cli/cli_fixture.h"
#include "cli/dzh_pools.h"
#include "cli/run_cli.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

namespace tessivar::testing {
namespace {

using namespace cli_fixture;

TEST_F(CliTest, ListsPoolsAsLinesInFileOrder) {
    std::string file = write("状态池.xml", kTdx);
    CliRun run = runCli({"pools", "--format", "tdx", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kTdxListing);
    EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, OptionsMayFollowTheOperands) {
    std::string file = write("a.xml", kTdx);
    CliRun run = runCli({"pools", file, "--format=tdx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kTdxListing);
}

TEST_F(CliTest, ListsPoolsAsJson) {
    std::string file = write("a.xml", kDzh);
    CliRun run = runCli({"pools", "--format", "dzh", file, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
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
        EXPECT_EQ(run.out, "") << c.err;
    }
    EXPECT_EQ(readBytes(tdx), kTdx);
}

TEST_F(CliTest, TransferRunsEachModeAndLeavesTheSourceAlone) {
    struct Case {
        std::string mode;
        std::vector<std::string> target;
    };
    const Case cases[] = {
        {"overwrite", {"B=s1", "C=s2"}},
        {"append", {"A=t1", "B=s1", "C=s2"}},  // the source's copy of B wins
        {"intersect", {"B=t2"}},
    };
    // The source pool is also taken from the target file itself, named by another spelling.
    for (const bool withinTheTarget : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode + (withinTheTarget ? " within the target" : ""));
            std::string target = write("目标.xml", kDzh);
            std::string source = withinTheTarget ? dir_.file(".") + "/目标.xml" : write("来源.xml", kDzh);
            CliRun run = runCli({"transfer", "--format", "dzh", "--mode", c.mode, source, "id:6", target, "@1/@2/@1"});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(dzhEntries(target, "@1/@2/@1"), c.target);
            EXPECT_EQ(dzhEntries(target, "@1/@2/@2"), (std::vector<std::string>{"B=s1", "C=s2"}));
            EXPECT_EQ(readBytes(target + ".bak"), kDzh);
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
    EXPECT_EQ(listing.out,
              "@1/@1/@2/@1\t1\t自选股\t1\n"
              "@1/@1/@2/@3\t甲\t强势\t1\n"
              "@1/@1/@2/@4\t7\ta\t0\n"
              "@1/@1/@2/@5\t7\tb\t0\n");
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
        EXPECT_EQ(readBytes(source), c.sourceBytes) << c.name;
        EXPECT_EQ(readBytes(target), c.targetBytes) << c.name;
        EXPECT_FALSE(std::filesystem::exists(fromPathText(target + ".bak"))) << c.name;
    }
}

TEST_F(CliTest, TransferThatCannotSaveLeavesTheTarget) {
    std::string source = write("s.xml", kDzh);
    std::string target = write("t.xml", kDzh);
    // The undo copy cannot be written where a folder stands, so the transfer must not go on.
    std::filesystem::create_directory(fromPathText(target + ".bak"));
    CliRun run = runCli({"transfer", "--format", "dzh", "--mode", "overwrite", source, "id:6", target, "id:5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "目标文件的备份（.bak）不是普通文件，请移走后再执行\n");
    EXPECT_EQ(readBytes(target), kDzh);
    EXPECT_EQ(readBytes(source), kDzh);
}

}  // namespace
}  // namespace tessivar::testing
