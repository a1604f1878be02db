// tessivar-cli end to end for the history: undo's refusals and --force, history in both forms, restore
// and its dry run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "platform/file_io.h"
#include "platform/history.h"
#include "support/recorded_change.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

// 通达信, two pools; id 1 is named 自选 (GBK D7D4 D1A1).
std::string tdx(const std::string& first, const std::string& second) {
    // Each argument is the raw stk markup of one pool, so an empty string makes a pool with no
    // stocks. The info element comes before cells, which puts the first pool at @1/@1/@2/@1, the
    // path the restore test expects.
    return "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root><pools><info/><cells>"
           "<cell id=\"1\" type=\"8\" text=\"\xD7\xD4\xD1\xA1\">" +
           first + "</cell><cell id=\"2\" type=\"8\" text=\"b\">" + second + "</cell></cells></pools></root>\r\n";
}

const std::string kA = "<stk setcode=\"1\" code=\"600000\"/>";
const std::string kB = "<stk setcode=\"0\" code=\"000001\"/>";

// Each test gets its own fixture object and so its own folder: the versions one test records never
// show up in another's history.
class CliHistoryTest : public ::testing::Test {
protected:
    TempDir dir_;

    // A recorded change as a transfer makes one; texts with control bytes, as a pool name may hold.
    static void change(const std::string& file, const std::string& text, const ChangeRecord& record) {
        // A failed ASSERT here only leaves this helper, not the calling test, which goes on to its
        // own checks.
        ASSERT_EQ(commitAsRead(file, text, record), CommitStatus::Done);
    }
};

