// Transfers into a 通达信 block, attacked: every hazard at the file is refused with nothing written and
// the dry run saying the same, a save failing at any step loses nothing, a link is never written through,
// each form other writers leave reads (and anything else is never written), and undo and restore put the
// block's very bytes back, an empty block's 0 bytes included.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/block_transfer.h"
#include "transfer/restore.h"
#include "transfer/save_hazards.h"
#include "transfer/transfer_fixture.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::SaveHazard;
using testing::SaveScene;
using testing::writeBytes;

ListedStock sh(const std::string& code) {
    return {Market::Sh, code};
}
ListedStock sz(const std::string& code) {
    return {Market::Sz, code};
}

const std::string kBlock = "\r\n1600001\r\n0000001";
const BlockSource kSource{{sh("600003"), sz("000001")}, "list.txt", "", ""};

class RefusedBlockTransfer : public ::testing::TestWithParam<SaveHazard> {};

TEST_P(RefusedBlockTransfer, WritesNothingAndTheDryRunSaysSo) {
    SaveScene scene("TSV1.blk", kBlock);
    GetParam().arrange(scene);
    const auto before = scene.everything();
    for (const MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(transferIntoBlock(scene.target, "b", kSource, mode, true).result, GetParam().expected);
        EXPECT_EQ(scene.everything(), before) << "the dry run wrote";
        EXPECT_EQ(transferIntoBlock(scene.target, "b", kSource, mode, false).result, GetParam().expected);
        EXPECT_EQ(scene.everything(), before) << "a refused transfer wrote, or left a temporary file";
    }
}

INSTANTIATE_TEST_SUITE_P(Hazards, RefusedBlockTransfer, ::testing::ValuesIn(testing::saveHazards(kBlock)),
                         testing::hazardName);

class FailedBlockSave : public ::testing::TestWithParam<WriteStep> {};

TEST_P(FailedBlockSave, LeavesTheBlockItsBakAndTheHistoryAsTheyWere) {
    SaveScene scene("TSV1.blk", kBlock);
    writeBytes(scene.target + ".bak", "an earlier undo copy");
    const auto before = scene.everything();
    BlockTransferOutcome outcome;
    {
        const testing::FailingStep failing(GetParam());
        outcome = transferIntoBlock(scene.target, "b", kSource, MergeMode::Append, false);
        EXPECT_TRUE(testing::FailingStep::wasReached()) << "the save never came to that step";
    }
    EXPECT_EQ(outcome.result, TransferResult::TargetNotSaved);
    EXPECT_EQ(scene.everything(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailedBlockSave, ::testing::ValuesIn(testing::everyWriteStep()),
                         testing::writeStepName);

// What other writers leave, and 通达信's own empty block: each reads, and 追加 writes 通达信's form.
TEST(BlockTransferAttack, EveryFormABlockTakesReadsAndIsWrittenAs通达信WritesIt) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string after;  // 追加 of 600003 and 000001
    };
    const std::string two = "\r\n1600001\r\n0000001\r\n1600003";
    const Case cases[] = {
        {"LF", "1600001\n0000001\n", two},
        {"a lone CR", "\r1600001\r0000001", two},
        {"blank lines and blanks around a stock", "\r\n\r\n 1600001\t\r\n\n\r\n0000001 \r\n\r\n", two},
        {"a final line end", "\r\n1600001\r\n0000001\r\n", two},
        {"an empty block, 0 bytes", "", "\r\n1600003\r\n0000001"},
        {"blank lines only", "\r\n\r\n", "\r\n1600003\r\n0000001"},
        {"a stock held twice keeps its first place", "\r\n0000001\r\n1600001\r\n0000001",
         "\r\n0000001\r\n1600001\r\n1600003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveScene scene("TSV1.blk", c.bytes);
        const BlockTransferOutcome outcome = transferIntoBlock(scene.target, "b", kSource, MergeMode::Append, false);
        ASSERT_EQ(outcome.result, TransferResult::Done) << outcome.problem;
        EXPECT_EQ(readBytes(scene.target), c.after);
        EXPECT_EQ(readBytes(scene.target + ".bak"), c.bytes);
    }
}

// A block read only in part is never written back, and its message names the line a trader can find.
TEST(BlockTransferAttack, ALineThatIsNoStockStopsItWithTheLineNamed) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string line;  // as the message names it
    };
    const Case cases[] = {
        {"a market digit that is none", "\r\n1600001\r\n3600002", "第 3 行"},
        {"six digits without a market", "1600001\n600002\n", "第 2 行"},
        {"eight digits", "\r\n16000011", "第 2 行"},
        {"a name in GBK", "\r\n1600001\r\n\xD6\xD0\xB9\xFA", "第 3 行"},
        {"a NUL in a line", std::string("\r\n16000\0001", 10), "第 2 行"},
        {"a UTF-8 BOM", "\xEF\xBB\xBF\r\n1600001", "第 1 行"},
        {"a 通达信 pool file dropped in its place", "<?xml version=\"1.0\"?>\r\n<a/>", "第 1 行"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveScene scene("TSV1.blk", c.bytes);
        const auto before = scene.everything();
        for (const bool dryRun : {true, false}) {
            const BlockTransferOutcome outcome =
                transferIntoBlock(scene.target, "b", kSource, MergeMode::Overwrite, dryRun);
            EXPECT_EQ(outcome.result, TransferResult::TargetFileUnreadable);
            EXPECT_NE(outcome.problem.find(c.line), std::string::npos) << outcome.problem;
            EXPECT_NE(outcome.problem.find("TSV1.blk"), std::string::npos) << outcome.problem;
            EXPECT_EQ(scene.everything(), before);
        }
        std::vector<ListedStock> stocks;
        std::string problem;
        EXPECT_FALSE(blockAsSource(scene.target, stocks, problem));
        EXPECT_NE(problem.find(c.line), std::string::npos) << problem;
    }
}

