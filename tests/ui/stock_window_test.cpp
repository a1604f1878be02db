// The main window's 查看股票, 导出…, 预览 and code lists on the source side.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/history.h"
#include "pools/code_list.h"
#include "pools/code_list_messages.h"
#include "support/temp_dir.h"
#include "transfer/export_pool.h"
#include "transfer/transfer_plan.h"
#include "ui/fake_controls.h"
#include "ui/main_window.h"
#include "ui/pool_files.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::Side;
using ui::StockListing;
using ui::StockRows;
namespace texts = ui::texts;

// Drives the main window through its fake controls and checks the source-side commands against
// small pool files in a temporary directory. A test drops files, selects lines and then calls a
// command, because the commands work on the selected line. Results are read back from three
// places: the captions, the listings collected in stockWindows, and the bytes on disk. Tests whose
// cases must not affect one another build a FakeWindow per case in place of the fixture's. rowsOf
// turns a listing into plain nested vectors so that a whole table can be compared in one
// expectation.
std::vector<std::vector<std::string>> rowsOf(const StockListing& l) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 0; r < l.rows(); ++r) {
        rows.push_back(l.row(r));
    }
    return rows;
}

// The directory is declared before the window, so it is destroyed after it: the files outlive the
// window that was working on them.
class StockWindow : public ::testing::Test {
protected:
    void SetUp() override { w.create(); }

    std::string write(std::string_view name, std::string_view bytes) { return dir.write(name, bytes); }

    TempDir dir;
    FakeWindow w;
};

TEST_F(StockWindow, ShowStocksReadsTheSelectedPoolAnew) {
    std::string path =
        write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000"}), tdxPool("2", kName短线, {"1", "2"})}));
    w.dropSource(path);

    w.window.onShowStocks(Side::Source);  // no line selected
    EXPECT_TRUE(w.stockWindows.empty());

    w.selectSource(1);
    // Rewritten after the drop, with three stocks where the drop saw two. A summary of 3 can
    // therefore come only from reading the file again when the command runs.
    writeBytes(path, tdxFile({tdxPool("1", kName自选, {"600000"}), tdxPool("2", kName短线, {"3", "4", "5"})}));
    w.window.onShowStocks(Side::Source);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    // A reference into stockWindows, so finish with it before the double-click below adds another
    // listing to that container.
    const StockListing& shown = w.stockWindows[0];
    EXPECT_EQ(shown.title, kName短线 + std::string(texts::kStocksTitleSuffix));
    EXPECT_EQ(shown.summary, "共 3 支");
    EXPECT_EQ(shown.columns, ui::fieldColumns(PoolFormat::Tdx));
    ASSERT_EQ(shown.rows(), 3u);
    // Row and column count from 0: row 2 is the third stock and column 1 the code, column 0 being
    // the market.
    EXPECT_EQ(shown.cell(2, 1), "5");

    // A double-click on a line does the same; the file gone says so and opens nothing.
    w.doubleClickSource();
    EXPECT_EQ(w.stockWindows.size(), 2u);
    std::filesystem::remove(fromPathText(path));
    w.doubleClickSource();
    // Still 2: the double-click on the lost file added no listing. The reason goes to 标签2, not to
    // a dialog.
    EXPECT_EQ(w.stockWindows.size(), 2u);
    EXPECT_EQ(w.标签2.caption(), texts::kStocksPoolLost);
    EXPECT_TRUE(w.dialogsShown.empty());
}

