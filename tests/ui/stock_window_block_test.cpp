// The stock window on a 通达信 block: the same edits as on a pool, written by 保存 as 通达信 writes a block and
// the side counted again; what 保存 refuses keeps the edits and the file; a block of a folder that may
// only be read is only shown. And for every editing window: the editor edits the entries the view read,
// and 发送到目标池 while a transfer runs says why it does nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "pools/block_fixture.h"
#include "support/temp_dir.h"
#include "transfer/transfer_messages.h"
#include "ui/edit_window.h"
#include "ui/fake_controls.h"
#include "ui/pool_files.h"
#include "ui/stock_window.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::Side;
using ui::StockFocus;
using ui::StockKey;
namespace texts = ui::texts;

// 长线 (ZX1, line 1 of the list) holds 600519 twice, as a 覆盖 may leave it.
const std::string kLong = "\r\n1600519\r\n0300750\r\n1600519";

class StockWindowBlock : public ::testing::Test {
protected:
    StockWindowBlock() {
        blocks.standard();
        blocks.write("ZX1.blk", kLong);
        w.create();
    }

    // The target side listing the blocks, block line selected, and a stock window open on it.
    EditWindow& open(int line) {
        w.dropTarget(pathText(blocks.dir.path()));
        w.selectTarget(line);
        w.window.onShowStocks(Side::Target);
        EXPECT_FALSE(w.stockWindows.empty());
        windows.push_back(std::make_unique<EditWindow>(w, std::move(w.stockWindows.back())));
        w.stockWindows.clear();
        return *windows.back();
    }

    BlockFixture blocks;
    FakeWindow w;
    std::vector<std::unique_ptr<EditWindow>> windows;
};

TEST_F(StockWindowBlock, EditsAreSavedAsTheBlocksLinesAndTheSideIsCountedAgain) {
    EditWindow& e = open(1);
    ASSERT_TRUE(e.window.canEdit());
    ASSERT_EQ(e.rows.size(), 3u);

    e.select({2});  // the second line of 600519: a row is an entry, so the first stays
    EXPECT_TRUE(e.window.onKey(StockKey::Delete, StockFocus::List));
    e.clipboard = "SZ000001\r\n600036.SH\r\n600519\r\n";  // 600519 is there already
    EXPECT_TRUE(e.window.onKey(StockKey::Paste, StockFocus::List));
    e.select({1});
    EXPECT_TRUE(e.window.onKey(StockKey::MoveUp, StockFocus::List));
    EXPECT_EQ(e.shown(),
              (std::vector<std::string>{"300750:移动", "600519:", "600519:移除", "000001:新增", "600036:新增"}));
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), kLong) << "nothing is written before 保存";

    EXPECT_TRUE(e.window.onKey(StockKey::Save, StockFocus::List));
    EXPECT_TRUE(e.told.empty()) << (e.told.empty() ? "" : e.told[0]);
    EXPECT_FALSE(e.window.unsaved());
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n0300750\r\n1600519\r\n0000001\r\n1600036");
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk.bak")), kLong);
    const std::vector<HistoryVersion> versions = fileHistory(blocks.path("ZX1.blk"));
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(versions[0].record.action, "edit");
    EXPECT_EQ(w.标签5.caption(), countText(4)) << "the side is counted again";
    EXPECT_EQ(w.标签2.caption(), texts::kStockEditsSaved);
    EXPECT_EQ(w.列表框目标.selectedIndex(), 1) << "the block stays selected";

    // 排序 after a click on 代码, then a second 保存 from the block as now written.
    e.window.onHeadClicked(0);
    e.window.onSortIntoEdit();
    EXPECT_TRUE(e.window.onSave());
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "\r\n0000001\r\n0300750\r\n1600036\r\n1600519");

    // A paste of stocks all there already says so in a block's words, and changes nothing.
    e.clipboard = "000001";
    e.window.onPaste();
    ASSERT_EQ(e.told.size(), 1u);
    EXPECT_EQ(e.told[0], texts::kBlockNothingAdded);
    EXPECT_FALSE(e.window.unsaved());
}

TEST_F(StockWindowBlock, RemovingEveryStockLeavesA0ByteBlock) {
    EditWindow& e = open(1);
    e.select({0, 1, 2});
    e.window.onRemove();
    EXPECT_TRUE(e.window.onSave());
    EXPECT_EQ(readBytes(blocks.path("ZX1.blk")), "");
    EXPECT_EQ(w.标签5.caption(), countText(0));
}

