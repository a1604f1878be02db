// 同步, the counts a selection shows, and 清空.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "ui/fake_controls.h"
#include "ui/main_window.h"
#include "ui/pool_files.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::Side;
namespace texts = ui::texts;

// Drives a fake window through dropped pool files, selections, the sync box and clearing, then
// reads the labels, lists and files back. SetUp creates the window before dropping two real files
// on it, so the fixture's tests begin with three lines in both lists and nothing selected. 标签4
// counts the source side and 标签5 the target side. Tests that need the sides linked click sync
// first, while the line counts are still equal, as the box would not stay ticked otherwise. The
// rule's own test builds separate windows and fills their lists by hand.
class Selections : public ::testing::Test {
protected:
    void SetUp() override {
        w.create();
        // Source pools hold 2, 3 and 12 stocks, target pools 4, 0 and 1.
        std::vector<std::string> twelve;
        // Codes run from 600000 to 600011; a count of 12 cannot be mistaken for any of the other
        // five pools.
        for (int i = 0; i < 12; ++i) {
            twelve.push_back(std::to_string(600000 + i));
        }
        sourcePath =
            write("source.xml", tdxFile({tdxPool("1", kName自选, {"1", "2"}), tdxPool("2", kName短线, {"1", "2", "3"}),
                                         tdxPool("3", kName观察, twelve)}));
        targetPath = write("target.xml", tdxFile({tdxPool("4", kName自选, {"1", "2", "3", "4"}),
                                                  tdxPool("5", kName短线, {}), tdxPool("6", kName观察, {"5"})}));
        w.dropSource(sourcePath);
        w.dropTarget(targetPath);
    }

    std::string write(std::string_view name, std::string_view bytes) { return dir.write(name, bytes); }

    // Members are destroyed in reverse order, so the folder goes last, after the window that was
    // given paths inside it.
    TempDir dir;
    FakeWindow w;
    std::string sourcePath;
    std::string targetPath;
};

TEST_F(Selections, WithoutSyncOnlyTheSelectedSideIsCounted) {
    w.selectSource(2);
    EXPECT_EQ(w.标签4.caption(), countText(12));
    EXPECT_EQ(w.标签5.caption(), texts::k标签5);
    EXPECT_EQ(w.列表框目标.selectedIndex(), -1);

    w.selectTarget(0);
    EXPECT_EQ(w.标签5.caption(), countText(4));
    // Selecting on the target side must leave the source's 12 standing, and its selected line too.
    EXPECT_EQ(w.标签4.caption(), countText(12));
    EXPECT_EQ(w.列表框来源.selectedIndex(), 2);
}

TEST_F(Selections, WithSyncTheOtherSideFollowsAndIsCounted) {
    w.clickSync();
    ASSERT_TRUE(w.选择框1.ticked());

    w.selectSource(1);
    EXPECT_EQ(w.列表框目标.selectedIndex(), 1);
    EXPECT_EQ(w.标签4.caption(), countText(3));
    EXPECT_EQ(w.标签5.caption(), countText(0));

    w.selectTarget(2);
    EXPECT_EQ(w.列表框来源.selectedIndex(), 2);
    EXPECT_EQ(w.标签5.caption(), countText(1));
    EXPECT_EQ(w.标签4.caption(), countText(12));
}

TEST_F(Selections, SyncIntoAShorterListSelectsItsLastLine) {
    w.clickSync();
    w.dropTarget(write("short.xml", tdxFile({tdxPool("8", kName自选, {"1"}), tdxPool("9", kName短线, {"1", "2"})})));
    ASSERT_TRUE(w.选择框1.ticked());  // the rule is applied at the click only

    w.selectSource(2);
    EXPECT_EQ(w.列表框目标.selectedIndex(), 1);
    EXPECT_EQ(w.标签5.caption(), countText(2));
}

TEST_F(Selections, SyncIntoAnEmptyListSelectsNothingAndKeepsItsCount) {
    w.clickSync();
    w.selectTarget(0);
    ASSERT_EQ(w.标签5.caption(), countText(4));
    // Clearing leaves the box ticked, and only the source is dropped again, so sync is on with no
    // target line to follow to.
    w.clickClear();
    w.dropSource(sourcePath);

    w.selectSource(0);
    EXPECT_EQ(w.标签4.caption(), countText(2));
    EXPECT_EQ(w.列表框目标.selectedIndex(), -1);
    EXPECT_EQ(w.标签5.caption(), countText(4));
}