// Undo and restore take a block's bytes as they are, not as a document: an empty block's 0 bytes and
// another writer's LF come back exactly, also for a block a broker's build names in Chinese.
TEST(BlockTransferAttack, UndoAndRestorePutTheBlocksBytesBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"TSV1.blk", ""}, {"TSV1.blk", "1600001\n0000001\n"}, {"短线.blk", kBlock}};
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name + " " + before);
        SaveScene scene(name, before);
        ASSERT_EQ(transferIntoBlock(scene.target, "b", kSource, MergeMode::Overwrite, false).result,
                  TransferResult::Done);
        const std::string after = readBytes(scene.target);
        EXPECT_EQ(after, "\r\n1600003\r\n0000001");
        ASSERT_EQ(undoTransfer(scene.target), UndoResult::Done);
        EXPECT_EQ(readBytes(scene.target), before);
        // Version 1 is what the undo replaced, version 2 the block before the transfer.
        ASSERT_EQ(planRestore(scene.target, 1).result, RestoreResult::Done);
        ASSERT_EQ(restoreVersion(scene.target, 1), RestoreResult::Done);
        EXPECT_EQ(readBytes(scene.target), after);
        ASSERT_EQ(restoreVersion(scene.target, 3), RestoreResult::Done);
        EXPECT_EQ(readBytes(scene.target), before);
    }
}

#ifndef _WIN32
// A block kept elsewhere behind a link is transferred into there; the link stays a link.
TEST(BlockTransferAttack, ALinkIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    SaveScene scene("TSV1.blk", kBlock);
    fs::create_directory(scene.dir.path() / "real");
    const std::string real = scene.dir.write("real/TSV1.blk", kBlock);
    const std::string link = scene.dir.file("link.blk");
    fs::create_symlink("real/TSV1.blk", testing::fromPathText(link));
    ASSERT_EQ(transferIntoBlock(link, "b", kSource, MergeMode::Append, false).result, TransferResult::Done);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(testing::fromPathText(link))));
    EXPECT_EQ(readBytes(real), kBlock + "\r\n1600003");
    EXPECT_EQ(readBytes(real + ".bak"), kBlock);
    EXPECT_EQ(readBytes(scene.target), kBlock);
}

// A source that is no file must be refused at once, never waited on.
TEST(BlockTransferAttack, ASourceThatIsNoFileIsRefused) {
    SaveScene scene("TSV1.blk", kBlock);
    const std::string fifo = scene.dir.file("fifo.blk");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, scene.dir.file(""), scene.dir.file("missing.blk")}) {
        SCOPED_TRACE(path);
        std::vector<ListedStock> stocks;
        std::string problem;
        EXPECT_FALSE(blockAsSource(path, stocks, problem));
        EXPECT_FALSE(problem.empty());
        BlockSource source;
        EXPECT_FALSE(poolAsBlockSource(PoolFormat::Tdx, testing::poolRow(PoolFormat::Tdx, path, 1), source, problem));
        EXPECT_FALSE(problem.empty());
    }
}
#endif

// A pool's entries into a block: the header child is no stock of it, wherever an entry that tells no
// stock stands it is named, and a pool changed since it was listed is refused.
TEST(BlockTransferAttack, APoolAsASourceGivesItsStocksOrNamesWhatItCannot) {
    struct Case {
        const char* what;
        std::string children;
        bool renamed;
        std::vector<ListedStock> stocks;  // when it is taken
        std::string named;                // in the problem, when it is not
    };
    const std::string a = "<stk setcode=\"1\" code=\"600000\"/>";
    const std::string b = "<stk setcode=\"0\" code=\"000001\"/>";
    const Case cases[] = {
        {"the header child is left out",
         "<hdr setcode=\"1\" code=\"600009\"/>" + a + b,
         false,
         {sh("600000"), sz("000001")},
         ""},
        {"an empty pool gives no stocks", "", false, {}, ""},
        {"a child that is no stock in the middle is named", a + "<group/>" + b, false, {}, "第 2 支"},
        {"an entry of an unknown market is named", a + "<stk setcode=\"7\" code=\"700001\"/>", false, {}, "700001"},
        {"a pool renamed since it was listed", a, true, {}, "状态池"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveScene scene("pool.xml", testing::tdxGroupedFile({c.children}));
        PoolRow row = testing::poolRow(PoolFormat::Tdx, scene.target, 1);
        if (c.renamed) {
            row.text = "renamed";
        }
        BlockSource source;
        std::string problem;
        const bool taken = poolAsBlockSource(PoolFormat::Tdx, row, source, problem);
        EXPECT_EQ(taken, c.named.empty()) << problem;
        if (taken) {
            EXPECT_EQ(source.stocks, c.stocks);
        } else {
            EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        }
    }
}

}  // namespace
}  // namespace tessivar