// What 保存 refuses leaves the block as the other program left it, and keeps the edits for another try.
TEST_F(StockWindowBlock, ARefusedSaveKeepsTheFileAndTheEdits) {
    struct Case {
        const char* what;
        std::function<void(const std::string& block)> meanwhile;
        std::string told;  // what the window tells, in part
    };
    const Case cases[] = {
        {"通达信 saved the block since it was shown",
         [](const std::string& block) { writeBytes(block, "\r\n0300750\r\n1600519"); },
         std::string(texts::kBlockEditsStale)},
        {"a line that is no stock now", [](const std::string& block) { writeBytes(block, "\r\n1600519\r\nabc"); },
         "第 3 行"},
        {"the block is read-only",
         [](const std::string& block) {
             std::filesystem::permissions(fromPathText(block), std::filesystem::perms::owner_read);
         },
         std::string(transferMessage(TransferResult::TargetReadOnly))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string block = blocks.write("ZX1.blk", kLong);
        EditWindow& e = open(1);
        e.select({0});
        e.window.onRemove();
        c.meanwhile(block);
        const std::string before = readBytes(block);
        EXPECT_FALSE(e.window.onSave());
        ASSERT_EQ(e.told.size(), 1u);
        EXPECT_NE(e.told[0].find(c.told), std::string::npos) << e.told[0];
        EXPECT_EQ(readBytes(block), before);
        EXPECT_TRUE(e.window.unsaved());
        EXPECT_TRUE(fileHistory(block).empty());
        std::filesystem::permissions(fromPathText(block),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

TEST_F(StockWindowBlock, ClosingWithEditsNotSavedAsksAndSaves) {
    EditWindow& e = open(0);  // 自选股
    e.select({1});
    e.window.onMoveUp();
    e.answers = {SaveAnswer::Save};
    e.window.requestClose();
    ASSERT_EQ(e.questions.size(), 1u);
    EXPECT_EQ(e.closed, 1);
    EXPECT_EQ(readBytes(blocks.path("zxg.blk")), "\r\n0000001\r\n1600000");
}

// A folder whose layout is not known is read, never written: its blocks open for viewing only.
TEST_F(StockWindowBlock, ABlockOfAFolderReadOnlyIsOnlyShown) {
    blocks.cfg({{kGbkLong, "ZX1"}, {kGbkWatch, "GONE"}});
    w.dropTarget(pathText(blocks.dir.path()));
    w.selectTarget(1);
    w.window.onShowStocks(Side::Target);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    EXPECT_EQ(w.stockWindows[0].rows(), 3u);
    EXPECT_FALSE(w.stockWindows[0].origin.has_value());
}

// The editor takes its entries from the view's reading of the file: a file saved by another program in
// between must not give the editor other rows than the window shows, and 保存 then finds it changed.
TEST_F(StockWindowBlock, TheEditorEditsWhatTheViewRead) {
    TempDir dir;
    const std::string path = dir.write("t.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002"})}));
    w.dropTarget(path);
    w.selectTarget(0);
    w.window.onShowStocks(Side::Target);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    const std::string other = tdxFile({tdxPool("1", kName自选, {"600009"})});
    writeBytes(path, other);
    EditWindow e(w, std::move(w.stockWindows[0]));
    e.select({1});
    e.window.onRemove();
    EXPECT_EQ(e.shown(), (std::vector<std::string>{"600001:", "600002:移除"}));
    EXPECT_FALSE(e.window.onSave());
    ASSERT_EQ(e.told.size(), 1u);
    EXPECT_EQ(e.told[0], texts::kStockEditsStale);
    EXPECT_EQ(readBytes(path), other);
}

// A block's stocks sent into a 大智慧 pool go as its labels (类型 does not apply to a block); a 北京 stock,
// whose label is not settled, is refused naming it and nothing is written.
TEST_F(StockWindowBlock, SendIntoADzhPoolGoesAsLabels) {
    TempDir dir;
    const std::string target = dir.write("d.xml", dzhFile({dzhPool("1", kName短线, {"SH600009"})}));
    EditWindow& e = open(1);
    w.pickLayout(1);
    w.dropTarget(target);
    w.selectTarget(0);
    w.pickMode(1);  // 追加
    e.select({0, 1});
    e.window.onSend(false);
    EXPECT_EQ(codesIn(PoolFormat::Dzh, target, w.tables.target[0].poolPath),
              (std::vector<std::string>{"SH600009", "SH600519", "SZ300750"}))
        << w.标签2.caption();

    EditWindow& bj = open(3);  // 观察 holds 2920001
    w.pickLayout(1);
    w.dropTarget(target);
    w.selectTarget(0);
    const std::string before = readBytes(target);
    bj.select({0});
    bj.window.onSend(false);
    EXPECT_NE(w.标签2.caption().find("BJ920001"), std::string::npos) << w.标签2.caption();
    EXPECT_EQ(readBytes(target), before);
}

TEST_F(StockWindowBlock, SendWhileATransferRunsSaysWhy) {
    TempDir dir;
    const std::string source = dir.write("s.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002"})}));
    const std::string target = dir.write("t.xml", tdxFile({tdxPool("2", kName短线, {"600009"})}));
    EditWindow& e = open(1);
    w.dropSource(source);
    w.dropTarget(target);
    w.selectSource(0);
    w.selectTarget(0);
    e.select({0});
    std::string said;
    w.onPendingEvents = [&] {
        if (said.empty()) {
            e.window.onSend(false);
            said = w.标签2.caption();
        }
    };
    w.clickExecute();
    w.onPendingEvents = nullptr;
    EXPECT_EQ(said, texts::kStockSendWhileTransfer);
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(countPoolStocks(PoolFormat::Tdx, target, w.tables.target[0].poolPath), 2);
}

}  // namespace
}  // namespace tessivar::testing
