// 新建板块, 重命名 and 删除板块: the cfg's bytes after each, the history they leave, and that every refusal
// and every failed step leaves the folder as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "pools/block_fixture.h"
#include "pools/block_manage.h"

namespace tessivar::testing {
namespace {

const std::string kUtf8Long = "\xE9\x95\xBF\xE7\xBA\xBF";   // 长线
const std::string kUtf8Trend = "\xE8\xB6\x8B\xE5\x8A\xBF";  // 趋势
const std::string kGbkTrend = "\xC7\xF7\xCA\xC6";           // 趋势
const std::vector<BlockRecord> kStandard{{kGbkLong, "ZX1"}, {kGbkShort, "ZX2"}, {kGbkWatch, "TSV1"}};

// Every file of the folder with its bytes; the lock and the history folder left out.
std::vector<std::pair<std::string, std::string>> folderFiles(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(fromPathText(folder))) {
        const std::string name = pathText(entry.path().filename());
        if (name != ".tessivar.lock" && !(name == ".tessivar-history" && entry.is_directory())) {
            found.emplace_back(name, readBytes(pathText(entry.path())));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

class BlockManageTest : public ::testing::Test {
protected:
    BlockFixture fixture_;
    void SetUp() override { fixture_.standard(); }
    void TearDown() override { setWriteFaultHook(nullptr); }

    [[nodiscard]] std::string cfg() const { return readBytes(fixture_.path("blocknew.cfg")); }
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> files() const {
        return folderFiles(fixture_.folder);
    }
};

// The record is appended after the others, the .blk is 0 bytes (a lone CR LF would be a stock to
// 通达信), the stem is the lowest free TSV number, and the cfg's old bytes are in its history.
TEST_F(BlockManageTest, NewAppendsOneRecordAndAnEmptyBlock) {
    const std::string before = cfg();
    const BlockChange change = newBlock(fixture_.dir.file(""), kUtf8Trend);
    ASSERT_EQ(change.result, BlockChangeResult::Done) << blockChangeMessage(change);
    EXPECT_EQ(change.stem, "TSV2");
    std::vector<BlockRecord> expected = kStandard;
    expected.push_back({kGbkTrend, "TSV2"});
    EXPECT_EQ(cfg(), writeBlockCatalogue(expected));
    EXPECT_EQ(readBytes(fixture_.path("TSV2.blk")), "");
    EXPECT_EQ(readBytes(fixture_.path("blocknew.cfg.bak")), before);

    const std::vector<HistoryVersion> versions = fileHistory(fixture_.path("blocknew.cfg"));
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(readBytes(versions[0].path), before);
    EXPECT_EQ(versions[0].record.action, "block-new");
    EXPECT_EQ(versions[0].record.alsoFiles, std::vector<std::string>{"TSV2.blk"});
}

// A folder with 自选股 alone has no cfg yet: the first block makes one, never with a record for zxg.
TEST(BlockManage, FirstBlockMakesTheCfg) {
    BlockFixture fixture;
    fixture.write("zxg.blk", "\r\n1600000");
    const BlockChange change = newBlock(fixture.folder, kUtf8Long);
    ASSERT_EQ(change.result, BlockChangeResult::Done) << blockChangeMessage(change);
    EXPECT_EQ(readBytes(fixture.path("blocknew.cfg")), writeBlockCatalogue({{kGbkLong, "TSV1"}}));
    EXPECT_EQ(readBytes(fixture.path("zxg.blk")), "\r\n1600000");
}

// Only the name field changes; the stem, the order and the .blk stay.
TEST_F(BlockManageTest, RenameChangesTheNameOnly) {
    const BlockChange change = renameBlock(fixture_.folder, "zx2", kUtf8Trend);
    ASSERT_EQ(change.result, BlockChangeResult::Done) << blockChangeMessage(change);
    std::vector<BlockRecord> expected = kStandard;
    expected[1].name = kGbkTrend;
    EXPECT_EQ(cfg(), writeBlockCatalogue(expected));
    EXPECT_EQ(fileHistory(fixture_.path("blocknew.cfg")).at(0).record.action, "block-rename");
}

// The record goes, and the .blk leaves the folder into the history with its stocks, named by the
// cfg's change, so the block can be had back.
TEST_F(BlockManageTest, DeleteKeepsTheBlockInTheHistory) {
    const BlockChange change = deleteBlock(fixture_.folder, "ZX1");
    ASSERT_EQ(change.result, BlockChangeResult::Done) << blockChangeMessage(change);
    EXPECT_FALSE(change.fileLeft);
    EXPECT_EQ(cfg(), writeBlockCatalogue({kStandard[1], kStandard[2]}));
    EXPECT_FALSE(pathExists(fixture_.path("ZX1.blk")));
    const std::vector<HistoryVersion> versions = fileHistory(fixture_.path("ZX1.blk"));
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(readBytes(versions[0].path), "\r\n1600519\r\n0300750");
    EXPECT_EQ(versions[0].record.action, "block-delete");
    EXPECT_EQ(versions[0].record.file, "blocknew.cfg");
}

// Two records may name one file (another writer's doing): deleting one leaves the file to the other,
// or the folder would hold a record without its file.
TEST(BlockManage, DeleteOfASharedFileLeavesItToTheOtherRecord) {
    BlockFixture fixture;
    fixture.write("ZX1.blk", "\r\n1600519");
    fixture.cfg({{kGbkLong, "ZX1"}, {kGbkShort, "zx1"}});
    const BlockChange change = deleteBlock(fixture.folder, "ZX1");
    ASSERT_EQ(change.result, BlockChangeResult::Done) << blockChangeMessage(change);
    EXPECT_EQ(readBytes(fixture.path("blocknew.cfg")), writeBlockCatalogue({{kGbkShort, "zx1"}}));
    EXPECT_EQ(readBytes(fixture.path("ZX1.blk")), "\r\n1600519");
    EXPECT_EQ(readBlockFolder(fixture.folder).state, BlockFolderState::Writable);
}

struct RefusalCase {
    const char* fault;
    void (*arrange)(const BlockFixture&);
    BlockChange (*act)(const std::string&);
    BlockChangeResult result;
};

// Each refusal is answered before anything is written: the folder's files stay byte for byte.
TEST_F(BlockManageTest, RefusalsLeaveTheFolderAsItWas) {
    const auto none = [](const BlockFixture&) {};
    const RefusalCase cases[] = {
        {"a name of 50 bytes", none, [](const std::string& f) { return newBlock(f, std::string(50, 'a')); },
         BlockChangeResult::BadName},
        {"a name taken", none, [](const std::string& f) { return newBlock(f, kUtf8Long); }, BlockChangeResult::BadName},
        {"自选股 renamed", none, [](const std::string& f) { return renameBlock(f, "ZXG", kUtf8Trend); },
         BlockChangeResult::OwnBlock},
        {"自选股 deleted", none, [](const std::string& f) { return deleteBlock(f, "zxg"); },
         BlockChangeResult::OwnBlock},
        {"an unknown stem", none, [](const std::string& f) { return deleteBlock(f, "ZX9"); },
         BlockChangeResult::NoSuchBlock},
        {"a 40-byte cfg",
         [](const BlockFixture& b) { b.write("blocknew.cfg", std::string(kGbkLong).append(36, '\0')); },
         [](const std::string& f) { return newBlock(f, kUtf8Trend); }, BlockChangeResult::UnknownLayout},
        {"a stem whose .blk is gone", [](const BlockFixture& b) { std::filesystem::remove(b.path("ZX2.blk")); },
         [](const std::string& f) { return renameBlock(f, "ZX1", kUtf8Trend); }, BlockChangeResult::UnknownLayout},
        {"no blocknew folder", none, [](const std::string& f) { return newBlock(f + "/zxg.blk", kUtf8Trend); },
         BlockChangeResult::NoFolder},
        {"a file at the history's name", [](const BlockFixture& b) { b.write(".tessivar-history", "x"); },
         [](const std::string& f) { return newBlock(f, kUtf8Trend); }, BlockChangeResult::HistoryNotAFolder},
#ifndef _WIN32
        {"the cfg a link",
         [](const BlockFixture& b) {
             std::filesystem::rename(b.path("blocknew.cfg"), b.path("real.cfg"));
             std::filesystem::create_symlink("real.cfg", b.path("blocknew.cfg"));
         },
         [](const std::string& f) { return newBlock(f, kUtf8Trend); }, BlockChangeResult::CatalogueLink},
        {"the .blk a link",
         [](const BlockFixture& b) {
             std::filesystem::rename(b.path("ZX1.blk"), b.path("elsewhere"));
             std::filesystem::create_symlink("elsewhere", b.path("ZX1.blk"));
         },
         [](const std::string& f) { return deleteBlock(f, "ZX1"); }, BlockChangeResult::BlockNotAFile},
        {"the cfg read-only",
         [](const BlockFixture& b) {
             std::filesystem::permissions(b.path("blocknew.cfg"), std::filesystem::perms::owner_read);
         },
         [](const std::string& f) { return newBlock(f, kUtf8Trend); }, BlockChangeResult::ReadOnly},
#endif
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.fault);
        BlockFixture fixture;
        fixture.standard();
        c.arrange(fixture);
        const auto before = folderFiles(fixture.folder);
        const BlockChange change = c.act(fixture.folder);
        EXPECT_EQ(change.result, c.result) << blockChangeMessage(change);
        const auto after = folderFiles(fixture.folder);
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(blockChangeMessage({BlockChangeResult::BadName, BlockNameProblem::TooLong}),
              "板块名称最多 49 个字节（约 24 个汉字）");
    EXPECT_EQ(blockChangeMessage({BlockChangeResult::UnknownLayout}),
              "该通达信版本的板块目录格式未知，只能读取，不能修改");
}

// A step of the cfg's save that fails undoes the whole operation: no new .blk stays behind a refused
// 新建, and a refused 删除 keeps the .blk in the folder and no version of it.
// A killed save of one block leaves its temporary; the next change of the folder settles it, also for a
// block whose file has left the folder (its history names it), so that no temporary outlives its command.
TEST_F(BlockManageTest, AChangeSettlesWhatKilledSavesOfOtherBlocksLeft) {
    ASSERT_EQ(deleteBlock(fixture_.folder, "TSV1").result, BlockChangeResult::Done);
    const std::string ofBlock = newTemporaryBeside(fixture_.path("ZX1.blk"));
    const std::string ofGone = newTemporaryBeside(fixture_.path("TSV1.blk"));
    ASSERT_FALSE(ofBlock.empty());
    ASSERT_FALSE(ofGone.empty());
    ASSERT_EQ(renameBlock(fixture_.folder, "ZX2", kUtf8Trend).result, BlockChangeResult::Done);
    EXPECT_FALSE(pathExists(ofBlock));
    EXPECT_FALSE(pathExists(ofGone));
}

TEST_F(BlockManageTest, FailedSaveStepLeavesTheFolderAsItWas) {
    const auto before = files();
    setWriteFaultHook([](WriteStep step) { return step == WriteStep::PlaceBackup; });
    EXPECT_EQ(newBlock(fixture_.folder, kUtf8Trend).result, BlockChangeResult::NotSaved);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(deleteBlock(fixture_.folder, "ZX1").result, BlockChangeResult::NotSaved);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(fileHistory(fixture_.path("ZX1.blk")).empty());
    std::vector<FolderEntry> history;
    if (listFolder(fixture_.path(".tessivar-history"), history)) {
        for (const FolderEntry& entry : history) {
            EXPECT_EQ(entry.name, "journal.jsonl") << "a version left by a refused change";
        }
    }
}

}  // namespace
}  // namespace tessivar::testing