TEST_F(StockWindow, ACodeListIsOneSourceLineAndNeverATarget) {
    std::string pools = write("t.xml", tdxFile({tdxPool("1", kName自选, {"600000"})}));
    std::string list = write("list.txt", "600000\r\nsz000001\r\n");
    // Kept to prove that the refused 执行 further down leaves the target byte for byte as it was.
    std::string targetBefore = readBytes(pools);
    w.dropTarget(pools);
    w.dropSource(list);
    EXPECT_EQ(w.标签2.caption(), texts::kCodeListOk);
    // One line stands for the whole list: a fixed label, a tab, the number of stocks and the file
    // name without its directory.
    EXPECT_EQ(w.列表框来源.lines, std::vector<std::string>{"代码列表\t2 支 list.txt"});
    EXPECT_EQ(w.tables.source.size(), 1u);
    EXPECT_EQ(w.标签10.caption(), list);

    w.selectSource(0);
    EXPECT_EQ(w.标签4.caption(), countText(2));
    w.window.onShowStocks(Side::Source);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    // The list gives only market and code, so the other seven 通达信 columns stay empty. The bare
    // 600000 is given market 1, and the sz prefix of the second becomes market 0.
    EXPECT_EQ(rowsOf(w.stockWindows[0]),
              (std::vector<std::vector<std::string>>{{"1", "600000", "", "", "", "", "", "", ""},
                                                     {"0", "000001", "", "", "", "", "", "", ""}}));
    // The layout changes what an entry made from the list holds, not the list line.
    w.pickLayout(1);
    EXPECT_EQ(w.列表框来源.lines, std::vector<std::string>{"代码列表\t2 支 list.txt"});
    w.window.onShowStocks(Side::Source);
    // In the 大智慧 layout the same two stocks have three columns, with market and code joined in the
    // last one. The line was not selected again after the switch, so its selection must survive a
    // change of layout.
    EXPECT_EQ(rowsOf(w.stockWindows.back()),
              (std::vector<std::vector<std::string>>{{"", "", "SH600000"}, {"", "", "SZ000001"}}));
    // The target file holds 通达信 pools, so this layout has to be back before its first line can be
    // selected.
    w.pickLayout(0);

    // 执行 from the list: checked to read as it did at the drop, then transferred like a pool.
    w.selectTarget(0);
    w.pickMode(1);  // 追加
    // Still two stocks, but the second is now 600519 instead of 000001. A check of the count alone
    // would let this pass, so the codes themselves have to be compared.
    writeBytes(list, "600000\r\n600519\r\n");
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kCodeListChanged);
    EXPECT_EQ(readBytes(pools), targetBefore);
    // A refused request must leave the button usable, since the same window runs the next attempt.
    EXPECT_TRUE(w.按钮1.enabled);
    // Other bytes than at the drop, with bare line feeds and spaces around a code, but the same
    // two stocks in the same order. The check compares what the list reads as, not the file's
    // bytes, so this goes through.
    writeBytes(list, "600000\n sz000001 \n");
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    // The target held 600000 and the list brings 600000 and 000001. Appending keeps one entry per
    // stock, so the count is 2 and not 3.
    EXPECT_EQ(w.标签5.caption(), countText(2));
    std::vector<EntryRecord> after;
    // Read from disk by node path, independently of what the window shows. The new stock stands
    // last, with the market its sz prefix gave it.
    ASSERT_TRUE(ui::readPoolEntriesFromFile(PoolFormat::Tdx, pools, "@1/@1/@1/@2", after));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(entryKey(PoolFormat::Tdx, after[1]), (EntryKey{"0", "000001"}));
    ChangeRecord recorded;
    ASSERT_TRUE(lastChange(pools, recorded));
    EXPECT_EQ(recorded.action, "import");
    EXPECT_EQ(recorded.sourceFile, list) << "the history names the list the stocks came from";

    // A list that does not read names its line and leaves the source as it was.
    std::string bad = write("bad.csv", "code,name\r\n600000,a\r\n12345,b\r\n");
    w.dropSource(bad);
    EXPECT_NE(w.标签2.caption().find("3"), std::string::npos) << w.标签2.caption();
    // A failed drop must not half replace the source: both the path shown and the single line of
    // the earlier list stay.
    EXPECT_EQ(w.标签10.caption(), list);
    EXPECT_EQ(w.列表框来源.lineCount(), 1);
    w.dropSource(dir.file("missing.blk"));
    EXPECT_EQ(w.标签2.caption(), texts::kSourceFileMissing);

    // On the target side a list is refused, and the target keeps its file.
    for (const char* name : {"list.txt", "l.BLK", "l.csv"}) {
        SCOPED_TRACE(name);
        w.dropTarget(write(name, "600000\r\n"));
        EXPECT_EQ(w.标签2.caption(), texts::kTargetTakesNoCodeList);
        EXPECT_EQ(w.标签11.caption(), pools);
        EXPECT_EQ(w.列表框目标.lineCount(), 1);
    }
}

