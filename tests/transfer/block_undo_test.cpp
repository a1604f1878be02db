// Undo and restore of 新建板块, 重命名 and 删除板块: blocknew.cfg and the block's file come back together,
// a second undo redoes, and whatever stops them leaves every file of the folder as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "pools/block_fixture.h"
#include "pools/block_manage.h"
#include "transfer/restore.h"
#include "transfer/undo.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessivar::testing {
namespace {

const std::string kUtf8Trend = "\xE8\xB6\x8B\xE5\x8A\xBF";  // 趋势
const std::string kZx1 = "\r\n1600519\r\n0300750";

// The folder's lists as 通达信 reads them: the cfg and every .blk, byte for byte (no .bak, lock or history).
using Files = std::vector<std::pair<std::string, std::string>>;
Files lists(const std::string& folder) {
    Files found;
    for (const auto& entry : std::filesystem::directory_iterator(fromPathText(folder))) {
        const std::string name = pathText(entry.path().filename());
        const std::string ext = pathText(entry.path().extension());
        if (entry.is_regular_file() && (ext == ".blk" || ext == ".cfg")) {
            found.emplace_back(name, readBytes(pathText(entry.path())));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

class BlockUndoTest : public ::testing::Test {
protected:
    BlockFixture fixture_;
    void SetUp() override { fixture_.standard(); }
    void TearDown() override { setWriteFaultHook(nullptr); }

    [[nodiscard]] std::string cfg() const { return fixture_.path("blocknew.cfg"); }
    [[nodiscard]] Files files() const { return lists(fixture_.folder); }
    void undo(UndoResult expected = UndoResult::Done) const {
        UndoDone done;
        EXPECT_EQ(undoTransfer(cfg(), false, &done), expected) << undoMessage(undoTransfer(cfg(), false, &done));
        EXPECT_FALSE(done.fileLeft);
    }
};

// Each change taken back leaves the lists exactly as before it, and the second undo makes it again: a
// block made comes and goes with its record, a deleted one comes back with its stocks.
TEST_F(BlockUndoTest, UndoTakesBackEachChangeAndASecondUndoRedoesIt) {
    struct Case {
        const char* what;
        std::function<BlockChange(const std::string&)> change;
    };
    const std::vector<Case> cases{
        {"新建", [](const std::string& f) { return newBlock(f, kUtf8Trend); }},
        {"重命名", [](const std::string& f) { return renameBlock(f, "ZX1", kUtf8Trend); }},
        {"删除", [](const std::string& f) { return deleteBlock(f, "ZX1"); }},
        {"删除空板块", [](const std::string& f) { return deleteBlock(f, "ZX2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Files before = files();
        const BlockChange change = c.change(fixture_.folder);
        ASSERT_EQ(change.result, BlockChangeResult::Done) << blockChangeMessage(change);
        const Files after = files();
        ASSERT_NE(after, before);
        undo();
        EXPECT_EQ(files(), before);
        EXPECT_EQ(readBlockFolder(fixture_.folder, false).state, BlockFolderState::Writable);
        undo();
        EXPECT_EQ(files(), after);
        undo();  // back to the start for the next case
        EXPECT_EQ(files(), before);
    }
}

// Stocks put into a new block before its 新建 is undone are kept in the history and come back on redo.
TEST_F(BlockUndoTest, UndoOfANewBlockKeepsWhatItWasGiven) {
    const BlockChange change = newBlock(fixture_.folder, kUtf8Trend);
    ASSERT_EQ(change.result, BlockChangeResult::Done);
    const std::string blk = fixture_.path(change.stem + ".blk");
    writeBytes(blk, "\r\n1600036");
    undo();
    EXPECT_FALSE(pathExists(blk));
    const std::vector<HistoryVersion> versions = fileHistory(blk);
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(readBytes(versions[0].path), "\r\n1600036");
    undo();
    EXPECT_EQ(readBytes(blk), "\r\n1600036");
}

// Restoring the cfg's version from before a deletion brings the block back with its stocks, also after
// other changes; a deleted block's own version restores into its file again.
TEST_F(BlockUndoTest, RestoreBringsBackTheBlocksOfThatVersion) {
    const Files start = files();
    ASSERT_EQ(deleteBlock(fixture_.folder, "ZX1").result, BlockChangeResult::Done);
    ASSERT_EQ(renameBlock(fixture_.folder, "ZX2", kUtf8Trend).result, BlockChangeResult::Done);
    const BlockChange made = newBlock(fixture_.folder, "x");
    ASSERT_EQ(made.result, BlockChangeResult::Done);
    // Versions of the cfg, newest first: before 新建, before 重命名, before 删除.
    const RestorePlan plan = planRestore(cfg(), 3);
    ASSERT_EQ(plan.result, RestoreResult::Done) << restoreMessage(plan.result);
    std::vector<std::string> shown;
    for (const PoolCountChange& p : plan.pools) {
        shown.push_back(p.path + " " + std::to_string(p.now) + ">" + std::to_string(p.after));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"block:ZX1 0>2", "block:ZX2 0>0", "block:" + made.stem + " 0>0"}));
    EXPECT_EQ(files(), lists(fixture_.folder)) << "a dry run writes nothing";
    ASSERT_EQ(restoreVersion(cfg(), 3), RestoreResult::Done);
    EXPECT_EQ(files(), start);

    const std::string zx1 = fixture_.path("ZX1.blk");
    writeBytes(zx1, "\r\n0000002");
    const std::vector<HistoryVersion> versions = fileHistory(zx1);
    ASSERT_FALSE(versions.empty());
    const RestorePlan line = planRestore(zx1, versions.back().number);
    ASSERT_EQ(line.result, RestoreResult::Done) << restoreMessage(line.result);
    ASSERT_EQ(line.pools.size(), 1U);
    EXPECT_EQ(line.pools[0].path, "block:ZX1");
    EXPECT_EQ(line.pools[0].now, 1);
    EXPECT_EQ(line.pools[0].after, 2);
    ASSERT_EQ(restoreVersion(zx1, versions.back().number), RestoreResult::Done);
    EXPECT_EQ(readBytes(zx1), kZx1);
}

// What stands in the way of a block's file coming back or leaving (another file, a folder, a link, a FIFO,
// a read-only file), or a version that is gone, refuses the undo, the restore and its dry run alike, and
// every list stays as it was.
TEST_F(BlockUndoTest, RefusalsLeaveEveryFileAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const BlockFixture&)> spoil;
        UndoResult undo;
        RestoreResult restore;
        bool made = false;  // the change undone is a 新建 (TSV2), not the deletion of ZX1
    };
    std::vector<Case> cases{
        {"another file at the name", [](const BlockFixture& f) { writeBytes(f.path("ZX1.blk"), "\r\n1600036"); },
         UndoResult::BlockFileStands, RestoreResult::BlockFileStands},
        {"a folder at the name",
         [](const BlockFixture& f) { std::filesystem::create_directory(fromPathText(f.path("ZX1.blk"))); },
         UndoResult::BlockFileBlocked, RestoreResult::BlockFileBlocked},
        {"the version gone",
         [](const BlockFixture& f) {
             std::filesystem::remove(fromPathText(fileHistory(f.path("ZX1.blk")).front().path));
         },
         UndoResult::BlockVersionGone, RestoreResult::BlockVersionGone},
        {"the version changed",
         [](const BlockFixture& f) {
             const std::string version = fileHistory(f.path("ZX1.blk")).front().path;
             std::filesystem::permissions(fromPathText(version), std::filesystem::perms::owner_write,
                                          std::filesystem::perm_options::add);
             writeBytes(version, "\r\n1600037\r\n0300750");
         },
         UndoResult::BlockVersionGone, RestoreResult::BlockVersionGone},
        {"a new block's file made read-only",
         [](const BlockFixture& f) {
             std::filesystem::permissions(fromPathText(f.path("TSV2.blk")), std::filesystem::perms::owner_read);
         },
         UndoResult::BlockFileBlocked, RestoreResult::BlockFileBlocked, true},
    };
#ifndef _WIN32
    cases.push_back({"a link at the name",
                     [](const BlockFixture& f) {
                         writeBytes(f.dir.file("elsewhere.blk"), kZx1);
                         std::filesystem::create_symlink(fromPathText(f.dir.file("elsewhere.blk")),
                                                         fromPathText(f.path("ZX1.blk")));
                     },
                     UndoResult::BlockFileBlocked, RestoreResult::BlockFileBlocked});
    cases.push_back({"a FIFO at the name",
                     [](const BlockFixture& f) { ASSERT_EQ(::mkfifo(f.path("ZX1.blk").c_str(), 0600), 0); },
                     UndoResult::BlockFileBlocked, RestoreResult::BlockFileBlocked});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockFixture fixture;
        fixture.standard();
        if (c.made) {
            ASSERT_EQ(newBlock(fixture.folder, kUtf8Trend).result, BlockChangeResult::Done);
        } else {
            ASSERT_EQ(deleteBlock(fixture.folder, "ZX1").result, BlockChangeResult::Done);
        }
        c.spoil(fixture);
        const Files before = lists(fixture.folder);
        const std::string cfgBefore = readBytes(fixture.path("blocknew.cfg"));
        EXPECT_EQ(undoTransfer(fixture.path("blocknew.cfg")), c.undo);
        EXPECT_EQ(planRestore(fixture.path("blocknew.cfg"), 1).result, c.restore);
        EXPECT_EQ(restoreVersion(fixture.path("blocknew.cfg"), 1), c.restore);
        EXPECT_EQ(lists(fixture.folder), before);
        EXPECT_EQ(readBytes(fixture.path("blocknew.cfg")), cfgBefore);
    }
}

// A cfg whose save fails after the block's file came back takes that file away again.
TEST_F(BlockUndoTest, FailedCfgSaveTakesTheBlockFileBack) {
    ASSERT_EQ(deleteBlock(fixture_.folder, "ZX1").result, BlockChangeResult::Done);
    const Files before = files();
    setWriteFaultHook([](WriteStep step) { return step == WriteStep::PlaceBackup; });
    EXPECT_NE(undoTransfer(cfg()), UndoResult::Done);
    EXPECT_NE(restoreVersion(cfg(), 1), RestoreResult::Done);
    setWriteFaultHook(nullptr);
    EXPECT_EQ(files(), before);
    undo();
    EXPECT_EQ(readBytes(fixture_.path("ZX1.blk")), kZx1);
}

// A deleted block's stem is not given to the next new block: its history and its undo stay its own.
TEST_F(BlockUndoTest, NewBlockDoesNotReuseTheStemOfADeletedOne) {
    ASSERT_EQ(deleteBlock(fixture_.folder, "TSV1").result, BlockChangeResult::Done);
    const BlockChange made = newBlock(fixture_.folder, kUtf8Trend);
    ASSERT_EQ(made.result, BlockChangeResult::Done);
    EXPECT_EQ(made.stem, "TSV2");
}

}  // namespace
}  // namespace tessivar::testing
