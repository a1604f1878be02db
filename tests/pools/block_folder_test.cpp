// The blocknew folder: where it is found, how its cfg reads, what is listed and in which order, and the
// rules for a new block's stem and name.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pools/block_fixture.h"
#include "pools/block_folder.h"

namespace tessivar::testing {
namespace {

std::string padded(std::string text, std::size_t width) {
    text.resize(width, '\0');
    return text;
}

// A name cut at 50 or a stem not padded to 70 shifts every later record in 通达信's own reading.
TEST(BlockCatalogue, RecordsAreNamePaddedTo50AndStemTo70) {
    const std::string bytes = writeBlockCatalogue({{kGbkLong, "ZX1"}, {"a", "TSV12"}});
    EXPECT_EQ(bytes, padded(kGbkLong, 50) + padded("ZX1", 70) + padded("a", 50) + padded("TSV12", 70));
    const std::optional<std::vector<BlockRecord>> read = readBlockCatalogue(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2U);
    EXPECT_EQ((*read)[0].name, kGbkLong);
    EXPECT_EQ((*read)[1].stem, "TSV12");
    EXPECT_TRUE(readBlockCatalogue("")->empty());
}

// Three 40-byte records are 120 bytes too: their "stem" falls into padding and must not pass as one.
TEST(BlockCatalogue, RefusesWhatIsNotWhole120ByteRecords) {
    EXPECT_FALSE(readBlockCatalogue(std::string(121, 'a')));
    EXPECT_FALSE(readBlockCatalogue(padded("a", 40) + padded("b", 40) + padded("c", 40)));
}

// Whichever of the folders a trader drops, the same blocknew folder is meant; anything else is none.
TEST(BlockFolderFind, FromTheFolderItsCfgT0002OrTheInstall) {
    BlockFixture fixture;
    fixture.standard();
    const std::filesystem::path install = fixture.dir.path();
    const std::string expected = fixture.folder;
    EXPECT_EQ(findBlockFolder(expected), expected);
    EXPECT_EQ(findBlockFolder(expected + "/"), expected);
    EXPECT_EQ(findBlockFolder(fixture.path("blocknew.cfg")), expected);
    EXPECT_EQ(findBlockFolder(pathText(install / "T0002")), expected);
    EXPECT_EQ(findBlockFolder(pathText(install)), expected);
    EXPECT_FALSE(findBlockFolder(fixture.path("zxg.blk")));
    EXPECT_FALSE(findBlockFolder(pathText(install / "missing")));
    std::filesystem::create_directory(install / "other");
    EXPECT_FALSE(findBlockFolder(pathText(install / "other")));

    // A fresh install's blocknew before any custom block, and names in another letter case.
    BlockFixture fresh("TDX/t0002/BlockNew");
    EXPECT_EQ(findBlockFolder(pathText(fresh.dir.path() / "TDX")), fresh.folder);
}

void expectBlock(const ListedBlock& block, const std::string& stem, const std::string& name,
                 std::optional<std::size_t> count) {
    SCOPED_TRACE(stem);
    EXPECT_EQ(block.stem, stem);
    EXPECT_EQ(block.name, name);
    EXPECT_EQ(block.count, count);
}

// 自选股 comes first, then the cfg's order (not the folder's); a lost .blk is one line, not the folder's
// failure, and makes the folder read only, as a stem without its file is how an unknown layout shows.
TEST(BlockFolderRead, ListsOwnBlockFirstThenCfgOrder) {
    BlockFixture fixture;
    fixture.standard();
    BlockFolder folder = readBlockFolder(fixture.folder);
    EXPECT_EQ(folder.state, BlockFolderState::Writable);
    ASSERT_EQ(folder.blocks.size(), 4U);
    expectBlock(folder.blocks[0], "zxg", kGbkOwn, 2);
    EXPECT_TRUE(folder.blocks[0].own);
    expectBlock(folder.blocks[1], "ZX1", kGbkLong, 2);
    expectBlock(folder.blocks[2], "ZX2", kGbkShort, 0);
    expectBlock(folder.blocks[3], "TSV1", kGbkWatch, 1);
    EXPECT_EQ(folder.blocks[1].file, fixture.path("ZX1.blk"));

    std::filesystem::remove(fixture.path("ZX2.blk"));
    fixture.write("TSV1.blk", "\r\n1600000\r\nSH600000");
    folder = readBlockFolder(fixture.folder);
    EXPECT_EQ(folder.state, BlockFolderState::ReadOnly);
    ASSERT_EQ(folder.blocks.size(), 4U);
    EXPECT_TRUE(folder.blocks[2].missing);
    EXPECT_EQ(folder.blocks[2].count, std::nullopt);
    EXPECT_EQ(folder.blocks[3].count, std::nullopt);
    EXPECT_NE(folder.blocks[3].unreadable.find("第 3 行"), std::string::npos) << folder.blocks[3].unreadable;
}

// A stem is matched to its file in any letter case, as Windows does; no cfg is a folder of 自选股 alone.
TEST(BlockFolderRead, MatchesStemsInAnyCaseAndNeedsNoCfg) {
    BlockFixture fixture;
    fixture.write("ZXG.BLK", "\r\n1600000");
    BlockFolder folder = readBlockFolder(fixture.folder);
    EXPECT_EQ(folder.state, BlockFolderState::Writable);
    EXPECT_EQ(folder.readStatus, ReadStatus::Missing);
    ASSERT_EQ(folder.blocks.size(), 1U);
    EXPECT_EQ(folder.blocks[0].file, fixture.path("ZXG.BLK"));

    fixture.write("zx1.blk", "");
    fixture.cfg({{kGbkLong, "ZX1"}});
    folder = readBlockFolder(fixture.folder);
    ASSERT_EQ(folder.blocks.size(), 2U);
    EXPECT_EQ(folder.blocks[1].file, fixture.path("zx1.blk"));
    EXPECT_EQ(folder.state, BlockFolderState::Writable);
}

// A broker build's 40-byte records name their files <名称>.blk: those that match are listed, never
// written; a cfg that matches nothing is refused rather than shown as an empty folder.
TEST(BlockFolderRead, BrokerLayoutIsReadOnlyOrRefused) {
    BlockFixture fixture;
    fixture.write("zxg.blk", "");
    fixture.write("blocknew.cfg", padded(kGbkLong, 40) + padded(kGbkShort, 40));
    BlockFolder folder = readBlockFolder(fixture.folder);
    EXPECT_EQ(folder.state, BlockFolderState::Refused);
    EXPECT_TRUE(folder.blocks.empty());

    fixture.write("\xE9\x95\xBF\xE7\xBA\xBF.blk", "\r\n1600000");  // 长线.blk, the name in the system's spelling
    folder = readBlockFolder(fixture.folder);
    EXPECT_EQ(folder.state, BlockFolderState::ReadOnly);
    ASSERT_EQ(folder.blocks.size(), 2U);
    expectBlock(folder.blocks[1], "\xE9\x95\xBF\xE7\xBA\xBF", kGbkLong, 1);

    fixture.write("blocknew.cfg", std::string(130, 'x'));
    EXPECT_EQ(readBlockFolder(fixture.folder).state, BlockFolderState::Refused);
}

// A new stem may collide with no record and no file in any case, or two blocks would share a file.
TEST(BlockStem, LowestFreeTsvNumber) {
    const std::vector<FolderEntry> none;
    EXPECT_EQ(newBlockStem({}, none), "TSV1");
    const std::vector<FolderEntry> files{{"tsv2.blk", EntryKind::File, 0}, {"TSV3.txt", EntryKind::File, 0}};
    EXPECT_EQ(newBlockStem({{"a", "tsv1"}}, files), "TSV3");
}

struct NameCase {
    const char* fault;
    std::string name;
    BlockNameProblem problem;
};

// 24 汉字 and an ASCII letter are 49 GBK bytes, the most a record holds with its NUL.
TEST(BlockName, RulesOfLengthCharactersAndUniqueness) {
    std::string han24;
    for (int k = 0; k < 24; ++k) {
        han24 += "\xE9\x95\xBF";  // 长
    }
    const std::vector<BlockRecord> records{{kGbkLong, "ZX1"}, {kGbkShort, "ZX2"}};
    const NameCase cases[] = {
        {"49 bytes fit", han24 + "a", BlockNameProblem::None},
        {"50 bytes do not", han24 + "ab", BlockNameProblem::TooLong},
        {"25 汉字 do not", han24 + "\xE9\x95\xBF", BlockNameProblem::TooLong},
        {"empty", "", BlockNameProblem::Empty},
        {"a TAB", "a\tb", BlockNameProblem::Control},
        {"a C1 control", "a\xC2\x85", BlockNameProblem::Control},
        {"no GBK form", "\xF0\x9F\x98\x80", BlockNameProblem::NotGbk},
        {"自选股 is the own block's", "\xE8\x87\xAA\xE9\x80\x89\xE8\x82\xA1", BlockNameProblem::Own},
        {"another block's name", "\xE7\x9F\xAD\xE7\xBA\xBF", BlockNameProblem::Taken},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string gbk;
        EXPECT_EQ(checkBlockName(c.name, records, gbk), c.problem);
    }
    std::string gbk;
    EXPECT_EQ(checkBlockName("\xE7\x9F\xAD\xE7\xBA\xBF", records, gbk, 1), BlockNameProblem::None);
    EXPECT_EQ(gbk, kGbkShort);
    EXPECT_EQ(blockNameMessage(BlockNameProblem::TooLong, ""), "板块名称最多 49 个字节（约 24 个汉字）");
}

}  // namespace
}  // namespace tessivar::testing
