// tessivar-cli end to end for the commands that deal in single entries: stocks, transfer --dry-run,
// import, export and undo.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

// 通达信: pool id 1 has a header child, a stock, an entry without attributes and a second stock; pool
// id 2 holds 600000 again (its "now" differs) and 600519. GBK 自选 D7D4 D1A1.
constexpr std::string_view kTdx =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root><pools><info/><cells>"
    "<cell id=\"1\" type=\"8\" text=\"\xD7\xD4\xD1\xA1\"><head n=\"x\"/>"
    "<stk setcode=\"1\" code=\"600000\" now=\"10.5\"/><stk/><stk code=\"000001\" setcode=\"0\"/></cell>"
    "<cell id=\"2\" type=\"8\" text=\"b\"><stk setcode=\"1\" code=\"600000\" now=\"11\"/>"
    "<stk setcode=\"1\" code=\"600519\"/></cell>"
    "<cell id=\"3\" type=\"8\" text=\"empty\"/>"
    "</cells></pools></root>\r\n";

// 大智慧: pool 5 holds SH600000 and a label with a TAB and a GBK name; pool 6 holds SZ000001 and a
// label that tells no market.
constexpr std::string_view kDzh =
    "<root><meta/><cells>"
    "<cell id=\"5\" type=\"200\" text=\"a\"><stk p=\"1\" label=\"SH600000\"/>"
    "<stk label=\"x\t\xD7\xD4\" t=\"&quot;\"/></cell>"
    "<cell id=\"6\" type=\"200\" text=\"b\"><stk label=\"SZ000001\"/><stk label=\"\xD7\xD4\"/></cell>"
    "<cell id=\"7\" type=\"200\" text=\"c\"><stk label=\"SZ000001\"/><stk label=\"SH688981\"/></cell>"
    "</cells></root>";

// Each test gets its own fixture object and so its own folder; a .bak, history or list of one test
// is not seen by another.
class CliEntriesTest : public ::testing::Test {
protected:
    // Returns the path for use on a command line. Writing a name again replaces its bytes, which
    // the loops below use to reset a pool file between cases.
    std::string write(std::string_view name, std::string_view bytes) { return dir_.write(name, bytes); }
    // Follows a symbolic link, so a link that leads nowhere counts as absent.
    bool exists(const std::string& path) const { return std::filesystem::exists(fromPathText(path)); }

    TempDir dir_;
};

TEST_F(CliEntriesTest, StocksListsEntriesInFileOrder) {
    const std::string tdx = write("t.xml", kTdx);
    const std::string dzh = write("d.xml", kDzh);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // A text row is setcode then code, whatever the order in the file, and leaves out other fields
    // such as now. JSON keeps the attributes in file order, so the third stock shows code first.
    // XML entities are decoded before JSON escaping: &quot; becomes a quote and is printed with a
    // backslash. A TAB in a label is escaped in both forms, so that it cannot pass for a column
    // separator.
    const Case cases[] = {
        // The header child is no stock; an entry without attributes is one, with empty fields.
        {{"stocks", "--format", "tdx", tdx, "id:1"}, "1\t600000\n\t\n0\t000001\n"},
        {{"stocks", "--format", "tdx", tdx, "id:1", "--json"},
         "[{\"setcode\":\"1\",\"code\":\"600000\",\"now\":\"10.5\"},{},{\"code\":\"000001\",\"setcode\":\"0\"}]\n"},
        {{"stocks", "--format", "tdx", tdx, "id:3"}, ""},
        {{"stocks", "--format", "tdx", tdx, "id:3", "--json"}, "[]\n"},
        {{"stocks", "--format", "dzh", dzh, "id:5"}, "SH600000\nx\\t自\n"},
        {{"stocks", "--json", "--format", "dzh", dzh, "id:5"},
         "[{\"p\":\"1\",\"label\":\"SH600000\"},{\"label\":\"x\\u0009自\",\"t\":\"\\\"\"}]\n"},
    };
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 0) << c.out << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
    // An unknown pool is an error, unlike the empty pool id:3 above, which exits 0 with no rows.
    CliRun run = runCli({"stocks", "--format", "tdx", tdx, "id:9"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "状态池不存在：id:9\n");
}

