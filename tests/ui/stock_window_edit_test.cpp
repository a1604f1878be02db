// Curating a pool in the stock window: the edits shown marked and written by one 保存 in both layouts,
// the keys only where they belong, the question on close (of the stock window and of the main window),
// and 发送到目标池 as a transfer of just the selected stocks.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "pools/block_fixture.h"
#include "support/temp_dir.h"
#include "transfer/transfer_messages.h"
#include "ui/edit_window.h"
#include "ui/fake_controls.h"
#include "ui/main_window.h"
#include "ui/pool_files.h"
#include "ui/stock_editor.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"
#include "ui/stock_window.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::SaveAnswer;
using ui::Side;
using ui::StockFocus;
using ui::StockKey;
using ui::StockListing;
namespace texts = ui::texts;

// Plays the user of a stock window against a fake main window, with the pools as real files in a
// temporary folder. A test opens a pool, sets up the user's side on the EditWindow (selected rows,
// clipboard, filter, answers), calls the window's handlers, and then compares the rows shown, the
// messages told and the bytes on disk. Edits live in the window until a save, so many tests read
// the file both before and after one. Sending tests build their EditWindow by hand, because open()
// goes through the target side, which they need for the receiving pool.
class StockWindowEdits : public ::testing::Test {
protected:
    void SetUp() override { w.create(); }

    // The target side showing path, its first pool selected, and a stock window open on it.
    EditWindow& open(const std::string& path) {
        // The order is that of a user: the file has to be listed before a pool can be selected,
        // and the selection decides which pool onShowStocks opens.
        w.dropTarget(path);
        w.selectTarget(0);
        w.window.onShowStocks(Side::Target);
        // EXPECT rather than ASSERT, since a fatal assertion returns void and cannot stand in a
        // function that returns a reference.
        EXPECT_FALSE(w.stockWindows.empty());
        EXPECT_TRUE(w.stockWindows.back().origin.has_value());
        // The moved-from entry stays in w.stockWindows, so back() is what finds the newest window
        // when a test calls open() more than once.
        windows.push_back(std::make_unique<EditWindow>(w, std::move(w.stockWindows.back())));
        return *windows.back();
    }

    TempDir dir;
    FakeWindow w;
    // Held by pointer so that a reference from open() stays valid when a later open() makes the
    // vector grow. Declared after w and dir, so the editing windows are destroyed before both.
    std::vector<std::unique_ptr<EditWindow>> windows;
};

