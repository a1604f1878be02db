// What a transfer or an import leaves in the history: the target's text before as a version, and a
// record that says what was done to which pool, with the pool's counts before and after.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"
#include "transfer/transfer_plan.h"

namespace tessivar {
namespace {

using testing::poolRow;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The setcode is fixed at 1, so two stocks of these tests are the same stock exactly when their
// codes are equal.
std::string stk(const std::string& code) {
    return "<stk setcode=\"1\" code=\"" + code + "\"/>";
}

// 通达信 target pool P1 named in GBK, with a header child and two stocks; source pool P2 with three,
// one of them also in P1.
struct Files {
    // Declared first because the paths below are made from it, and members are initialized in the
    // order they are declared.
    TempDir dir;
    std::string target = dir.file("t.xml");
    std::string source = dir.file("s.xml");
    std::string name = utf8ToGbk("短线观察");
    std::string targetText;

    Files() {
        targetText = testing::tdxGroupedFile(
            {"<head/>" + stk("600000") + stk("600001"), stk("600001") + stk("600002") + stk("600003")});
        // The fixture has to spell the attribute exactly like this: if find met nothing, replace
        // would throw std::out_of_range. Both pools have their own text, so only the first one is
        // renamed.
        const std::string from = "text=\"pool P1\"";
        targetText.replace(targetText.find(from), from.size(), "text=\"" + name + "\"");
        writeBytes(target, targetText);
        // The empty first pool puts the source stocks in pool 2, whose id is P2.
        writeBytes(source, testing::tdxGroupedFile({"", stk("600001") + stk("600002") + stk("600003")}));
    }
    // The row gets the GBK bytes that the constructor put into the file, so the row and the file
    // agree on the pool's name.
    [[nodiscard]] PoolRow targetRow() const {
        PoolRow row = poolRow(PoolFormat::Tdx, target, 1);
        row.text = name;
        return row;
    }
};

// The target holds 600000 and 600001, the source 600001, 600002 and 600003. Overwrite leaves the
// source's three, append leaves four because 600001 is counted once, and intersect leaves 600001
// alone.
TEST(TransferHistory, RecordsTheModeThePoolsAndTheCountsOfEachMode) {
    struct Case {
        MergeMode mode;
        const char* word;
        long long after;  // the header child is no stock
    };
    for (const Case& c : {Case{MergeMode::Overwrite, "overwrite", 3}, Case{MergeMode::Append, "append", 4},
                          Case{MergeMode::Intersect, "intersect", 1}}) {
        SCOPED_TRACE(c.word);
        // New files for each mode, so that each history starts empty and must hold one version
        // after one transfer.
        Files files;
        ASSERT_EQ(transferPool(PoolFormat::Tdx, files.targetRow(), poolRow(PoolFormat::Tdx, files.source, 2), c.mode),
                  TransferResult::Done);
        const std::vector<HistoryVersion> versions = fileHistory(files.target);
        ASSERT_EQ(versions.size(), 1U);
        const ChangeRecord& r = versions[0].record;
        EXPECT_EQ(r.action, "transfer");
        EXPECT_EQ(r.mode, c.word);
        EXPECT_EQ(r.file, "t.xml");
        EXPECT_EQ(r.poolId, "P1");
        EXPECT_EQ(r.poolText, "短线观察") << "the file's GBK, the journal's UTF-8";
        EXPECT_EQ(r.sourceFile, files.source);
        EXPECT_EQ(r.sourcePoolId, "P2");
        EXPECT_EQ(r.sourcePoolText, "pool P2");
        // The target pool has three children, but its header is not counted.
        EXPECT_EQ(r.before, 2);
        EXPECT_EQ(r.after, c.after);
        // Compared as raw bytes: the version keeps the GBK text and is not converted as the
        // record's pool name is.
        EXPECT_EQ(readBytes(versions[0].path), files.targetText);
        EXPECT_EQ(r.hashAfter, textHash(readBytes(files.target))) << "undo tells its change by this";
        EXPECT_EQ(readBytes(files.target + ".bak"), files.targetText) << "the .bak stays as it was";
    }
}

TEST(TransferHistory, AnImportIsRecordedAsOneWithTheListItCameFrom) {
    Files files;
    // The target has no stock with setcode 0, so appending this one makes three out of two.
    const std::vector<EntryRecord> entries = {{{"setcode", "0"}, {"code", "000001"}}};
    ASSERT_EQ(
        transferFrom(PoolFormat::Tdx, files.targetRow(), TransferSource::list(entries, "codes.csv"), MergeMode::Append),
        TransferResult::Done);
    // Filled by lastChange, which has to return true before the fields mean anything.
    ChangeRecord r;
    ASSERT_TRUE(lastChange(files.target, r));
    EXPECT_EQ(r.action, "import");
    EXPECT_EQ(r.sourceFile, "codes.csv");
    // A list has no pool, so the id stays empty, while the source file is the name handed to the
    // list.
    EXPECT_EQ(r.sourcePoolId, "");
    EXPECT_EQ(r.before, 2);
    EXPECT_EQ(r.after, 3);
}

TEST(TransferHistory, ARunThatChangesNothingRecordsNothing) {
    Files files;
    const PoolRow source = poolRow(PoolFormat::Tdx, files.source, 2);
    ASSERT_EQ(transferPool(PoolFormat::Tdx, files.targetRow(), source, MergeMode::Overwrite), TransferResult::Done);
    // The first run already left the source's three stocks, so this one yields the same text. It
    // still has to report Done, not a failure.
    ASSERT_EQ(transferPool(PoolFormat::Tdx, files.targetRow(), source, MergeMode::Overwrite), TransferResult::Done);
    EXPECT_EQ(fileHistory(files.target).size(), 1U) << "a version of an unchanged text is no change to undo";
}

TEST(TransferHistory, ARefusedTransferLeavesNoHistory) {
    Files files;
    // The row still points at the real second pool, and only its id differs from the P2 in the
    // file. That alone must stop the transfer.
    PoolRow gone = poolRow(PoolFormat::Tdx, files.source, 2);
    gone.id = "P9";
    EXPECT_EQ(transferPool(PoolFormat::Tdx, files.targetRow(), gone, MergeMode::Append),
              TransferResult::SourcePoolChanged);
    // Even the folder must be absent, so a refusal has to come before anything is prepared for the
    // history.
    EXPECT_FALSE(pathExists(historyFolderOf(files.target)));
}

}  // namespace
}  // namespace tessivar