TEST_F(CliEntriesTest, DryRunShowsTheChangeAndWritesNothing) {
    struct Case {
        std::string mode;
        bool json;
        std::string out;
    };
    // Pool 2 goes into pool 1, and 600000 is in both with a different now. Append adds only
    // 600519, so 3 becomes 4, and 600000 counts as changed because the source's now of 11 replaces
    // 10.5. Overwrite gives 3 - 2 + 1 = 2. Intersect keeps the target's own 600000, hence nothing
    // under changed. The text form does not mention changed stocks, so the first row shows only
    // the added one.
    const Case cases[] = {
        {"append", false, "执行前 3 支，执行后 4 支，新增 1 支，移除 0 支\n+\t1\t600519\n"},
        {"overwrite", false, "执行前 3 支，执行后 2 支，新增 1 支，移除 2 支\n+\t1\t600519\n-\t\t\n-\t0\t000001\n"},
        {"intersect", true,
         "{\"before\":3,\"after\":1,\"added\":[],\"removed\":[{},{\"code\":\"000001\",\"setcode\":\"0\"}],"
         "\"changed\":[]}\n"},
        {"append", true,
         "{\"before\":3,\"after\":4,\"added\":[{\"setcode\":\"1\",\"code\":\"600519\"}],\"removed\":[],"
         "\"changed\":[{\"setcode\":\"1\",\"code\":\"600000\",\"now\":\"11\"}]}\n"},
    };
    // Written once for all cases: each dry run must find the bytes that the one before it found.
    const std::string file = write("t.xml", kTdx);
    for (const Case& c : cases) {
        // Source and target are the same file here, with two different pools.
        std::vector<std::string> args{"transfer", "--dry-run", "--format", "tdx", "--mode",
                                      c.mode,     file,        "id:2",     file,  "id:1"};
        if (c.json) {
            args.push_back("--json");
        }
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << c.mode << run.err;
        EXPECT_EQ(run.out, c.out) << c.mode;
        EXPECT_EQ(readBytes(file), kTdx);
        EXPECT_FALSE(exists(file + ".bak"));
    }
    // A failing check fails the dry run as it fails the transfer.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--dry-run"}, std::vector<std::string>{}}) {
        // The missing file is the target. The option is added behind the operands, so this also
        // covers an option in last place.
        std::vector<std::string> args{
            "transfer", "--format", "tdx", "--mode", "append", file, "id:2", dir_.file("gone.xml"), "id:1"};
        args.insert(args.end(), extra.begin(), extra.end());
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "目标文件不存在\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliEntriesTest, ImportTakesAListAsTheSource) {
    // Comma, space and line break all separate stocks, and four spellings occur: a bare code whose
    // market is told from the code, a lower-case prefix, a suffix, and a market digit. 000001 is
    // there twice on purpose, to show which modes keep duplicates.
    const std::string list = write("list.txt", "600519, sz000001\n000001.SZ 1600000\n");
    struct Case {
        std::vector<std::string> options;
        std::string stocks;  // pool id:1 afterwards, as stocks lists it
    };
    // Overwrite keeps both copies of 000001. Append has them once: of the pool's three entries
    // only the one without attributes is not in the list, so it stays in front and the three
    // distinct stocks of the list follow. Intersect keeps the pool's order, drops the entry
    // without attributes and does not bring in 600519.
    const Case cases[] = {
        {{"--mode", "overwrite"}, "1\t600519\n0\t000001\n0\t000001\n1\t600000\n"},  // as the list has them
        {{"--mode", "append"}, "\t\n1\t600519\n0\t000001\n1\t600000\n"},            // the list's copies win and go last
        {{"--mode", "intersect"}, "1\t600000\n0\t000001\n"},
    };
    for (const Case& c : cases) {
        const std::string target = write("t.xml", kTdx);
        // Without this, a .bak from the case before could satisfy the comparison below even if
        // this import made none.
        std::filesystem::remove(fromPathText(target + ".bak"));
        std::vector<std::string> args{"import", "--format", "tdx", list, target, "id:1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << c.stocks << run.err;
        EXPECT_EQ(run.out, "");
        // The undo copy is the whole file as it was before the import, not just the pool.
        EXPECT_EQ(readBytes(target + ".bak"), kTdx);
        EXPECT_EQ(runCli({"stocks", "--format", "tdx", target, "id:1"}).out, c.stocks);
    }
    // The dry run of an import, and a market for the whole list.
    const std::string target = write("t.xml", kTdx);
    std::filesystem::remove(fromPathText(target + ".bak"));
    // With --market SH the bare code is read as setcode 1. The pool has 000001 under setcode 0,
    // which is another stock, so the intersection is empty and all three entries go.
    const std::string bare = write("bare.txt", "000001\n");
    CliRun run = runCli(
        {"import", "--dry-run", "--format", "tdx", "--mode", "intersect", "--market", "SH", bare, target, "id:1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "执行前 3 支，执行后 0 支，新增 0 支，移除 3 支\n-\t1\t600000\n-\t\t\n-\t0\t000001\n");
    EXPECT_EQ(readBytes(target), kTdx);
    EXPECT_FALSE(exists(target + ".bak"));
}

// A check of the save (here a read-only .bak, which the undo would refuse) fails the dry run of either
// command with the transfer's exit status and words, and neither run writes.
TEST_F(CliEntriesTest, DryRunsRefuseWhatTheRunWouldRefuse) {
    const std::string target = write("t.xml", kTdx);
    const std::string bak = write("t.xml.bak", "an earlier undo copy");
    // The write bit is taken from owner, group and others, since one that stayed would keep the
    // file from being read-only.
    std::filesystem::permissions(fromPathText(bak),
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const std::string list = write("list.txt", "600519\n");
    const std::vector<std::vector<std::string>> commands{
        {"transfer", "--format", "tdx", "--mode", "append", target, "id:2", target, "id:1"},
        {"import", "--format", "tdx", "--mode", "append", list, target, "id:1"},
    };
    for (const std::vector<std::string>& command : commands) {
        for (const bool dryRun : {true, false}) {
            std::vector<std::string> args = command;
            if (dryRun) {
                // The first argument is the command name, so the option goes in directly behind
                // it.
                args.insert(args.begin() + 1, "--dry-run");
            }
            const CliRun run = runCli(args);
            EXPECT_EQ(run.status, 1) << command[0] << dryRun;
            EXPECT_EQ(run.err, "目标文件的备份（.bak）是只读的，请取消只读后再执行\n") << command[0] << dryRun;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(readBytes(target), kTdx);
            // The earlier undo copy must survive the refusal too; replacing it would lose the only
            // way back to that state.
            EXPECT_EQ(readBytes(bak), "an earlier undo copy");
        }
    }
    // Windows can refuse to delete a read-only file, so the owner's write bit is put back before
    // the test ends.
    std::filesystem::permissions(fromPathText(bak), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// import and stocks read the pool file through their own paths; each must tell a damaged one by the
// place of its fault, counted in characters (自 is two bytes), and write nothing.
TEST_F(CliEntriesTest, DamagedPoolFileIsToldWithItsPlace) {
    const std::string damaged = "<root>\r\n\t<cells>\xD7\xD4 > </cells></root>";
    const std::string target = write("damaged.xml", damaged);
    const std::string list = write("list.txt", "600519\n");
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args{"import", "--format", "tdx", "--mode", "append", list, target, "id:1"};
        if (dryRun) {
            args.insert(args.begin() + 1, "--dry-run");
        }
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 1) << dryRun;
        EXPECT_EQ(run.err, "目标文件第 2 行第 11 列格式错误，无法读取\n") << dryRun;
    }
    // The same place is told in other words: stocks has no target, so its message speaks of the
    // file and ends with the path.
    const CliRun stocks = runCli({"stocks", "--format", "tdx", target, "id:1"});
    EXPECT_EQ(stocks.status, 1);
    EXPECT_EQ(stocks.err, "文件第 2 行第 11 列格式错误，无法读取：" + target + "\n");
    EXPECT_EQ(readBytes(target), damaged);
    EXPECT_FALSE(exists(target + ".bak"));
}

TEST_F(CliEntriesTest, ListThatDoesNotReadWritesNothing) {
    const std::string target = write("t.xml", kTdx);
    // Twelve faults are two more than the message spells out: it gives the full count, names the
    // first ten and ends the list with 等.
    std::string many;
    for (int k = 0; k < 12; ++k) {
        many += "bad" + std::to_string(k) + "\n";
    }
    struct Case {
        std::string name;
        std::string_view bytes;  // empty: no such file
        std::string err;
    };
    // In l1 a code of five digits and one of six digits that fits no market are both faults, each
    // told with its line, while 600000 given twice in different forms is none. The .blk with
    // nothing but line breaks reads without a fault but has no stock, which gets a message of its
    // own.
    const Case cases[] = {
        {"l1.txt", "600000\n12345\nSH600000\n999999\n",
         "代码列表中有 2 处无法识别为股票：第 2 行“12345”，第 4 行“999999”；请改正后再试\n"},
        {"l2.txt", many,
         "代码列表中有 12 处无法识别为股票：第 1 行“bad0”，第 2 行“bad1”，第 3 行“bad2”，第 4 行“bad3”，"
         "第 5 行“bad4”，第 6 行“bad5”，第 7 行“bad6”，第 8 行“bad7”，第 9 行“bad8”，第 10 行“bad9”等；"
         "请改正后再试\n"},
        {"l3.blk", "\r\n\r\n", "代码列表中没有股票，请检查文件\n"},
        {"l4.csv", {}, "代码列表不存在：" + dir_.file("l4.csv") + "\n"},
    };
    for (const Case& c : cases) {
        const std::string list = dir_.file(c.name);
        // The case without bytes skips the write, so the import meets a path that does not exist.
        if (!c.bytes.empty()) {
            writeBytes(list, c.bytes);
        }
        // Overwrite is the mode where a half-read list would do the most harm: the pool would be
        // left with just the lines that could be read.
        CliRun run = runCli({"import", "--format", "tdx", "--mode", "overwrite", list, target, "id:1"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(readBytes(target), kTdx) << c.name;
        EXPECT_FALSE(exists(target + ".bak")) << c.name;
    }
}

// Until a real 大智慧 file settles how it labels 北京 stocks, none is written into a 大智慧 pool (an
// import once wrote BJ labels); a 通达信 pool takes them as market 2.
TEST_F(CliEntriesTest, Import北京StocksInto大智慧IsRefused) {
    const std::string dzh = write("d.xml", kDzh);
    // The list starts with a stock the pool can take, and the import is still refused as a whole.
    const std::string list = write("l.txt", "SH600000\nBJ920001\n");
    const CliRun refused = runCli({"import", "--format", "dzh", "--mode", "append", list, dzh, "id:5"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "大智慧状态池暂不能写入北京市场的股票：BJ920001\n");
    EXPECT_EQ(readBytes(dzh), kDzh);
    const std::string tdx = write("t.xml", kTdx);
    // The same list goes into the empty 通达信 pool, so the refusal comes from the pool's format and
    // not from the list.
    EXPECT_EQ(runCli({"import", "--format", "tdx", "--mode", "append", list, tdx, "id:3"}).status, 0);
}

TEST_F(CliEntriesTest, ExportedListsImportAgain) {
    struct Case {
        std::string format;
        std::string_view file;
        std::string pool;
        std::string out;
        std::string emptyPool;
        std::string expected;  // the exported list's bytes
    };
    // The ending chooses the form, in upper or lower case. A .blk puts CR LF before each stock and
    // none at the end; .txt and .csv put it behind each row. A CSV starts with a UTF-8 byte order
    // mark and keeps columns that no stock of the pool fills: 600000 has its 11 in the seventh,
    // now. For dzh the receiving pool id:6 has two entries at first, which --mode overwrite
    // replaces.
    const Case cases[] = {
        {"tdx", kTdx, "id:2", "out.BLK", "id:3", "\r\n1600000\r\n1600519"},
        {"tdx", kTdx, "id:2", "out.csv", "id:3",
         "\xEF\xBB\xBFsetcode,code,indate,intime,inprice,income,now,rise,volume\r\n"
         "1,600000,,,,,11,,\r\n1,600519,,,,,,,\r\n"},
        {"dzh", kDzh, "id:7", "out.Txt", "id:6", "SZ000001\r\nSH688981\r\n"},
        {"dzh", kDzh, "id:7", "out.csv", "id:6", "\xEF\xBB\xBFp,t,label\r\n,,SZ000001\r\n,,SH688981\r\n"},
    };
    for (const Case& c : cases) {
        // The import below changes this file, so each case starts by writing it anew.
        const std::string file = write("pools.xml", c.file);
        const std::string out = dir_.file(c.out);
        CliRun run = runCli({"export", "--format", c.format, file, c.pool, out});
        EXPECT_EQ(run.status, 0) << c.out << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readBytes(out), c.expected) << c.out;
        EXPECT_EQ(readBytes(file), c.file);
        // Into another pool of the file, then both list the same stocks.
        run = runCli({"import", "--format", c.format, "--mode", "overwrite", out, file, c.emptyPool});
        EXPECT_EQ(run.status, 0) << c.out << run.err;
        // Both listings are taken after the import. They compare market and code, not the other
        // fields: a .blk has no place for now, so that value does not survive the way through it.
        const std::string keys = runCli({"stocks", "--format", c.format, file, c.pool}).out;
        EXPECT_EQ(runCli({"stocks", "--format", c.format, file, c.emptyPool}).out, keys) << c.out;
        // Two cases use the name out.csv; removing the list lets each export start without a file
        // in its way.
        std::filesystem::remove(fromPathText(out));
    }
}

TEST_F(CliEntriesTest, ExportThatCannotTellAStockWritesNothing) {
    const std::string file = write("d.xml", kDzh);
    const std::string out = dir_.file("out.blk");
    // Pool 6 has one stock that can be told and one label without a market. The export stops as a
    // whole instead of leaving the second one out.
    CliRun run = runCli({"export", "--format", "dzh", file, "id:6", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("有 1 支股票无法确定市场和代码"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("自"), std::string::npos) << run.err;  // the label is shown as UTF-8
    EXPECT_FALSE(exists(out));
    // A pool file named like a list is not overwritten by its own export.
    const std::string csvNamed = write("pools.csv", kDzh);
    run = runCli({"export", "--format", "dzh", csvNamed, "id:7", csvNamed});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readBytes(csvNamed), kDzh);
}

#ifndef _WIN32
// Each thing an export must not replace, refused with its own words and left as it was; a link at the
// name is replaced as an entry, and what it leads to stays.
TEST_F(CliEntriesTest, ExportRefusesWhatItMustNotReplace) {
    namespace fs = std::filesystem;
    const std::string file = write("t.xml", kTdx);
    const std::string bak = write("t.xml.bak", "<the undo copy/>");
    // Makes a link in the test folder and returns the link's path. The link gives a .bak or a
    // .jsonl a name with a list's ending, without which the command would be refused as a usage
    // error before the file is looked at.
    const auto linkAt = [&](const std::string& to, const char* name) {
        fs::create_symlink(fromPathText(to), fromPathText(dir_.file(name)));
        return dir_.file(name);
    };
    // An export over a file leaves it a version and a journal to point at.
    const std::string earlier = write("earlier.txt", "SH600519\r\n");
    ASSERT_EQ(runCli({"export", "--format", "tdx", file, "id:2", earlier}).status, 0);
    const std::string history = dir_.file(".tessivar-history");
    std::string version;
    // The history folder has the journal and the kept version; whatever is not the journal is
    // taken as the version, and its bytes are checked below against the list before the export.
    for (const auto& entry : fs::directory_iterator(fromPathText(history))) {
        if (entry.path().filename() != "journal.jsonl") {
            version = pathText(entry.path());
        }
    }
    // An empty path here would leave the link of the third case with nothing to lead to.
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(readBytes(version), "SH600519\r\n");

    const std::string readOnly = write("ro.csv", "kept");
    // Without a further option this call replaces all permission bits, so read is what remains.
    fs::permissions(fromPathText(readOnly), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // One record of the cfg: the name b filled up to 50 bytes, the stem ZX1 at offset 50, then
    // zeros up to 1 + 49 + 3 + 67 = 120 bytes. It makes ZX1.blk a listed block. zxg.blk is in no
    // record and is refused all the same.
    write("blocknew.cfg", std::string("b") + std::string(49, '\0') + "ZX1" + std::string(67, '\0'));
    const std::string ownFile = "导出文件不能是本工具的备份、锁或历史文件，请换一个文件名\n";
    const std::string block =
        "导出文件是通达信的自选股或自定义板块，导出会覆盖它；请换一个文件名，或用转移把股票写入该板块\n";
    struct Case {
        std::string out;
        std::string err;
    };
    // The first three are refused for the file the link leads to, as their own names are ordinary
    // list names. The files and links are made while this array is built, before the first export
    // runs.
    const Case cases[] = {
        {linkAt(bak, "b.csv"), ownFile},
        {linkAt(history + "/journal.jsonl", "j.txt"), ownFile},
        {linkAt(version, "v.blk"), ownFile},
        {readOnly, "导出文件正被其他程序使用或是只读的，请关闭该程序或取消只读后再导出\n"},
        {write("zxg.blk", "1600000\r\n"), block},
        {write("ZX1.blk", "0000001\r\n"), block},
    };
    for (const Case& c : cases) {
        // symlink_status looks at the link itself, while readBytes follows it. Together they catch
        // an export that puts a plain file in place of the link as well as one that writes through
        // it.
        const auto type = fs::symlink_status(fromPathText(c.out)).type();
        const std::string bytes = readBytes(c.out);
        CliRun run = runCli({"export", "--format", "tdx", file, "id:2", c.out});
        EXPECT_EQ(run.status, 1) << c.out;
        EXPECT_EQ(run.err, c.err) << c.out;
        EXPECT_EQ(fs::symlink_status(fromPathText(c.out)).type(), type) << c.out;
        EXPECT_EQ(readBytes(c.out), bytes) << c.out;
    }
    EXPECT_EQ(readBytes(bak), "<the undo copy/>");
    EXPECT_EQ(readBytes(version), "SH600519\r\n");

    // The counterpart to the refused links: this one leads to a file that is none of the tool's
    // own. The export succeeds, out.txt becomes a plain file, and the text behind the old link is
    // not written to.
    const std::string secret = write("secret", "another user's text");
    const std::string out = linkAt(secret, "out.txt");
    CliRun run = runCli({"export", "--format", "tdx", file, "id:2", out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(fromPathText(out)));
    EXPECT_EQ(readBytes(out), "SH600000\r\nSH600519\r\n");
    EXPECT_EQ(readBytes(secret), "another user's text");
}
#endif

TEST_F(CliEntriesTest, UndoSwapsTheTargetWithItsUndoCopy) {
    const std::string target = write("t.xml", kTdx);
    CliRun run = runCli({"transfer", "--format", "tdx", "--mode", "overwrite", target, "id:2", target, "id:1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string after = readBytes(target);
    // If the transfer had changed nothing, both rounds below would pass without an undo doing
    // anything.
    ASSERT_NE(after, kTdx);
    // The first undo brings back the text before the transfer, the second the text after it,
    // because each swaps the file with its .bak.
    for (std::string_view expected : {std::string_view(kTdx), std::string_view(after)}) {
        run = runCli({"undo", target});
        EXPECT_EQ(run.status, 0) << run.err;
        // 已将 t.xml 恢复到 2026-12-25 14:03:07 执行前的内容，再次撤销可恢复
        EXPECT_TRUE(run.out.starts_with("已将 t.xml 恢复到 20")) << run.out;
        // The time in the middle differs from run to run, so only the two ends of the sentence are
        // compared.
        EXPECT_TRUE(run.out.ends_with(" 执行前的内容，再次撤销可恢复\n")) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readBytes(target), expected);
    }
    // An even number of undos leads back to the state right after the transfer: the new text in
    // the file, the old one in the .bak.
    EXPECT_EQ(readBytes(target + ".bak"), kTdx);

    // A file that was never changed has no .bak, and the undo says so instead of passing as done.
    const std::string lone = write("lone.xml", kTdx);
    run = runCli({"undo", lone});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "目标文件没有备份（.bak），无法撤销\n");
    EXPECT_EQ(readBytes(lone), kTdx);

    // A read-only target is refused, also on the command line, and both files stay.
    namespace fs = std::filesystem;
    const auto writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(fromPathText(target), writeBits, fs::perm_options::remove);
    run = runCli({"undo", target});
    // The write bits come back directly after the undo, so that nothing but the undo meets a
    // read-only target.
    fs::permissions(fromPathText(target), writeBits, fs::perm_options::add);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "目标文件是只读的，请取消只读后再撤销\n");
    EXPECT_EQ(readBytes(target), after);
    EXPECT_EQ(readBytes(target + ".bak"), kTdx);
}

TEST_F(CliEntriesTest, UsageErrorsOfTheNewCommands) {
    const std::string file = write("a.xml", kTdx);
    const std::string list = write("l.txt", "600000\n");
    // Each line breaks the usage in a single way: an operand missing or left over, an option
    // missing, given twice or foreign to the command, a value or file ending that is not known.
    // --json needs --dry-run on a transfer. For restore the version is a decimal number from 1 up,
    // without sign, leading zero or trailing letter; 9999999999 has only digits but is over the
    // 32-bit limit of 4294967295.
    const std::vector<std::string> cases[] = {
        {"stocks", "--format", "tdx", file},
        {"stocks", "--format", "tdx", file, "id:1", "--dry-run"},
        {"transfer", "--json", "--format", "tdx", "--mode", "append", file, "id:1", file, "id:2"},
        {"transfer", "--dry-run", "--dry-run", "--format", "tdx", "--mode", "append", file, "id:1", file, "id:2"},
        {"transfer", "--market", "sh", "--format", "tdx", "--mode", "append", file, "id:1", file, "id:2"},
        {"import", "--format", "tdx", list, file, "id:1"},
        {"import", "--format", "tdx", "--mode", "append", list, file},
        {"import", "--format", "tdx", "--mode", "append", "--market", "hk", list, file, "id:1"},
        {"import", "--format", "tdx", "--mode", "append", file, file, "id:1"},  // an .xml is no list
        {"import", "--json", "--format", "tdx", "--mode", "append", list, file, "id:1"},
        {"export", "--format", "tdx", file, "id:1", dir_.file("out.xls")},
        {"export", "--format", "tdx", file, "id:1", dir_.file("out")},
        {"export", "--format", "tdx", "--mode", "append", file, "id:1", dir_.file("out.blk")},
        {"undo"},
        {"undo", "--format", "tdx", file},
        {"undo", file, file},
        {"undo", "--force", "--force", file},
        {"transfer", "--force", "--format", "tdx", "--mode", "append", file, "id:1", file, "id:2"},
        {"history"},
        {"history", "--dry-run", file},
        {"history", "--format", "tdx", file},
        {"restore", file},
        {"restore", "--json", file, "1"},
        {"restore", "--force", file, "1"},
        {"restore", file, "0"},
        {"restore", file, "-1"},
        {"restore", file, "01"},
        {"restore", file, "1x"},
        {"restore", file, "9999999999"},
    };
    for (const auto& args : cases) {
        // The joined arguments name the failing case in the test's output.
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // Only the heading of the usage text is looked for, so its wording can change without
        // touching this test.
        EXPECT_NE(run.err.find("用法："), std::string::npos) << shown;
    }
    EXPECT_EQ(readBytes(file), kTdx);
    EXPECT_FALSE(exists(file + ".bak"));
    // The case with this name has a valid ending and fails on --mode alone, so the file would
    // appear if the export ran before its options were checked.
    EXPECT_FALSE(exists(dir_.file("out.blk")));
}

}  // namespace
}  // namespace tessivar::testing
