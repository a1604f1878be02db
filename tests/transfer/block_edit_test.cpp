// Editing a 通达信 block in place: remove, add and move over a block that may hold a stock twice, written
// as 通达信 writes a block and recorded for undo; and every refusal of the checked save (a hazard at the
// file, a step failing, a link, the block changed after it was read, a line that is no stock) leaves
// everything as it was, the dry run saying the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/block_edit.h"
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

EditMaker removing(std::vector<ListedStock> stocks) {
    return [stocks](const EntryValues& pool) { return removeStocks(PoolFormat::Tdx, pool, stocks, {"given"}); };
}
EditMaker adding(std::vector<ListedStock> stocks) {
    return [stocks](const EntryValues& pool) { return addStocks(PoolFormat::Tdx, pool, stocks); };
}
EditMaker moving(ListedStock stock, std::size_t position) {
    return [stock, position](const EntryValues& pool) {
        return moveStock(PoolFormat::Tdx, pool, stock, "given", position);
    };
}

// 600001 twice, with others between.
const std::string kTwice = "\r\n1600001\r\n0000001\r\n1600002\r\n1600001";

TEST(BlockEdit, EachEditLeavesTheBlockAsItSaysInTdxForm) {
    struct Case {
        const char* what;
        std::string before;
        EditMaker make;
        std::string after;
        std::string action;
    };
    const Case cases[] = {
        {"remove takes every entry of a stock held twice", kTwice, removing({sh("600001")}), "\r\n0000001\r\n1600002",
         "remove"},
        {"move takes the first entry of a stock held twice", kTwice, moving(sh("600001"), 3),
         "\r\n0000001\r\n1600002\r\n1600001\r\n1600001", "move"},
        {"move to the first place", kTwice, moving(sh("600002"), 1), "\r\n1600002\r\n1600001\r\n0000001\r\n1600001",
         "move"},
        {"add never adds a stock already there, nor one twice", kTwice,
         adding({sh("600001"), sz("000002"), sz("000002"), sh("600002")}), kTwice + "\r\n0000002", "add"},
        {"add takes a 北京 stock: a block has no 大智慧 label to refuse", "\r\n1600001",
         adding({{Market::Bj, "920001"}}), "\r\n1600001\r\n2920001", "add"},
        {"removing every stock leaves 0 bytes", "\r\n1600001\r\n0000001", removing({sh("600001"), sz("000001")}), "",
         "remove"},
        {"adding to an empty block of 0 bytes", "", adding({sz("000001")}), "\r\n0000001", "add"},
        {"another writer's LF and final line end come back in 通达信's form", "1600001\n0000001\n",
         moving(sz("000001"), 1), "\r\n0000001\r\n1600001", "move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveScene scene("TSV1.blk", c.before);
        const BlockEditOutcome outcome = editBlock(scene.target, "短线", c.make, false);
        ASSERT_EQ(outcome.result, TransferResult::Done) << outcome.problem;
        EXPECT_EQ(readBytes(scene.target), c.after);
        EXPECT_EQ(readBytes(scene.target + ".bak"), c.before);
        const std::vector<HistoryVersion> versions = fileHistory(scene.target);
        ASSERT_EQ(versions.size(), 1U);
        EXPECT_EQ(versions[0].record.action, c.action);
        EXPECT_EQ(versions[0].record.poolText, "短线");
        EXPECT_EQ(versions[0].record.after, static_cast<long long>(outcome.request.edit.entries.size()));
        ASSERT_EQ(undoTransfer(scene.target), UndoResult::Done);
        EXPECT_EQ(readBytes(scene.target), c.before);
    }
}

// The dry run computes what the edit would do, as 通达信 entries, and writes nothing at all.
TEST(BlockEdit, TheDryRunPlansAndWritesNothing) {
    SaveScene scene("TSV1.blk", kTwice);
    const auto before = scene.everything();
    const BlockEditOutcome outcome = editBlock(scene.target, "b", removing({sh("600001")}), true);
    ASSERT_EQ(outcome.result, TransferResult::Done) << outcome.problem;
    EXPECT_EQ(outcome.plan.before, 4);
    EXPECT_EQ(outcome.plan.after, 2);
    EXPECT_EQ(outcome.plan.removed.size(), 2U);
    EXPECT_TRUE(outcome.plan.added.empty());
    EXPECT_EQ(scene.everything(), before);
}

// What the edit refuses of the block as read stops it before anything is written.
TEST(BlockEdit, ARefusedEditWritesNothing) {
    struct Case {
        const char* what;
        EditMaker make;
        EditResult result;
    };
    const Case cases[] = {
        {"remove of a stock the block lacks", removing({sh("600001"), sh("600009")}), EditResult::NotInPool},
        {"move of a stock the block lacks", moving(sh("600009"), 1), EditResult::NotInPool},
        {"move past the last place", moving(sh("600001"), 5), EditResult::BadPosition},
        {"move to place 0", moving(sh("600001"), 0), EditResult::BadPosition},
        {"an edit naming an entry the block lacks",
         [](const EntryValues& pool) {
             EditRequest request;
             request.count = pool.size();
             request.edit = {"edit", {{7, {}}}};
             return request;
         },
         EditResult::Done},
        {"a new entry that tells no stock",
         [](const EntryValues& pool) {
             EditRequest request;
             request.count = pool.size();
             request.edit = {"edit", {{EditedEntry::kNew, {{"setcode", "7"}, {"code", "600001"}}}}};
             return request;
         },
         EditResult::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveScene scene("TSV1.blk", kTwice);
        const auto before = scene.everything();
        for (const bool dryRun : {true, false}) {
            const BlockEditOutcome outcome = editBlock(scene.target, "b", c.make, dryRun);
            EXPECT_EQ(outcome.result, TransferResult::TargetNotSaved);
            EXPECT_EQ(outcome.request.result, c.result);
            EXPECT_EQ(scene.everything(), before);
        }
    }
}

// A block read only in part is never written back: its message names the file and the line.
TEST(BlockEdit, ALineThatIsNoStockMakesTheBlockUnreadableAndUnwritten) {
    const std::pair<std::string, std::string> cases[] = {{"\r\n1600001\r\n3600002", "第 3 行"},
                                                         {"1600001\n600002\n", "第 2 行"},
                                                         {"\r\n1600001\r\nSH600002", "第 3 行"}};
    for (const auto& [bytes, line] : cases) {
        SCOPED_TRACE(bytes);
        SaveScene scene("TSV1.blk", bytes);
        const auto before = scene.everything();
        for (const bool dryRun : {true, false}) {
            const BlockEditOutcome outcome = editBlock(scene.target, "b", adding({sz("000001")}), dryRun);
            EXPECT_EQ(outcome.result, TransferResult::TargetFileUnreadable);
            EXPECT_NE(outcome.problem.find(line), std::string::npos) << outcome.problem;
            EXPECT_NE(outcome.problem.find("TSV1.blk"), std::string::npos) << outcome.problem;
            EXPECT_EQ(scene.everything(), before);
        }
    }
}

class RefusedBlockEdit : public ::testing::TestWithParam<SaveHazard> {};

// The read-only block, a link to nothing, a folder in its place, another command at work: the dry run
// refuses as the edit does.
TEST_P(RefusedBlockEdit, WritesNothingAndTheDryRunSaysSo) {
    SaveScene scene("TSV1.blk", kTwice);
    GetParam().arrange(scene);
    const auto before = scene.everything();
    EXPECT_EQ(editBlock(scene.target, "b", removing({sh("600001")}), true).result, GetParam().expected);
    EXPECT_EQ(scene.everything(), before) << "the dry run wrote";
    EXPECT_EQ(editBlock(scene.target, "b", removing({sh("600001")}), false).result, GetParam().expected);
    EXPECT_EQ(scene.everything(), before) << "a refused edit wrote, or left a temporary file";
}

INSTANTIATE_TEST_SUITE_P(Hazards, RefusedBlockEdit, ::testing::ValuesIn(testing::saveHazards(kTwice)),
                         testing::hazardName);

class FailedBlockEditSave : public ::testing::TestWithParam<WriteStep> {};

TEST_P(FailedBlockEditSave, LeavesTheBlockItsBakAndTheHistoryAsTheyWere) {
    SaveScene scene("TSV1.blk", kTwice);
    writeBytes(scene.target + ".bak", "an earlier undo copy");
    const auto before = scene.everything();
    BlockEditOutcome outcome;
    {
        const testing::FailingStep failing(GetParam());
        outcome = editBlock(scene.target, "b", moving(sh("600002"), 1), false);
        EXPECT_TRUE(testing::FailingStep::wasReached()) << "the save never came to that step";
    }
    EXPECT_EQ(outcome.result, TransferResult::TargetNotSaved);
    EXPECT_EQ(scene.everything(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailedBlockEditSave, ::testing::ValuesIn(testing::everyWriteStep()),
                         testing::writeStepName);

// 通达信 writing the block back between the edit's read and its save: the save must find it and keep
// 通达信's bytes, not put the edit over them.
TEST(BlockEdit, ABlockChangedAfterItWasReadIsNotOverwritten) {
    SaveScene scene("TSV1.blk", kTwice);
    const std::string other = "\r\n1600009";
    const EditMaker make = [&](const EntryValues& pool) {
        writeBytes(scene.target, other);
        return removeStocks(PoolFormat::Tdx, pool, {sh("600001")}, {"600001"});
    };
    const BlockEditOutcome outcome = editBlock(scene.target, "b", make, false);
    EXPECT_EQ(outcome.result, TransferResult::TargetChangedMeanwhile);
    EXPECT_EQ(readBytes(scene.target), other);
    EXPECT_TRUE(fileHistory(scene.target).empty());
}

#ifndef _WIN32
// A block kept elsewhere behind a link is edited there; the link stays a link.
TEST(BlockEdit, ALinkIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    SaveScene scene("TSV1.blk", kTwice);
    fs::create_directory(scene.dir.path() / "real");
    const std::string real = scene.dir.write("real/TSV1.blk", kTwice);
    const std::string link = scene.dir.file("link.blk");
    fs::create_symlink("real/TSV1.blk", testing::fromPathText(link));
    ASSERT_EQ(editBlock(link, "b", removing({sh("600001")}), false).result, TransferResult::Done);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(testing::fromPathText(link))));
    EXPECT_EQ(readBytes(real), "\r\n0000001\r\n1600002");
    EXPECT_EQ(readBytes(real + ".bak"), kTwice);
    EXPECT_EQ(readBytes(scene.target), kTwice);
}
#endif

}  // namespace
}  // namespace tessivar
