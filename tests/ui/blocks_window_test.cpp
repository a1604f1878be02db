// A blocknew folder on the window's lists: how it lists, 执行 and 预览 with a block on either side, the
// block list's menu, 导出到板块…, and the warning while 通达信 runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "pools/block_fixture.h"
#include "support/temp_dir.h"
#include "ui/fake_controls.h"
#include "ui/pool_files.h"
#include "ui/settings.h"
#include "ui/texts.h"
#include "ui/transfer_request.h"

namespace tessivar::testing {
namespace {

namespace texts = ui::texts;

// A 通达信 pool file of real codes, so that its entries can become a block's lines.
std::string tdxCodes(const std::vector<std::string>& codes) {
    std::string s = "<cell id=\"2\" type=\"8\" text=\"" + kName短线 + "\"><head n=\"1\"/>";
    for (const std::string& code : codes) {
        s += "<stk setcode=\"1\" code=\"" + code + "\"/>";
    }
    return tdxFile({s + "</cell>"});
}

class BlocksWindow : public ::testing::Test {
protected:
    BlocksWindow() {
        blocks.standard();
        w.create();
        pool = blocks.dir.file("pool.xml");
        writeBytes(pool, tdxCodes({"600519", "600036"}));
    }
    std::string installFolder() const { return pathText(blocks.dir.path()); }
    // Line 0: the pool 短线 on the source; the target lists the blocks.
    void poolIntoBlocks(int block, int modeEntry) {
        w.dropSource(pool);
        w.dropTarget(installFolder());
        w.selectSource(0);
        w.selectTarget(block);
        w.pickMode(modeEntry);
    }