TEST_F(StockWindowEdits, EditsAreShownMarkedAndOneSaveWritesThemInBothLayouts) {
    struct Case {
        const char* what;
        int layout;
        std::string file;
        std::string paste;  // mixed forms: a code with its market, another with a suffix
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {"通达信, its header child kept first",
         0,
         tdxFile({tdxPool("1", kName自选, {"600001", "600002", "600003", "600004"})}),
         "SZ000001\r\n600000.SH\r\n",
         {"600001", "600004", "600003", "000001", "600000"}},
        {"大智慧",
         1,
         dzhFile({dzhPool("1", kName自选, {"SH600001", "SH600002", "SH600003", "SH600004"})}),
         "000001.SZ 1600000",
         {"SH600001", "SH600004", "SH600003", "SZ000001", "SH600000"}},
    };
    // Both cases run on the same main window, so the layout is picked before the file is dropped,
    // and the first case's editing window is still alive during the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.pickLayout(c.layout);
        const std::string path = dir.write(c.layout == 0 ? "t.xml" : "d.xml", c.file);
        EditWindow& e = open(path);

        // Row 1 is 600002. Removing it marks the row and leaves it in the list, so the row numbers
        // below still count it.
        e.select({1});
        EXPECT_TRUE(e.window.onKey(StockKey::Delete, StockFocus::List));
        // Row 3 is 600004; moving it up swaps it with 600003 and gives 600001, 600002 (removed),
        // 600004, 600003.
        e.select({3});
        EXPECT_TRUE(e.window.onKey(StockKey::MoveUp, StockFocus::List));
        EXPECT_EQ(e.selected, std::vector<std::size_t>{2});  // the moved row stays selected
        e.clipboard = c.paste;
        EXPECT_TRUE(e.window.onKey(StockKey::Paste, StockFocus::List));
        // Four rows read from the file, the removed one included, plus two pasted at the end.
        ASSERT_EQ(e.rows.size(), 6u);
        // Of the two rows that changed places just the one the user moved is marked; 600003 at row
        // 3 stays blank.
        const std::vector<std::string> marks = {"", "移除", "移动", "", "新增", "新增"};
        for (std::size_t r = 0; r < marks.size(); ++r) {
            EXPECT_EQ(e.rows.cell(r, 0), marks[r]) << r;
        }
        // The total is what a save would leave: 6 rows less 1 removed makes 5.
        EXPECT_EQ(e.summary.caption(), "共 5 支，新增 2 支，移除 1 支，移动 1 支，未保存");
        EXPECT_EQ(readBytes(path), c.file) << "nothing is written before 保存";

        // Saving is accepted with the focus in the filter box too, unlike Delete, Paste and Undo.
        EXPECT_TRUE(e.window.onKey(StockKey::Save, StockFocus::Filter));
        EXPECT_TRUE(e.told.empty()) << (e.told.empty() ? "" : e.told[0]);
        EXPECT_FALSE(e.window.unsaved());
        // After the save the written pool is the new starting point, so the removed row no longer
        // counts and the counts of edits vanish from the summary.
        EXPECT_EQ(e.summary.caption(), "共 5 支");
        // Layout 0 becomes PoolFormat value 1 and layout 1 becomes value 2, so this line depends
        // on the numbering of that enum.
        EXPECT_EQ(codesIn(static_cast<PoolFormat>(c.layout + 1), path, w.tables.target[0].poolPath), c.saved);
        const std::string bytes = readBytes(path);
        if (c.layout == 0) {
            const std::size_t head = bytes.find("<head n=\"1\"/>");
            EXPECT_LT(head, bytes.find("<stk setcode=\"1\" code=\"600001\" indate=\"20240102\" now=\"9.5\"/>"))
                << "the header child stays first; a listed entry keeps every attribute";
        }
        EXPECT_EQ(w.标签5.caption(), countText(5)) << "the side is counted again";
        EXPECT_EQ(w.标签2.caption(), texts::kStockEditsSaved);
        EXPECT_TRUE(pathExists(path + ".bak"));
    }
}

TEST_F(StockWindowEdits, DelPasteAndUndoActOnRowsOnlyFromTheList) {
    const std::string path = dir.write("t.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002"})}));
    EditWindow& e = open(path);
    e.select({0});
    e.clipboard = "600003";
    // A false return means the window did not take the key, which leaves it to the text box for
    // editing the filter.
    for (StockKey key : {StockKey::Delete, StockKey::Paste, StockKey::Undo}) {
        EXPECT_FALSE(e.window.onKey(key, StockFocus::Filter)) << "the filter box's own key";
    }
    EXPECT_FALSE(e.window.unsaved());

    EXPECT_TRUE(e.window.onKey(StockKey::Delete, StockFocus::List));
    EXPECT_TRUE(e.window.onKey(StockKey::Paste, StockFocus::List));
    EXPECT_EQ(e.shown(), (std::vector<std::string>{"600001:移除", "600002:", "600003:新增"}));
    // Undo goes back one edit at a time, latest first: the pasted row disappears while the earlier
    // removal stays marked. The second undo lifts that mark, and the window counts as unedited
    // again.
    EXPECT_TRUE(e.window.onKey(StockKey::Undo, StockFocus::List));
    EXPECT_EQ(e.shown(), (std::vector<std::string>{"600001:移除", "600002:"}));
    EXPECT_TRUE(e.window.onKey(StockKey::Undo, StockFocus::List));
    EXPECT_FALSE(e.window.unsaved());

    // A paste that holds no stock, or only stocks already there, says so and changes nothing.
    e.clipboard = "600002";
    // Called directly rather than through onKey, so the focus plays no part. Both pastes must tell
    // something, hence two messages, and neither may leave an edit behind.
    e.window.onPaste();
    e.clipboard = "hello";
    e.window.onPaste();
    ASSERT_EQ(e.told.size(), 2u);
    EXPECT_EQ(e.told[0], texts::kStockNothingAdded);
    EXPECT_FALSE(e.window.unsaved());
    EXPECT_EQ(readBytes(path), tdxFile({tdxPool("1", kName自选, {"600001", "600002"})}));
}

