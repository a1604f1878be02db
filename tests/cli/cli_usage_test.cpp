// tessivar-cli end to end: usage errors, help and version, and texts from files or arguments shown safely.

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

// Each command line here must be refused before any work starts: status 2, nothing on standard
// output, and the usage on standard error. Standard output stays empty so that a script reading it
// cannot take an error for data.
TEST_F(CliTest, UsageErrorsExitTwoWithTheUsage) {
    std::string file = write("a.xml", kTdx);
    // The faults range from no command at all to a wrong number of operands. Values are
    // case-sensitive ("TDX" is refused), an option given twice is an error even when both values
    // agree, and an option the command does not take is refused rather than ignored, such as
    // --mode with pools or --json with count.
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
        // The arguments joined by spaces name the failing case, since all cases share the same
        // expectations.
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find("用法："), std::string::npos) << shown;
        // The transfer line is expected whichever command was given, so an error must print the
        // usage of the whole tool and not just of the command in question.
        EXPECT_NE(run.err.find("tessivar-cli transfer [--dry-run [--json]] --format tdx|dzh --mode"), std::string::npos)
            << shown;
    }
    // The transfer cases name this one file as both source and target, so a transfer that ran in
    // spite of its bad arguments could show up here as changed bytes.
    EXPECT_EQ(readBytes(file), kTdx);
}

// A script's author reads only the reason: each usage error must name its own, and of several faults
// the first given, an unknown option included, which a parser might only report after reading all.
TEST(CliUsage, EachUsageErrorNamesItsReason) {
    // The reason is the complete text that must stand before the usage, not just a part of it.
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // Some pairs fix the order of reporting: "--bogus --json --json" names the unknown option,
    // "--json --json --bogus" the repeated one. A second --format is a repeat even with no value
    // after it. "--format" takes a following "--" as its value, but elsewhere "--" ends the
    // options: "undo -1" is an unknown option, while "restore -- a.xml -1" gets as far as the
    // check of N. Likewise "pools -- a.xml --json" counts two operands.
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
         "LIST_FILE：代码列表只能是 .blk、.ebk、.txt 或 .csv 文件"},
        {{"export", "--format", "tdx", "a.xml", "id:1", "out.xls"},
         "OUT_FILE：导出文件只能是 .blk、.ebk、.txt、.csv 或 .xlsx 文件"},
    };
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 2) << c.reason;
        // The reason ends where a blank line and the usage heading begin. Comparing everything
        // before that point for equality also catches stray text around the reason.
        EXPECT_EQ(run.err.substr(0, run.err.find("\n\n用法：\n")), c.reason);
    }
}