TEST_F(StockWindow, ExportWritesThePoolAsTheChosenKindOfList) {
    std::string tdx = write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000", "600519"})}));
    // The second label, BAD, carries no market, which makes this pool one that cannot be written
    // as a list.
    std::string dzh = write("d.xml", dzhFile({dzhPool("1", kName自选, {"SH600000", "BAD"})}));
    // Already there before the export that fails, so the test can tell a refusal that leaves the
    // old file from one that truncates it first.
    std::string kept = write("kept.blk", "kept");
    // The window takes a file with a list's name as a list, so the pool file comes back from the dialog
    // only under a second name: a link, or a second hard link.
    const std::string tdxBefore = readBytes(tdx);
    std::string poolLink = dir.file("link.csv");
    std::string poolHardLink = dir.file("hard.csv");
    std::filesystem::create_hard_link(fromPathText(tdx), fromPathText(poolHardLink));
#ifdef _WIN32
    // Making a symbolic link on Windows usually needs a special right, so there both link cases go
    // through the hard link.
    poolLink = poolHardLink;
#else
    std::filesystem::create_symlink(fromPathText(tdx), fromPathText(poolLink));
#endif
    // The message names the file without its directory, and both stocks of the pool count as
    // exported.
    const auto done = [](const char* name) { return std::string("已将 自选 导出到 ") + name + "，共 2 支股票"; };
    struct Case {
        const char* name;
        int layout;
        std::string pool;
        std::string out;  // empty: the dialog is cancelled
        std::string message;
        std::string written;  // empty: the file is as it was (or not there)
    };
    // The extension picks the kind of list, in either case of letters. For 600000 in market 1 the
    // block file has 1600000 after a line break, the text file SH600000 before one, and the csv
    // file a byte order mark, a header and one row of nine fields per stock. An empty field stays
    // as nothing between two commas. The message "?" marks the case whose text is built in the
    // loop.
    const std::vector<Case> cases = {
        {"block", 0, tdx, dir.file("o.blk"), done("o.blk"), "\r\n1600000\r\n1600519"},
        {"text", 0, tdx, dir.file("o.TXT"), done("o.TXT"), "SH600000\r\nSH600519\r\n"},
        {"csv", 0, tdx, dir.file("o.csv"), done("o.csv"),
         "\xEF\xBB\xBFsetcode,code,indate,intime,inprice,income,now,rise,volume\r\n"
         "1,600000,20240102,,,,9.5,,\r\n1,600519,20240102,,,,9.5,,\r\n"},
        {"cancelled", 0, tdx, "", "before", ""},
        {"another kind", 0, tdx, dir.file("o.doc"), std::string(messages::kExportUnknownKind), ""},
        {"a label without a market keeps the old file", 1, dzh, kept, "?", ""},
        {"onto the pool file through a link", 0, tdx, poolLink, std::string(messages::kExportOntoPool), ""},
        {"onto the pool file's second name", 0, tdx, poolHardLink, std::string(messages::kExportOntoPool), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own for each case, so no selection, caption or recorded dialog carries
        // over from the one before.
        FakeWindow fw;
        fw.create();
        fw.pickLayout(c.layout);
        fw.dropSource(c.pool);
        fw.selectSource(0);
        // A marker: the cancelled case expects to find it unchanged, which shows that cancelling
        // says nothing at all.
        fw.标签2.setCaption("before");
        fw.savePath = c.out;
        fw.window.onExportPool(Side::Source);
        // The dialog is asked for exactly once and is offered the pool's name, also when the
        // export is cancelled or refused afterwards.
        EXPECT_EQ(fw.saveNames, std::vector<std::string>{kName自选});
        if (c.message == "?") {
            // The same refusal is produced from BAD alone. There it is the first entry, while in
            // the exported pool it is the second, so the position is set to 2 before the message
            // is built.
            CodeListWrite refused = writeCodeList({{{"label", "BAD"}}}, CodeListKind::Blk, PoolFormat::Dzh);
            refused.entries[0].position = 2;
            EXPECT_EQ(fw.标签2.caption(), codeListWriteMessage(refused, PoolFormat::Dzh, fw.controls.fileTextToUtf8));
        } else {
            EXPECT_EQ(fw.标签2.caption(), c.message);
        }
        // An empty text skips the comparison. The files that had to stay unchanged are checked
        // once, after the loop.
        if (!c.written.empty()) {
            EXPECT_EQ(readBytes(c.out), c.written);
        }
    }
    EXPECT_EQ(readBytes(kept), "kept");
    // The link and the hard link both lead to this file, so an export that compared only path
    // texts would have overwritten the pool it was reading.
    EXPECT_EQ(readBytes(tdx), tdxBefore);
    EXPECT_FALSE(std::filesystem::exists(fromPathText(dir.file("o.doc"))));

    // Nothing selected, or a code list selected: nothing to export, no dialog.
    FakeWindow fw;
    fw.create();
    fw.savePath = dir.file("x.blk");
    fw.window.onExportPool(Side::Target);
    EXPECT_EQ(fw.标签2.caption(), texts::kExportNoPool);
    fw.dropSource(write("l.txt", "600000"));
    fw.selectSource(0);
    // The list's line is selected, so it is the kind of source and not a missing selection that
    // rules the export out. The command is then called all the same and must refuse by itself.
    EXPECT_FALSE(fw.window.canExport(Side::Source));
    fw.window.onExportPool(Side::Source);
    EXPECT_TRUE(fw.saveNames.empty());
    EXPECT_FALSE(std::filesystem::exists(fromPathText(dir.file("x.blk"))));

    // The pool's file gone since the drop.
    FakeWindow lost;
    lost.create();
    std::string gone = write("gone.xml", tdxFile({tdxPool("1", kName自选, {"600000"})}));
    lost.dropSource(gone);
    lost.selectSource(0);
    // Removed after the selection: the window still lists the pool, and only reading the file
    // shows that it is gone.
    std::filesystem::remove(fromPathText(gone));
    lost.savePath = dir.file("y.blk");
    lost.window.onExportPool(Side::Source);
    EXPECT_EQ(lost.标签2.caption(), texts::kStocksPoolLost);
    EXPECT_FALSE(std::filesystem::exists(fromPathText(dir.file("y.blk"))));
}

TEST_F(StockWindow, PreviewShowsTheTargetAfterTheTransferAndWritesNothing) {
    std::string source = write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000", "600519"})}));
    std::string target = write("t.xml", tdxFile({tdxPool("2", kName短线, {"600519", "601318"})}));
    const std::string targetBefore = readBytes(target);
    w.dropSource(source);
    w.dropTarget(target);

    // Both files are dropped but no line is selected on either side, which gets the message 执行
    // gives in the same situation.
    w.window.onPreview();
    EXPECT_EQ(w.标签2.caption(), texts::kSelectBoth);
    EXPECT_TRUE(w.stockWindows.empty());

    w.selectSource(0);
    w.selectTarget(0);
    // The codes and marks run in parallel, one pair for each row shown.
    struct Case {
        int mode;
        std::string_view modeName;
        std::string summary;
        std::vector<std::string> codes;
        std::vector<ui::RowMark> marks;
    };
    using ui::RowMark;
    // The source holds 600000 and 600519, the target 600519 and 601318. Removed stocks keep a row,
    // so overwriting shows three rows although only 2 stocks remain afterwards. 600519 is in both
    // pools with equal fields, so no case counts a change.
    const Case cases[] = {
        // The source's order, 601318 where it stood: behind 600519.
        {0,
         texts::kModeOverwrite,
         "执行前 2 支，执行后 2 支，新增 1 支，移除 1 支，改变 0 支",
         {"600000", "600519", "601318"},
         {RowMark::Added, RowMark::None, RowMark::Removed}},
        // The source's copy of 600519 stays, behind the new 600000.
        {1,
         texts::kModeAppend,
         "执行前 2 支，执行后 3 支，新增 1 支，移除 0 支，改变 0 支",
         {"601318", "600000", "600519"},
         {RowMark::None, RowMark::Added, RowMark::None}},
        {2,
         texts::kModeIntersect,
         "执行前 2 支，执行后 1 支，新增 0 支，移除 1 支，改变 0 支",
         {"600519", "601318"},
         {RowMark::None, RowMark::Removed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        w.pickMode(c.mode);
        w.window.onPreview();
        ASSERT_FALSE(w.stockWindows.empty());
        // Each preview adds a listing to those of the earlier modes, so the newest is the last
        // one.
        const StockListing& shown = w.stockWindows.back();
        EXPECT_EQ(shown.title, std::string(c.modeName) + " " + kName自选 + std::string(texts::kPreviewArrow) +
                                   kName短线 + std::string(texts::kPreviewTitleSuffix));
        EXPECT_EQ(shown.summary, c.summary);
        std::vector<std::string> codes;
        for (std::size_t r = 0; r < shown.rows(); ++r) {
            codes.emplace_back(shown.cell(r, 1));
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(shown.marks, c.marks);
        EXPECT_EQ(readBytes(target), targetBefore);
        // A transfer leaves a .bak copy beside the target, so its absence shows that the preview
        // stopped short of saving.
        EXPECT_FALSE(std::filesystem::exists(fromPathText(target + ".bak")));
    }

    // A failing check fails the preview with the transfer's message.
    std::filesystem::remove(fromPathText(source));
    std::size_t shownBefore = w.stockWindows.size();
    w.window.onPreview();
    EXPECT_EQ(w.标签2.caption(), texts::kSourceFileMissing);
    EXPECT_EQ(w.stockWindows.size(), shownBefore);
}

// A kept stock whose price the source changes: counted, and its value before kept for the cell's tooltip.
TEST_F(StockWindow, PreviewCountsTheChangedStocksAndKeepsWhatTheyChange) {
    // Written by hand because the pool helper gives its stocks a date and a price of 9.5. This one
    // has a price of 9 and no date, so exactly two cells differ from the source's entry.
    const std::string pool = "<cell id=\"1\" type=\"8\" text=\"" + kName短线 +
                             "\"><head n=\"1\"/><stk setcode=\"1\" code=\"600519\" now=\"9\"/></cell>";
    std::string target = write("t.xml", tdxFile({pool}));
    w.dropSource(write("s.xml", tdxFile({tdxPool("1", kName自选, {"600519"})})));
    w.dropTarget(target);
    w.selectSource(0);
    w.selectTarget(0);
    w.pickMode(1);  // 追加: the source's entry wins
    w.window.onPreview();
    ASSERT_EQ(w.stockWindows.size(), 1u);
    // The listing is moved out of the window's record, so from here on it may be read only through
    // rows.
    StockRows rows(std::move(w.stockWindows[0]));
    EXPECT_EQ(rows.listing().summary, "执行前 1 支，执行后 1 支，新增 0 支，移除 0 支，改变 1 支");
    std::vector<std::string> changed;
    for (std::size_t c = 0; c < rows.columns().size(); ++c) {
        // changedCell answers whether the cell changed and, if so, hands back its value before. An
        // empty value leaves only the space after the heading, which is why the first expected
        // text ends in one.
        if (std::string before; rows.changedCell(0, c, before)) {
            changed.push_back(rows.columns()[c].head + " " + before);
        }
    }
    // The date the source adds was empty; the price was 9.
    EXPECT_EQ(changed, (std::vector<std::string>{"加入日期 ", "现价 9"}));
}

TEST_F(StockWindow, UndoSwapsTheTargetWithItsCopyAndRecounts) {
    std::string source = write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000", "600519", "601318"})}));
    std::string target = write("t.xml", tdxFile({tdxPool("2", kName短线, {"000001"})}));
    const std::string original = readBytes(target);
    w.dropSource(source);
    w.dropTarget(target);
    // No transfer has run yet, so the target has no copy to swap with.
    EXPECT_FALSE(w.window.canUndo());
    w.selectSource(0);
    w.selectTarget(0);
    // No mode was picked, so the window's first one applies, and it overwrites: the three source
    // stocks replace 000001. Appending would have given 4.
    w.clickExecute();
    ASSERT_EQ(w.标签2.caption(), texts::kTransferDone);
    const std::string transferred = readBytes(target);
    EXPECT_EQ(w.标签5.caption(), countText(3));

    ASSERT_TRUE(w.window.canUndo());
    w.window.onUndo();
    // Only the start and the end are compared, since the part between them differs from run to
    // run.
    EXPECT_TRUE(w.标签2.caption().starts_with("已将 t.xml 恢复到 ")) << w.标签2.caption();
    EXPECT_TRUE(w.标签2.caption().ends_with(" 执行前的内容，再次撤销可恢复")) << w.标签2.caption();
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(readBytes(target), original);
    EXPECT_EQ(w.标签5.caption(), countText(1));
    // A second undo redoes.
    w.window.onUndo();
    EXPECT_EQ(readBytes(target), transferred);
    EXPECT_EQ(w.标签5.caption(), countText(3));

    // Without its copy there is nothing to undo, and nothing changes.
    std::filesystem::remove(fromPathText(target + ".bak"));
    EXPECT_FALSE(w.window.canUndo());
    // A marker again: an undo without a copy must return without touching the message.
    w.标签2.setCaption("before");
    w.window.onUndo();
    EXPECT_EQ(w.标签2.caption(), "before");
    EXPECT_EQ(readBytes(target), transferred);
}

}  // namespace
}  // namespace tessivar::testing