TEST_F(StockWindowEdits, SortIntoEditMakesTheOrderShownThePoolsOrder) {
    const std::string path = dir.write("t.xml", tdxFile({tdxPool("1", kName自选, {"600002", "600003", "600001"})}));
    EditWindow& e = open(path);
    e.window.onSortIntoEdit();  // no head clicked: nothing to take
    EXPECT_FALSE(e.window.unsaved());
    e.window.onHeadClicked(0);  // 代码
    EXPECT_FALSE(e.window.unsaved()) << "a click on a head sorts the view only";
    e.filter = "60000";  // a filter narrows the view, not what the sort takes
    e.window.onFilterChanged();
    e.window.onSortIntoEdit();
    // From 600002, 600003, 600001 the sort needs one move: 600001 goes to the front, while the
    // other two keep their order to each other and stay unmarked.
    EXPECT_EQ(e.shown(), (std::vector<std::string>{"600001:移动", "600002:", "600003:"}));
    EXPECT_TRUE(e.window.onSave());
    EXPECT_EQ(codesIn(PoolFormat::Tdx, path, w.tables.target[0].poolPath),
              (std::vector<std::string>{"600001", "600002", "600003"}));
}

TEST_F(StockWindowEdits, ClosingWithEditsNotSavedAsks) {
    struct Case {
        SaveAnswer answer;
        int closed;
        bool written;
    };
    const Case cases[] = {{SaveAnswer::Save, 1, true}, {SaveAnswer::Discard, 1, false}, {SaveAnswer::Cancel, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        const std::string before = tdxFile({tdxPool("1", kName自选, {"600001", "600002"})});
        // The same file is written afresh for each answer, so a case that saved does not affect
        // the next.
        const std::string path = dir.write("t.xml", before);
        EditWindow& e = open(path);
        e.select({0});
        e.window.onRemove();
        e.filter = "6";
        e.window.onFilterChanged();
        e.answers = {c.answer};
        // With a filter set, the first Esc is used up on clearing it; the second one reaches the
        // close and brings up the question.
        EXPECT_TRUE(e.window.onKey(StockKey::Escape, StockFocus::List));
        EXPECT_TRUE(e.questions.empty()) << "Esc clears the filter first";
        EXPECT_TRUE(e.window.onKey(StockKey::Escape, StockFocus::List));
        ASSERT_EQ(e.questions.size(), 1u);
        EXPECT_EQ(e.closed, c.closed);
        // The file may differ from its starting bytes after the Save answer alone; Discard closes
        // without writing, and Cancel neither closes nor writes.
        EXPECT_EQ(readBytes(path) != before, c.written);
    }
    // Without edits the window closes without a question.
    EditWindow& e = open(dir.write("u.xml", tdxFile({tdxPool("1", kName自选, {"600001"})})));
    e.window.requestClose();
    EXPECT_EQ(e.closed, 1);
    EXPECT_TRUE(e.questions.empty());
}

// 保存 of a 通达信 pool while 通达信 runs asks first; 取消 writes nothing and keeps the edits; a 大智慧
// pool is not asked about.
TEST_F(StockWindowEdits, SaveAsksFirstWhileTdxRuns) {
    w.tdxRunning = true;
    const std::string path = dir.write("t.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002"})}));
    EditWindow& e = open(path);
    e.select({0});
    e.window.onRemove();
    const std::string before = readBytes(path);
    // continueAnswer has not been set yet, and the question counts as declined. The edits survive,
    // so the same window can save once the answer is yes.
    EXPECT_FALSE(e.window.onSave());
    ASSERT_EQ(e.told.size(), 1u);
    EXPECT_EQ(e.told[0], texts::kTdxRunningCancelled);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(e.window.unsaved());
    w.continueAnswer = true;
    EXPECT_TRUE(e.window.onSave());
    EXPECT_NE(readBytes(path), before);

    // Set back to no on purpose: if a 大智慧 save did ask, it would be declined and onSave would
    // return false below.
    w.continueAnswer = false;
    w.pickLayout(1);
    const std::string dzh = dir.write("d.xml", dzhFile({dzhPool("1", kName自选, {"SH600001", "SH600002"})}));
    EditWindow& d = open(dzh);
    d.select({0});
    d.window.onRemove();
    EXPECT_TRUE(d.window.onSave());
    EXPECT_TRUE(d.told.empty());
}