// A help request succeeds and goes to standard output. "pools --help" has neither --format nor a
// file, so help must win over the errors those gaps would otherwise give.
TEST_F(CliTest, HelpPrintsTheUsage) {
    // The vectors are spelled out because a range-for cannot deduce an element type from nested
    // braces alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"pools", "--help"}}) {
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means "begins with"; the tests below use the same idiom.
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
    // The version macro must expand to a string literal, since it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(version.out, "tessivar-cli " TESSIVAR_PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");

    CliRun count = runCli({"count", "--help"});
    EXPECT_EQ(count.status, 0);
    // One unbroken block from the heading to the exit status note is compared, so a line too many
    // or too few in between fails. The wording after that note's label is left open.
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

    // The names whose usage lines must not turn up in another command's help; a command that is
    // not in this list is not looked for.
    const std::vector<std::string> commands = {"pools", "count", "stocks", "transfer", "import", "export", "undo"};
    struct Case {
        std::vector<std::string> args;  // the command first or after options, with --help anywhere
        std::string command;
        std::vector<std::string> notes;    // the starts of the notes that must be there
        std::vector<std::string> without;  // and of those that must not
    };
    const Case cases[] = {
        {{"pools", "--help"},
         "pools",
         {"  pools      每个状态池一行", "             键为 path、cell、id、type、text、count\n", "  --format "},
         {"  --mode ", "  POOL "}},
        {{"--json", "stocks", "--help", "x.xml"},
         "stocks",
         {"  stocks     ", "             --json 每支股票一个对象", "  POOL ", "  --names "},
         {"  --dry-run "}},
        {{"transfer", "--format", "tdx", "--help"},
         "transfer",
         {"  transfer   ", "             每个移除一行", "  --mode ", "  --dry-run ", "  POOL "},
         {"  --market ", "  import ", "  --names "}},
        {{"import", "--help"}, "import", {"  import     ", "  --market ", "  --mode ", "  POOL "}, {"  transfer "}},
        {{"export", "--help"}, "export", {"  export     ", "  --format ", "  POOL "}, {"  --mode "}},
        {{"undo", "--help"}, "undo", {"  undo       "}, {"  --format ", "  POOL "}},
    };
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 0) << c.command;
        EXPECT_EQ(run.err, "") << c.command;
        // The space after the command name ends the word, so a longer name that merely begins the
        // same way does not match.
        EXPECT_EQ(run.out.rfind("用法：\n  tessivar-cli " + c.command + " ", 0), 0u) << run.out;
        for (const std::string& other : commands) {
            if (other != c.command) {
                EXPECT_EQ(run.out.find("tessivar-cli " + other + " "), std::string::npos) << c.command << ": " << other;
            }
        }
        for (const std::string& note : c.notes) {
            // The newline in front ties the note to the start of a line. Without it "  --mode "
            // could be found in the middle of some other line, and the checks for absent notes
            // would fail for the wrong reason.
            EXPECT_NE(run.out.find("\n" + note), std::string::npos) << c.command << ": " << note;
        }
        for (const std::string& note : c.without) {
            EXPECT_EQ(run.out.find("\n" + note), std::string::npos) << c.command << ": " << note;
        }
        EXPECT_NE(run.out.find("\n  退出状态："), std::string::npos) << c.command;
    }

    // After "--" both are operands, not requests.
    CliRun operand = runCli({"undo", "--", "--help"});
    // Status 1 rather than 2 shows that the command line was accepted and undo then failed on a
    // file called "--help"; the empty output shows that no help was printed.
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
    // The third text gives its length, 6, because a view made from the bare literal would end at
    // the leading NUL. Field and message differ in one point only, the doubled backslash.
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

// The raw tab and line feed inside the attributes must come through as themselves and be escaped
// only on output, not turned into spaces. Each row then has exactly three real tabs, between path,
// id, text and count. The count is 1 for the pool with one child and 0 for the empty one, and the
// GBK bytes D7 D4 are printed as UTF-8.
TEST_F(CliTest, ListedNamesShowControlBytesEscaped) {
    const std::string file = write("a.xml",
                                   "<root><cells><p id=\"1\tx\" type=\"200\" text=\"a\nb\x1B[2J\\c\"><s/></p>"
                                   "<p id=\"2\" type=\"200\" text=\"\xD7\xD4\rx\"/></cells></root>");
    CliRun run = runCli({"pools", "--format", "dzh", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "@1/@1/@1\t1\\tx\ta\\nb\\x1B[2J\\\\c\t1\n@1/@1/@2\t2\t自\\rx\t0\n");
}

// A well-formed command that finds no such pool or file exits with 1 and prints the message alone,
// so standard error is compared whole. A bad option value exits with 2. Both must escape what they
// quote from the arguments.
TEST_F(CliTest, MessagesShowArgumentsSafely) {
    const std::string tdx = write("t.xml", kTdx);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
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
    CliRun run = runCli({"pools", "--format", "t\x1B[1mdx", tdx});
    EXPECT_EQ(run.status, 2);
    // Only the beginning is compared, because the usage follows the reason on a status of 2.
    EXPECT_EQ(run.err.rfind("--format 的值无效：t\\x1B[1mdx\n", 0), 0u) << run.err;
}

}  // namespace
}  // namespace tessivar::testing