TEST_F(CliHistoryTest, HistoryListsVersionsNewestFirstInBothForms) {
    const std::string file = dir_.write("t.xml", tdx(kA, ""));
    ChangeRecord first;
    first.action = "transfer";
    first.mode = "append";
    first.poolId = "1";
    first.poolText = "自\t选";
    first.sourceFile = "s\n.xml";
    first.sourcePoolId = "9";
    first.sourcePoolText = "源";
    first.before = 1;
    first.after = 2;
    change(file, tdx(kA + kB, ""), first);
    ChangeRecord second;
    // Only the action is set, so this record shows how unset fields print: empty columns in the
    // text form, empty strings and null counts in JSON.
    second.action = "undo";
    change(file, tdx(kA, ""), second);
    // Times and sizes are not known beforehand, so the expected output is built from what
    // fileHistory returns.
    const std::vector<HistoryVersion> versions = fileHistory(file);
    ASSERT_EQ(versions.size(), 2U);
    const std::string t1 = versions[0].record.time;
    const std::string t2 = versions[1].record.time;
    const std::string size1 = std::to_string(versions[0].size);
    const std::string size2 = std::to_string(versions[1].size);

    CliRun run = runCli({"history", file});
    ASSERT_EQ(run.status, 0) << run.err;
    // The columns are version, time, action, mode, pool id, pool text, source file, source pool
    // id, before, after and size. The undo row leaves the seven between action and size empty. The
    // source pool's text, 源, appears in the JSON form only.
    EXPECT_EQ(run.out, "1\t" + t1 + "\tundo\t\t\t\t\t\t\t\t" + size1 + "\n" + "2\t" + t2 +
                           "\ttransfer\tappend\t1\t自\\t选\ts\\n.xml\t9\t1\t2\t" + size2 + "\n");
    run = runCli({"history", "--json", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[{\"version\":1,\"time\":\"" + t1 +
                           "\",\"action\":\"undo\",\"mode\":\"\",\"pool\":{\"id\":\"\",\"text\":\"\"},"
                           "\"source\":{\"file\":\"\",\"pool\":{\"id\":\"\",\"text\":\"\"}},"
                           "\"before\":null,\"after\":null,\"size\":" +
                           size1 + "},{\"version\":2,\"time\":\"" + t2 +
                           "\",\"action\":\"transfer\",\"mode\":\"append\",\"pool\":{\"id\":\"1\",\"text\":"
                           "\"自\\u0009选\"},\"source\":{\"file\":\"s\\u000A.xml\",\"pool\":{\"id\":\"9\",\"text\":"
                           "\"源\"}},\"before\":1,\"after\":2,\"size\":" +
                           size2 + "}]\n");

    // A file without history lists nothing, in either form.
    const std::string lone = dir_.write("lone.xml", tdx(kA, ""));
    EXPECT_EQ(runCli({"history", lone}).out, "");
    EXPECT_EQ(runCli({"history", "--json", lone}).out, "[]\n");
    // A file that does not exist is an error, unlike an existing file without history.
    run = runCli({"history", dir_.file("never.xml")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "文件不存在：" + dir_.file("never.xml") + "\n");
}

TEST_F(CliHistoryTest, RestoreAndItsDryRun) {
    // Pool 1 starts with two stocks and pool 2 with one. The change below empties pool 1 only, and
    // version 1 is the content from before that change.
    const std::string first = tdx(kA + kB, kA);
    const std::string file = dir_.write("t.xml", first);
    ChangeRecord record;
    record.action = "transfer";
    record.mode = "overwrite";
    change(file, tdx("", kA), record);

    CliRun run = runCli({"restore", "--dry-run", file, "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The last two columns are the stocks now and after the restore, 0 and 2. Pool 2 has the same
    // stock on both sides and is left out.
    EXPECT_EQ(run.out, "@1/@1/@2/@1\t1\t自选\t0\t2\n");
    run = runCli({"restore", "--dry-run", "--json", file, "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[{\"path\":\"@1/@1/@2/@1\",\"id\":\"1\",\"text\":\"自选\",\"now\":0,\"after\":2}]\n");
    EXPECT_EQ(readBytes(file), tdx("", kA));

    // One change was committed, so only version 1 exists; the two dry runs added none.
    run = runCli({"restore", file, "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "该文件的历史中没有这个版本\n");

    run = runCli({"restore", file, "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readBytes(file), first);
    // The restore is recorded as a change of its own, so it appears in the history too.
    run = runCli({"history", file});
    EXPECT_TRUE(run.out.starts_with("1\t")) << run.out;
    EXPECT_NE(run.out.find("\trestore\t"), std::string::npos) << run.out;
}

TEST_F(CliHistoryTest, UndoRefusesWhatItCannotVouchForUnlessForced) {
    const std::string file = dir_.write("t.xml", tdx(kA, ""));
    const std::string handMade = tdx(kB, "");
    // The .bak is written directly, not through change, so no record vouches for it and a plain
    // undo must refuse.
    writeBytes(file + ".bak", handMade);
    CliRun run = runCli({"undo", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "目标文件的备份（.bak）不是本工具的执行留下的，未撤销；确需撤销请用 --force\n");
    EXPECT_EQ(readBytes(file), tdx(kA, ""));

    // Undo swaps the file and its .bak, which is why the message offers a second undo as the way
    // back.
    run = runCli({"undo", "--force", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "已将 t.xml 恢复到备份（.bak）中的内容，再次撤销可恢复\n");
    EXPECT_EQ(readBytes(file), handMade);

    // A stock program saves the file after the (forced, recorded) undo.
    writeBytes(file, tdx(kA + kB, ""));
    // The .bak now comes from a recorded undo, but the file no longer holds what that undo left.
    // The refusal is therefore about the target, not the backup.
    run = runCli({"undo", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "目标文件在上次执行后已被其他程序改动，撤销会丢失这些改动\n");
    EXPECT_EQ(readBytes(file), tdx(kA + kB, ""));

    // A note in the .bak is never put in place, forced or not.
    writeBytes(file + ".bak", "buy low\r\n");
    run = runCli({"undo", "--force", file});
    // Force lifts the two refusals above, but not the one for a .bak that holds no pool file.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readBytes(file), tdx(kA + kB, ""));
}

}  // namespace
}  // namespace tessivar::testing