TEST_F(StockWindowEdits, SaveWaitsForATransferAndRefusesAPoolChangedSince) {
    const std::string path = dir.write("t.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002"})}));
    EditWindow& e = open(path);
    e.select({0});
    e.window.onRemove();
    // While a transfer runs canSave is false, and calling onSave anyway tells the reason instead
    // of writing.
    e.transferRunning = true;
    EXPECT_FALSE(e.window.canSave());
    EXPECT_FALSE(e.window.onSave());
    ASSERT_EQ(e.told.size(), 1u);
    EXPECT_EQ(e.told[0], texts::kStockSaveWhileTransfer);

    // A read-only file is left as it was, the edits kept for another try.
    e.transferRunning = false;
    const std::string before = readBytes(path);
    std::filesystem::permissions(fromPathText(path), std::filesystem::perms::owner_read);
    EXPECT_FALSE(e.window.onSave());
    ASSERT_EQ(e.told.size(), 2u);
    EXPECT_EQ(e.told[1], transferMessage(TransferResult::TargetReadOnly));
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(e.window.unsaved());
    // Write permission has to come back before the next step, which overwrites this file itself.
    std::filesystem::permissions(fromPathText(path),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    e.told.clear();

    // Another program saved the pool meanwhile: nothing is written, the edits stay.
    const std::string changed = tdxFile({tdxPool("1", kName自选, {"600002", "600001"})});
    writeBytes(path, changed);
    EXPECT_FALSE(e.window.onSave());
    ASSERT_EQ(e.told.size(), 1u);
    EXPECT_EQ(e.told[0], texts::kStockEditsStale);
    EXPECT_EQ(readBytes(path), changed);
    EXPECT_TRUE(e.window.unsaved());
}

TEST_F(StockWindowEdits, MainWindowCloseWaitsForTheStockWindowsAnswer) {
    const std::string path = dir.write("t.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002"})}));
    EditWindow& e = open(path);
    e.select({0});
    e.window.onRemove();
    // The main window's close runs this callback first and goes on only if it returns true. Cancel
    // makes settle() return false, so neither window closes; Save writes the pool and lets the
    // close through.
    w.onSettleStockEdits = [&] { return e.window.settle(); };
    e.answers = {SaveAnswer::Cancel};
    w.window.requestClose();
    EXPECT_EQ(w.closeCount, 0) << "取消 keeps both open";
    EXPECT_EQ(e.closed, 0);
    e.answers = {SaveAnswer::Save};
    w.window.requestClose();
    EXPECT_EQ(w.closeCount, 1);
    EXPECT_EQ(codesIn(PoolFormat::Tdx, path, w.tables.target[0].poolPath), std::vector<std::string>{"600002"});
}