TEST_F(Selections, HandlerWithoutASelectedLineDoesNothing) {
    w.window.onSourcePoolSelected();
    w.window.onTargetPoolSelected();
    EXPECT_EQ(w.标签4.caption(), texts::k标签4);
    EXPECT_EQ(w.标签5.caption(), texts::k标签5);
}

TEST_F(Selections, CountReadsTheFileAsItIsNowAndTellsALostFile) {
    w.selectSource(1);
    ASSERT_EQ(w.标签4.caption(), countText(3));

    // No new drop follows, so the next count has to come from the file itself: 4 where the loaded
    // pool had 3.
    writeBytes(sourcePath, tdxFile({tdxPool("1", kName自选, {"1"}), tdxPool("2", kName短线, {"1", "2", "3", "4"})}));
    w.selectSource(1);
    EXPECT_EQ(w.标签4.caption(), countText(4));

    // A file that no longer reads, or has gone, does not look like an empty pool.
    writeBytes(sourcePath, "<a><b></a>");
    w.selectSource(1);
    EXPECT_EQ(w.标签4.caption(), texts::kCountFileLost);
    std::filesystem::remove(fromPathText(sourcePath));
    w.selectSource(0);
    EXPECT_EQ(w.标签4.caption(), texts::kCountFileLost);
}

TEST_F(Selections, CountUsesThePathInTheFileLabel) {
    // The file is the one the label names now, not the one the table was loaded from.
    std::string copy = write("copy.xml", readBytes(sourcePath));
    // Only the caption changes; nothing loads the copy. With the original deleted next, a handler
    // still reading the old path would have no file to count.
    w.标签10.setCaption(copy);
    std::filesystem::remove(fromPathText(sourcePath));
    w.selectSource(0);
    EXPECT_EQ(w.标签4.caption(), countText(2));
}

TEST(SyncRule, BoxStaysTickedOnlyForEqualNonZeroLineCounts) {
    struct Case {
        int sourceLines;
        int targetLines;
        bool tickedBefore;  // the click toggles it
        bool tickedAfter;
    };
    // With 4 against 5 the click ticks the box and the rule takes the tick back; 0 against 0 is
    // refused although equal. The last case shows that equal counts do not stop the user from
    // unticking.
    const Case cases[] = {
        {0, 0, false, false}, {4, 5, false, false}, {5, 4, false, false},
        {0, 3, false, false}, {5, 5, false, true},  {5, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceLines) + " / " + std::to_string(c.targetLines) +
                     (c.tickedBefore ? ", unticking" : ", ticking"));
        FakeWindow w;
        w.create();
        for (int i = 0; i < c.sourceLines; ++i) {
            w.列表框来源.appendLine("s");
        }
        for (int i = 0; i < c.targetLines; ++i) {
            w.列表框目标.appendLine("t");
        }
        w.选择框1.setTicked(c.tickedBefore);

        w.clickSync();
        EXPECT_EQ(w.选择框1.ticked(), c.tickedAfter);
        EXPECT_EQ(w.标签2.caption(), texts::kSyncRule);
    }
}

TEST_F(Selections, ClearEmptiesListsAndFileLabelsOnly) {
    w.clickSync();
    w.selectSource(1);
    w.组合框1.setSelectedIndex(1);  // from code: nothing is read again
    w.pickMode(2);
    w.标签2.setCaption("message");

    w.clickClear();

    EXPECT_EQ(w.列表框来源.lineCount(), 0);
    EXPECT_EQ(w.列表框目标.lineCount(), 0);
    EXPECT_EQ(w.列表框来源.selectedIndex(), -1);
    EXPECT_EQ(w.列表框目标.selectedIndex(), -1);
    EXPECT_EQ(w.标签10.caption(), "");
    EXPECT_EQ(w.标签11.caption(), "");
    // The loaded pools outlast the cleared lists, so a table's size says nothing about the lines
    // on screen.
    EXPECT_EQ(w.tables.source.size(), 3u);
    EXPECT_EQ(w.tables.target.size(), 3u);
    EXPECT_EQ(w.标签4.caption(), countText(3));
    EXPECT_EQ(w.标签5.caption(), countText(0));
    EXPECT_EQ(w.标签2.caption(), "message");
    EXPECT_TRUE(w.选择框1.ticked());
    EXPECT_EQ(w.组合框1.selectedIndex(), 1);
    EXPECT_EQ(w.组合框操作.selectedIndex(), 2);

    // With both selections gone, executing must stop at the request to select; equal bytes show
    // the target file was left alone.
    const std::string targetBytes = readBytes(targetPath);
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kSelectBoth);
    EXPECT_EQ(readBytes(targetPath), targetBytes);
}

}  // namespace
}  // namespace tessivar::testing