    BlockFixture blocks;
    FakeWindow w;
    std::string pool;
};

// The list is the folder's blocks, 自选股 first, each line exactly 板块 <名称>, from the install folder,
// T0002 or the cfg alike and on either side; a wrong line, a stale count or a reload by 类型 shows here.
TEST_F(BlocksWindow, ListsTheFolderOnEitherSide) {
    const std::vector<std::string> lines{"板块 " + kGbkOwn, "板块 " + kGbkLong, "板块 " + kGbkShort,
                                         "板块 " + kGbkWatch};
    for (const std::string& dropped :
         {installFolder(), pathText(blocks.dir.path() / "T0002"), blocks.path("blocknew.cfg")}) {
        w.dropTarget(dropped);
        EXPECT_EQ(w.标签2.caption(), texts::kTargetBlocksOk) << dropped;
        EXPECT_EQ(w.列表框目标.lines, lines) << dropped;
        EXPECT_EQ(w.标签11.caption(), blocks.folder);
    }
    w.chosenFolder = installFolder();
    w.window.onOpenFolder(ui::Side::Source);  // 打开文件夹… as a drop
    EXPECT_EQ(w.列表框来源.lines, lines);
    w.dropSource(blocks.path("blocknew.cfg"));
    EXPECT_EQ(w.标签2.caption(), texts::kSourceBlocksOk);
    EXPECT_EQ(w.列表框来源.lines, lines);
    w.selectTarget(0);
    EXPECT_EQ(w.标签5.caption(), countText(2));
    w.selectTarget(2);
    EXPECT_EQ(w.标签5.caption(), countText(0));
    const int drawn = w.列表框目标.setLinesCalls;
    w.pickLayout(1);
    EXPECT_EQ(w.列表框目标.setLinesCalls, drawn);  // 类型 does not apply to a block
    EXPECT_EQ(w.列表框目标.selectedIndex(), 2);
    // A single .blk stays a code list, on the source side only.
    w.dropTarget(blocks.path("ZX1.blk"));
    EXPECT_EQ(w.标签2.caption(), texts::kTargetTakesNoCodeList);
    EXPECT_EQ(w.列表框目标.lines, lines);
}

// Each direction through every mode, the block written as 通达信 writes it (CR LF before each line, none
// after the last) and the count read again after 执行.
TEST_F(BlocksWindow, TransfersWithABlockOnEitherSide) {
    struct Case {
        const char* name;
        int block;
        int mode;
        std::string after;
    };
    const std::vector<Case> cases{
        {"覆盖 into 长线", 1, kOverwrite, "\r\n1600519\r\n1600036"},
        {"追加 into 长线", 1, kAppend, "\r\n1600519\r\n0300750\r\n1600036"},
        {"交集 into 长线", 1, kIntersect, "\r\n1600519"},
        {"交集 into the empty 短线", 2, kIntersect, ""},
    };
    for (const Case& c : cases) {
        blocks.standard();
        poolIntoBlocks(c.block, c.mode);
        w.window.executeTransfer();
        EXPECT_EQ(w.标签2.caption(), "执行完成") << c.name;
        EXPECT_EQ(readBytes(blocks.path(c.block == 1 ? "ZX1.blk" : "ZX2.blk")), c.after) << c.name;
        std::size_t lines = c.after.empty() ? 0 : (c.after.size() + 2) / 9;
        EXPECT_EQ(w.标签5.caption(), countText(lines)) << c.name;
    }
    // Block into pool, as a list import: 长线 (600519, 300750) appended behind the pool's own.
    blocks.standard();
    w.dropSource(installFolder());
    w.dropTarget(pool);
    w.selectSource(1);
    w.selectTarget(0);
    w.pickMode(kAppend);
    w.window.executeTransfer();
    EXPECT_EQ(w.标签2.caption(), "执行完成");
    EXPECT_EQ(w.标签5.caption(), countText(3));
    // Block into block: 自选股 over 短线.
    w.dropTarget(installFolder());
    w.selectSource(0);
    w.selectTarget(2);
    w.pickMode(kOverwrite);
    w.window.executeTransfer();
    EXPECT_EQ(readBytes(blocks.path("ZX2.blk")), "\r\n1600000\r\n0000001");
}

// 撤销上次执行 and 历史… of a block list take the selected block's .blk, and the list is counted again.
TEST_F(BlocksWindow, UndoOfABlockPutsItsStocksBack) {
    poolIntoBlocks(1, kOverwrite);
    EXPECT_FALSE(w.window.canUndo(ui::Side::Target));
    w.window.executeTransfer();
    ASSERT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n1600036");
    ASSERT_TRUE(w.window.canUndo(ui::Side::Target));
    w.confirmAnswer = true;
    w.window.onUndo(ui::Side::Target);
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n0300750") << w.标签2.caption();
    EXPECT_EQ(w.列表框目标.selectedIndex(), 1);
    w.window.onShowHistory(ui::Side::Target);
    ASSERT_EQ(w.histories.size(), 1U);
    EXPECT_FALSE(w.histories[0].rows.empty());
}

// 预览 into a block shows the block after and writes nothing.
TEST_F(BlocksWindow, PreviewIntoABlockWritesNothing) {
    poolIntoBlocks(1, kAppend);
    w.window.onPreview();
    ASSERT_EQ(w.stockWindows.size(), 1U) << w.标签2.caption();
    EXPECT_EQ(w.stockWindows[0].rows(), 3U);
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n0300750");
    // And from a block into the pool: 长线 appended behind the pool's own.
    const std::string poolBytes = readBytes(pool);
    w.dropSource(installFolder());
    w.dropTarget(pool);
    w.selectSource(1);
    w.selectTarget(0);
    w.window.onPreview();
    ASSERT_EQ(w.stockWindows.size(), 2U) << w.标签2.caption();
    EXPECT_EQ(w.stockWindows[1].rows(), 3U);
    EXPECT_EQ(readBytes(pool), poolBytes);
}

// A folder of a layout never written lists but takes no write, by 执行 or by the menu.
TEST_F(BlocksWindow, ReadOnlyFolderListsButRefusesWrites) {
    blocks.cfg({{kGbkLong, "ZX1"}, {kGbkWatch, "GONE"}});
    const std::string cfg = readBytes(blocks.path("blocknew.cfg"));
    poolIntoBlocks(1, kOverwrite);
    EXPECT_EQ(w.列表框目标.lineCount(), 3);
    // A record without its file, and a file with a line of no stock, are told on their own line's count.
    w.selectTarget(2);
    EXPECT_EQ(w.标签5.caption(), messages::kBlockFileMissing);
    writeBytes(blocks.path("zxg.blk"), "\r\n1600000\r\n9600000");
    w.selectTarget(0);
    EXPECT_NE(w.标签5.caption().find('2'), std::string::npos) << w.标签5.caption();
    w.selectTarget(1);
    w.window.executeTransfer();
    EXPECT_EQ(w.标签2.caption(), messages::kBlockFolderUnknown);
    w.textAnswer = "新";
    w.window.onNewBlock(ui::Side::Target);
    EXPECT_EQ(w.标签2.caption(), messages::kBlockFolderUnknown);
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n0300750");
    EXPECT_EQ(readBytes(blocks.path("blocknew.cfg")), cfg);
}

// While 通达信 runs a 通达信 target asks first: 取消 touches no control and no file; 继续 goes ahead; a
// 大智慧 target never asks.
TEST_F(BlocksWindow, WarnsBeforeWritingWhileTdxRuns) {
    w.tdxRunning = true;
    poolIntoBlocks(1, kOverwrite);
    w.window.executeTransfer();
    EXPECT_EQ(w.continueWarnings, std::vector<std::string>{std::string(texts::kTdxRunning)});
    EXPECT_EQ(w.标签2.caption(), "已取消：通达信正在运行");
    EXPECT_TRUE(w.busyShown.empty());
    EXPECT_EQ(w.按钮1.caption, texts::k按钮1);
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n0300750");

    w.dropTarget(pool);  // a 通达信 pool file asks too
    w.selectTarget(0);
    w.window.executeTransfer();
    EXPECT_EQ(w.continueWarnings.size(), 2U);
    EXPECT_EQ(w.标签2.caption(), texts::kTdxRunningCancelled);

    // 清空 while the box is open: 继续 then finds nothing to write into and writes nothing.
    w.continueAnswer = true;
    w.dropTarget(installFolder());
    w.selectTarget(1);
    w.controls.askContinue = [&](const std::string&) {
        w.window.onClearClicked();
        return true;
    };
    w.window.executeTransfer();
    EXPECT_TRUE(w.busyShown.empty());
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n0300750");
    w.controls.askContinue = [&](const std::string& warning) {
        w.continueWarnings.push_back(warning);
        return true;
    };
    w.dropSource(pool);
    w.selectSource(0);
    w.dropTarget(installFolder());
    w.selectTarget(1);
    w.window.executeTransfer();
    EXPECT_EQ(w.标签2.caption(), "执行完成");
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n1600036");

    const std::string dzh = blocks.dir.file("dzh.xml");
    writeBytes(dzh, dzhFile({dzhPool("1", kName自选, {"SH600000"})}));
    w.pickLayout(1);
    w.dropSource(dzh);
    w.dropTarget(dzh);
    w.selectSource(0);
    w.selectTarget(0);
    w.window.executeTransfer();
    EXPECT_EQ(w.continueWarnings.size(), 3U);
}

// 新建 / 重命名 / 删除 from the list's menu: the list follows the folder, the new block selected, 删除
// only after 是, a cancelled name box changing nothing.
TEST_F(BlocksWindow, ManagesBlocksFromTheList) {
    w.dropTarget(installFolder());
    const std::string cfg = readBytes(blocks.path("blocknew.cfg"));
    w.window.onNewBlock(ui::Side::Target);  // the name box cancelled
    EXPECT_EQ(readBytes(blocks.path("blocknew.cfg")), cfg);

    w.textAnswer = "新板";
    w.window.onNewBlock(ui::Side::Target);
    ASSERT_EQ(w.列表框目标.lineCount(), 5) << w.标签2.caption();
    EXPECT_EQ(w.列表框目标.lines[4], "板块 \xD0\xC2\xB0\xE5");  // the cfg keeps GBK
    EXPECT_EQ(w.列表框目标.selectedIndex(), 4);
    EXPECT_EQ(w.标签5.caption(), countText(0));
    EXPECT_EQ(readBytes(blocks.path("TSV2.blk")), "");

    w.textAnswer = "改名";
    w.window.onRenameBlock(ui::Side::Target);
    EXPECT_EQ(w.prompts.back(), std::string(texts::kRenameBlockPrompt) + "|\xD0\xC2\xB0\xE5");
    EXPECT_EQ(w.列表框目标.lines[4], "板块 \xB8\xC4\xC3\xFB");
    EXPECT_EQ(w.列表框目标.selectedIndex(), 4);

    w.window.onDeleteBlock(ui::Side::Target);  // 否
    EXPECT_EQ(w.列表框目标.lineCount(), 5);
    w.confirmAnswer = true;
    w.window.onDeleteBlock(ui::Side::Target);
    EXPECT_EQ(w.列表框目标.lineCount(), 4);
    EXPECT_EQ(w.questions.size(), 2U);
    EXPECT_FALSE(pathExists(blocks.path("TSV2.blk")));
}

// 撤销板块改动 brings a deleted block back into the list with its stocks and takes it away again; it
// asks first while 通达信 runs, and 取消 changes nothing.
TEST_F(BlocksWindow, UndoOfABlockChangeFromTheList) {
    w.dropTarget(installFolder());
    EXPECT_FALSE(w.window.canUndoBlockChange(ui::Side::Target)) << "no change of the folder yet";
    w.selectTarget(1);
    w.confirmAnswer = true;
    w.window.onDeleteBlock(ui::Side::Target);
    ASSERT_EQ(w.列表框目标.lineCount(), 3);
    ASSERT_TRUE(w.window.canUndoBlockChange(ui::Side::Target));
    w.tdxRunning = true;
    w.continueAnswer = false;
    w.window.onUndoBlockChange(ui::Side::Target);
    EXPECT_EQ(w.标签2.caption(), texts::kTdxRunningCancelled);
    EXPECT_EQ(w.列表框目标.lineCount(), 3);
    w.continueAnswer = true;
    w.window.onUndoBlockChange(ui::Side::Target);
    ASSERT_EQ(w.列表框目标.lineCount(), 4) << w.标签2.caption();
    EXPECT_EQ(w.列表框目标.lines[1], "板块 " + kGbkLong);
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n1600519\r\n0300750");
    w.window.onUndoBlockChange(ui::Side::Target);  // a second undo deletes it again
    EXPECT_EQ(w.列表框目标.lineCount(), 3);
    EXPECT_FALSE(pathExists(blocks.path("ZX1.blk")));
}

// 导出到板块… asks for the folder once, then makes and fills a block in one step; a folder that is no
// blocknew folder is refused and not remembered.
TEST_F(BlocksWindow, ExportsAPoolToANewBlock) {
    w.dropSource(pool);
    w.selectSource(0);
    w.chosenFolder = pathText(blocks.dir.path() / "nothing");
    w.textAnswer = "导出";
    w.window.onExportToBlock(ui::Side::Source);
    EXPECT_EQ(w.标签2.caption(), texts::kNotBlockFolder);

    w.chosenFolder = installFolder();
    w.window.onExportToBlock(ui::Side::Source);
    EXPECT_EQ(readBytes(blocks.path("TSV2.blk")), "\r\n1600519\r\n1600036") << w.标签2.caption();
    EXPECT_EQ(w.prompts.back(), std::string(texts::kExportBlockPrompt) + "|短线");
    w.textAnswer = "导出二";
    w.window.onExportToBlock(ui::Side::Source);
    EXPECT_EQ(w.folderDialogs, 2);
    EXPECT_EQ(readBytes(blocks.path("TSV3.blk")), "\r\n1600519\r\n1600036");
    // The name taken already: refused, nothing made.
    w.window.onExportToBlock(ui::Side::Source);
    EXPECT_FALSE(pathExists(blocks.path("TSV4.blk")));
}

// The folder 导出到板块… asked for is there for the next run, a side showing the folder lists the new block,
// and a block folder among 最近打开 opens again rather than being dropped as gone.
TEST_F(BlocksWindow, TheBlockFolderIsRememberedForTheNextRun) {
    const std::string ini = blocks.dir.file("tessivar.ini");
    ui::SettingsFile file{ini};
    file.load();
    w.window.useSettings(&file);
    w.dropTarget(pathText(blocks.dir.path() / "T0002"));
    w.dropSource(pool);
    w.selectSource(0);
    w.chosenFolder = installFolder();
    w.textAnswer = "导出";
    w.window.onExportToBlock(ui::Side::Source);
    ASSERT_TRUE(pathExists(blocks.path("TSV2.blk"))) << w.标签2.caption();
    EXPECT_EQ(w.列表框目标.lineCount(), 5);

    FakeWindow next;
    ui::SettingsFile nextFile{ini};
    nextFile.load();
    next.window.useSettings(&nextFile);
    next.create();
    next.dropSource(pool);
    next.selectSource(0);
    next.textAnswer = "导出二";
    next.window.onExportToBlock(ui::Side::Source);
    EXPECT_EQ(next.folderDialogs, 0);
    EXPECT_TRUE(pathExists(blocks.path("TSV3.blk"))) << next.标签2.caption();
    next.window.onOpenRecent(ui::Side::Target, 0);
    EXPECT_EQ(next.列表框目标.lineCount(), 6) << next.标签2.caption();
}

}  // namespace
}  // namespace tessivar::testing
