// Transfers with a 通达信 custom block on one side: each mode's result, the bytes 通达信 writes, and that a
// block that does not read, or a stock the other side cannot take, stops it with nothing written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/block_transfer.h"
#include "transfer/transfer_fixture.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The market comes from the helper that is called and is not worked out from the code's digits, so
// a test must pick the right one of the pair itself.
ListedStock sh(const std::string& code) {
    return {Market::Sh, code};
}
ListedStock sz(const std::string& code) {
    return {Market::Sz, code};
}

TEST(BlockTransfer, EachModeLeavesTheBlockAsItSays) {
    // Both lists repeat a stock (600001 here, 600003 in the source) and share just 600002, so the
    // three modes must give three different results: 4, 5 and 1 stocks.
    const std::vector<ListedStock> target = {sh("600001"), sz("000001"), sh("600001"), sh("600002")};
    const std::vector<ListedStock> source = {sh("600003"), sh("600002"), sh("600003"), sz("000009")};
    struct Case {
        const char* what;
        MergeMode mode;
        std::vector<ListedStock> after;
    };
    // 追加 traced: the target shrinks to 600001, 000001, 600002 as its second 600001 drops out; of
    // the source, 600003 goes in once, 600002 is already held, and 000009 comes last.
    const Case cases[] = {
        {"覆盖 writes the source as it is, duplicates included", MergeMode::Overwrite, source},
        {"追加 keeps the target's order, new stocks behind, each once",
         MergeMode::Append,
         {sh("600001"), sz("000001"), sh("600002"), sh("600003"), sz("000009")}},
        {"交集 keeps the target's stocks the source holds", MergeMode::Intersect, {sh("600002")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lists are compared element by element, so a right set of stocks in the wrong order
        // fails too.
        EXPECT_EQ(blockAfter(target, source, c.mode), c.after);
    }
}

// A block as 通达信 wrote it, and one another program wrote with LF and a final line end: both read, and
// what goes back is 通达信's form.
TEST(BlockTransfer, WritesTheBlockAs通达信WritesIt) {
    // Both strings hold the same two stocks, the first digit being the market (1 for Sh, 0 for
    // Sz); they differ in where the line ends stand.
    for (const std::string before : {std::string("\r\n1600001\r\n0000001"), std::string("1600001\n0000001\n")}) {
        SCOPED_TRACE(before);
        TempDir dir;
        const std::string block = dir.file("TSV1.blk");
        writeBytes(block, before);
        // 600001 is already in the block, so 追加 adds 600003 alone and the counts recorded below go
        // from 2 to 3.
        const BlockSource source{{sh("600003"), sh("600001")}, "list.txt", "", ""};
        const BlockTransferOutcome outcome = transferIntoBlock(block, "短线", source, MergeMode::Append, false);
        ASSERT_EQ(outcome.result, TransferResult::Done) << outcome.problem;
        EXPECT_EQ(readBytes(block), "\r\n1600001\r\n0000001\r\n1600003");
        // The history is read before the undo, because an undo keeps a version of its own and the
        // count would no longer be 1.
        const std::vector<HistoryVersion> versions = fileHistory(block);
        ASSERT_EQ(versions.size(), 1U);
        EXPECT_EQ(versions[0].record.mode, "append");
        EXPECT_EQ(versions[0].record.before, 2);
        EXPECT_EQ(versions[0].record.after, 3);
        ASSERT_EQ(undoTransfer(block), UndoResult::Done);
        // The LF case must come back with its LF and final line end, so the undo has to restore
        // the kept bytes and not write the stocks out anew.
        EXPECT_EQ(readBytes(block), before);
    }
}

TEST(BlockTransfer, AnEmptyResultIsAnEmptyFile) {
    TempDir dir;
    const std::string block = dir.file("TSV1.blk");
    writeBytes(block, "\r\n1600001");
    const BlockTransferOutcome outcome =
        transferIntoBlock(block, "b", BlockSource{{sz("000001")}, "", "", ""}, MergeMode::Intersect, false);
    ASSERT_EQ(outcome.result, TransferResult::Done);
    // A line end is written in front of each stock, so with no stock left there is none either,
    // and the file has 0 bytes.
    EXPECT_EQ(readBytes(block), "");
}

TEST(BlockTransfer, DryRunReportsAndWritesNothing) {
    TempDir dir;
    const std::string block = dir.file("TSV1.blk");
    writeBytes(block, "\r\n1600001\r\n0000001");
    const BlockTransferOutcome outcome =
        transferIntoBlock(block, "b", BlockSource{{sh("600009")}, "", "", ""}, MergeMode::Overwrite, true);
    ASSERT_EQ(outcome.result, TransferResult::Done);
    // 覆盖 with one stock that the block lacks: 2 before, 2 removed, 1 added, 1 after.
    EXPECT_EQ(outcome.plan.before, 2U);
    EXPECT_EQ(outcome.plan.after, 1U);
    EXPECT_EQ(outcome.plan.added.size(), 1U);
    EXPECT_EQ(outcome.plan.removed.size(), 2U);
    EXPECT_EQ(readBytes(block), "\r\n1600001\r\n0000001");
    // A version here would offer an undo for a change that never took place.
    EXPECT_TRUE(fileHistory(block).empty());
}

TEST(BlockTransfer, ABlockThatDoesNotReadIsNeverWritten) {
    TempDir dir;
    const std::string block = dir.file("TSV1.blk");
    const std::string before = "\r\n1600001\r\n9600002\r\n";  // market 9 is none
    writeBytes(block, before);
    const BlockTransferOutcome outcome =
        transferIntoBlock(block, "b", BlockSource{{sh("600009")}, "", "", ""}, MergeMode::Append, false);
    EXPECT_NE(outcome.result, TransferResult::Done);
    EXPECT_NE(outcome.problem.find('3'), std::string::npos) << outcome.problem;  // the line it stopped at
    EXPECT_EQ(readBytes(block), before);
    std::vector<ListedStock> stocks;
    std::string problem;
    // The same bytes are refused as a source as well, so a block read in part can't pass on a
    // shortened list.
    EXPECT_FALSE(blockAsSource(block, stocks, problem));
    EXPECT_FALSE(problem.empty());
}

TEST(BlockTransfer, APoolsEntriesGoInByMarketAndCode) {
    TempDir dir;
    const std::string pool = dir.file("pool.xml");
    // Two pools in one file: the first spells its market once as a prefix and once as a suffix,
    // the second puts a label that can't be taken behind a good one.
    writeBytes(pool, testing::dzhGroupedFile({"<stk label=\"SH600000\"/><stk label=\"000001.SZ\"/>",
                                              "<stk label=\"SH600001\"/><stk label=\"HK00700\"/>"}));
    BlockSource source;
    std::string problem;
    ASSERT_TRUE(poolAsBlockSource(PoolFormat::Dzh, testing::poolRow(PoolFormat::Dzh, pool, 1), source, problem))
        << problem;
    EXPECT_EQ(source.stocks, (std::vector<ListedStock>{sh("600000"), sz("000001")}));
    EXPECT_EQ(source.poolId, "P1");
    // A label of another form names itself, and nothing goes.
    EXPECT_FALSE(poolAsBlockSource(PoolFormat::Dzh, testing::poolRow(PoolFormat::Dzh, pool, 2), source, problem));
    EXPECT_NE(problem.find("HK00700"), std::string::npos) << problem;
}

TEST(BlockTransfer, A北京StockIsRefusedFor大智慧Only) {
    // The stock that can be taken stands first, so the check has to look past it to find the 北京
    // one.
    const std::vector<ListedStock> stocks = {sh("600000"), {Market::Bj, "920001"}};
    // This has to stop the test when it fails, since the next statement dereferences the pointer.
    ASSERT_NE(stockNotFor(PoolFormat::Dzh, stocks), nullptr);
    EXPECT_EQ(stockNotForMessage(PoolFormat::Dzh, *stockNotFor(PoolFormat::Dzh, stocks)),
              "大智慧状态池暂不能写入北京市场的股票：BJ920001");
    // Null means that no stock stands in the way; the same list passes for the other format.
    EXPECT_EQ(stockNotFor(PoolFormat::Tdx, stocks), nullptr);
}

}  // namespace
}  // namespace tessivar