TEST_F(StockWindowEdits, SendToTargetTransfersJustTheSelectedStocks) {
    const std::string source = dir.write("s.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002", "600003"})}));
    const std::string target = dir.write("t.xml", tdxFile({tdxPool("2", kName短线, {"600009"})}));
    w.dropSource(source);
    w.selectSource(0);
    w.window.onShowStocks(Side::Source);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    EditWindow e(w, std::move(w.stockWindows[0]));
    // Emptied so that the size check after the preview counts the preview's window alone.
    w.stockWindows.clear();
    w.dropTarget(target);
    w.selectTarget(0);
    w.pickMode(1);       // 追加
    w.selectSource(-1);  // the source list's selection plays no part

    e.select({0, 2});
    // With true the send is a preview: it opens a stock window showing the outcome and leaves the
    // target file alone. The false call further down does the writing.
    e.window.onSend(true);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    // One stock in the target plus the two selected, 600001 and 600003, makes 3; 600002 was not
    // selected and is not sent.
    EXPECT_EQ(w.stockWindows[0].summary, "执行前 1 支，执行后 3 支，新增 2 支，移除 0 支，改变 0 支");
    EXPECT_EQ(readBytes(target), tdxFile({tdxPool("2", kName短线, {"600009"})}));

    e.window.onSend(false);
    // Appending keeps the target's own stock first and adds the sent ones in the order of their
    // rows.
    EXPECT_EQ(codesIn(PoolFormat::Tdx, target, w.tables.target[0].poolPath),
              (std::vector<std::string>{"600009", "600001", "600003"}));
    EXPECT_EQ(w.标签5.caption(), countText(3));

    // The layout changed since the window opened: its entries are of the other one.
    w.pickLayout(1);
    w.dropTarget(dir.write("d.xml", dzhFile({dzhPool("1", kName短线, {"SH600009"})})));
    w.selectTarget(0);
    e.window.onSend(false);
    EXPECT_EQ(w.标签2.caption(), texts::kSendLayoutChanged);
}

// Into a block the selected stocks go as a block's lines, whatever the source list shows.
TEST_F(StockWindowEdits, SendToATargetBlockWritesJustTheSelectedStocks) {
    BlockFixture blocks;
    blocks.standard();
    const std::string source = dir.write("s.xml", tdxFile({tdxPool("1", kName自选, {"600001", "600002", "600003"})}));
    w.dropSource(source);
    w.selectSource(0);
    w.window.onShowStocks(Side::Source);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    EditWindow e(w, std::move(w.stockWindows[0]));
    w.stockWindows.clear();
    w.dropTarget(pathText(blocks.dir.path()));
    w.selectTarget(2);  // 短线, empty
    w.pickMode(1);      // 追加
    w.selectSource(-1);

    e.select({0, 2});
    e.window.onSend(true);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    // The summary for a block has no count of changed stocks, unlike the one for a pool.
    EXPECT_EQ(w.stockWindows[0].summary, "执行前 0 支，执行后 2 支，新增 2 支，移除 0 支");
    EXPECT_EQ(readBytes(blocks.path("ZX2.blk")), "");
    e.window.onSend(false);
    // A block line starts with its line break and a market digit, so 600001 is written as 1600001
    // and no break follows the last line.
    EXPECT_EQ(readBytes(blocks.path("ZX2.blk")), "\r\n1600001\r\n1600003") << w.标签2.caption();
}

TEST_F(StockWindowEdits, OnlyAPoolReadFromItsFileIsEditable) {
    w.dropSource(dir.write("list.txt", "600000\r\n"));
    w.selectSource(0);
    w.window.onShowStocks(Side::Source);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    // A plain text list can be shown, but its listing carries no origin, which open() expects of a
    // pool that is to be edited.
    EXPECT_FALSE(w.stockWindows[0].origin.has_value());
}

}  // namespace
}  // namespace tessivar::testing
