// The stock window's rows, their order and copied text, and the main window's 查看股票, 导出… and code
// lists on the source side.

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
#include "ui/stock_view.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::Side;
using ui::StockListing;
using ui::StockRows;
namespace texts = ui::texts;

std::string countText(std::size_t n) {
    return "共有 " + std::to_string(n) + " 支股票";
}

StockListing listing(std::vector<std::vector<std::string>> rows) {
    const std::vector<std::string> columns = {"setcode", "code", "now"};
    StockListing l;
    std::vector<EntryRecord> entries;
    for (const std::vector<std::string>& row : rows) {
        EntryRecord& entry = entries.emplace_back();
        for (std::size_t c = 0; c < row.size(); ++c) {
            entry.push_back({columns[c], row[c]});
        }
    }
    ui::fillRows(PoolFormat::Tdx, entries, l);
    l.columns = columns;
    return l;
}

std::vector<std::vector<std::string>> rowsOf(const StockListing& l) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 0; r < l.rows(); ++r) {
        rows.push_back(l.row(r));
    }
    return rows;
}

// The first column of each row as shown, which in the fixture tells the rows apart.
std::vector<std::string> shownIds(const StockRows& rows) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ids.emplace_back(rows.cell(i, 0));
    }
    return ids;
}

TEST(StockRows, ClicksOnColumnHeadsSortAndASecondClickReverses) {
    // id, code, price: numbers of other lengths, equal values, an empty value.
    const std::vector<std::vector<std::string>> pool = {{"a", "600000", "10"},
                                                        {"b", "000001", "9"},
                                                        {"c", "600000", ""},
                                                        {"d", "300750", "9.5"},
                                                        {"e", "000001", "100"}};
    struct Case {
        const char* name;
        std::vector<std::size_t> clicks;
        std::vector<std::string> order;
        bool descending;
    };
    const Case cases[] = {
        {"as the file holds them", {}, {"a", "b", "c", "d", "e"}, false},
        // Equal codes keep the file's order, in either direction.
        {"by code", {1}, {"b", "e", "d", "a", "c"}, false},
        {"by code, reversed", {1, 1}, {"a", "c", "d", "b", "e"}, true},
        {"by code three times", {1, 1, 1}, {"b", "e", "d", "a", "c"}, false},
        // By value: 9 before 9.5 before 10 before 100; the empty value first.
        {"by price", {2}, {"c", "b", "d", "a", "e"}, false},
        {"another column starts ascending", {1, 1, 2}, {"c", "b", "d", "a", "e"}, false},
        {"by id: texts byte for byte", {0, 0}, {"e", "d", "c", "b", "a"}, true},
        {"a column past the last", {7}, {"a", "b", "c", "d", "e"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StockRows rows(listing(pool));
        for (std::size_t column : c.clicks) {
            rows.sortBy(column);
        }
        EXPECT_EQ(shownIds(rows), c.order);
        EXPECT_EQ(rows.descending(), c.descending);
    }
}

TEST(StockRows, CopyGivesTheSelectedRowsAsShownTabSeparated) {
    StockRows rows(listing({{"1", "600000", "9.5"}, {"0", "000001", "\xB9\xDB"}, {"1", "600519", ""}}));
    rows.sortBy(1);  // 000001, 600000, 600519
    // The converter turns the GBK byte pair into its UTF-8 text and refuses a lone lead byte.
    auto toUtf8 = [](std::string_view bytes, std::string& utf8) {
        if (bytes == "\xB9\xDB") {
            utf8 = "观";
            return true;
        }
        if (bytes == "\xB9") {
            return false;
        }
        utf8.assign(bytes);
        return true;
    };
    EXPECT_EQ(rows.copyText({2, 0}, toUtf8), "1\t600519\t\r\n0\t000001\t观\r\n");
    EXPECT_EQ(rows.copyText({}, toUtf8), "");
    EXPECT_EQ(rows.copyText({9}, toUtf8), "");

    StockRows odd(listing({{"\xB9", "a\tb\r\nc"}}));
    EXPECT_EQ(odd.copyText({0}, toUtf8), "\xB9\ta b  c\t\r\n");
}

TEST(StockRows, RowsFollowTheFormatsFieldsWhateverTheEntryHolds) {
    TempDir dir;
    std::string path = dir.file("p.xml");
    // A header child, an entry with its attributes in another order plus one outside the fields, and one
    // without attributes.
    writeBytes(path, tdxFile({"<cell id=\"1\" type=\"8\" text=\"x\"><head n=\"1\"/>"
                              "<stk code=\"600000\" setcode=\"1\" extra=\"z\" now=\"9.5\"/><stk/></cell>"}));
    std::vector<EntryRecord> entries;
    ASSERT_TRUE(ui::readPoolEntriesFromFile(PoolFormat::Tdx, path, "@1/@1/@1/@2", entries));
    StockListing l;
    ui::fillRows(PoolFormat::Tdx, entries, l);
    EXPECT_EQ(l.columns, (std::vector<std::string>{"setcode", "code", "indate", "intime", "inprice", "income", "now",
                                                   "rise", "volume"}));
    ASSERT_EQ(l.rows(), 2u);
    EXPECT_EQ(l.row(0), (std::vector<std::string>{"1", "600000", "", "", "", "", "9.5", "", ""}));
    EXPECT_EQ(l.row(1), std::vector<std::string>(9));

    EXPECT_EQ(ui::fieldColumns(PoolFormat::Dzh), (std::vector<std::string>{"p", "t", "label"}));
    EXPECT_FALSE(ui::readPoolEntriesFromFile(PoolFormat::Tdx, path, "@1/@1/@1/@9", entries));
    EXPECT_FALSE(ui::readPoolEntriesFromFile(PoolFormat::Tdx, dir.file("gone.xml"), "@1/@1/@1/@2", entries));
    EXPECT_EQ(entries.size(), 2u);
}

TEST(StockRows, APreviewListsThePoolAfterWithItsChangesMarked) {
    auto e = [](std::string code, std::string now = "") {
        return EntryRecord{{"setcode", "1"}, {"code", std::move(code)}, {"now", std::move(now)}};
    };
    using ui::RowMark;
    struct Case {
        const char* name;
        std::vector<EntryRecord> before, after;
        std::vector<std::string> codes;
        std::vector<RowMark> marks;
    };
    const Case cases[] = {
        {"nothing changes", {e("1"), e("2")}, {e("1"), e("2")}, {"1", "2"}, {RowMark::None, RowMark::None}},
        {"added where the pool after has them, removed where they stood",
         {e("1"), e("2"), e("3")},
         {e("1"), e("3"), e("9")},
         {"1", "2", "3", "9"},
         {RowMark::None, RowMark::Removed, RowMark::None, RowMark::Added}},
        // The kept ones in the order after; a removed one behind the one before it in the pool now.
        {"the order after, not the order before",
         {e("1"), e("2"), e("3")},
         {e("3"), e("9"), e("1")},
         {"3", "9", "1", "2"},
         {RowMark::None, RowMark::Added, RowMark::None, RowMark::Removed}},
        {"removed before any that stays", {e("7"), e("1")}, {e("1")}, {"7", "1"}, {RowMark::Removed, RowMark::None}},
        {"all removed", {e("1"), e("2")}, {}, {"1", "2"}, {RowMark::Removed, RowMark::Removed}},
        // Of a key held twice, the second goes when one is removed.
        {"a duplicate removed", {e("5"), e("5")}, {e("5")}, {"5", "5"}, {RowMark::None, RowMark::Removed}},
        {"a changed entry shows as it will be",
         {e("1", "9.5"), e("2")},
         {e("1", "10"), e("2")},
         {"1", "2"},
         {RowMark::Changed, RowMark::None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferPlan plan;
        comparePoolEntries(PoolFormat::Tdx, c.before, c.after, plan);
        StockListing l;
        ui::fillPreviewRows(PoolFormat::Tdx, plan, l);
        std::vector<std::string> codes;
        for (std::size_t r = 0; r < l.rows(); ++r) {
            codes.emplace_back(l.cell(r, 1));
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(l.marks, c.marks);
    }
    // A changed entry shows its values after; the columns follow the fields whatever the entry's order.
    TransferPlan plan;
    comparePoolEntries(PoolFormat::Tdx, {e("1", "9.5")},
                       {{{"now", "10"}, {"extra", "z"}, {"code", "1"}, {"setcode", "1"}}}, plan);
    StockListing changed;
    ui::fillPreviewRows(PoolFormat::Tdx, plan, changed);
    ASSERT_EQ(changed.rows(), 1u);
    EXPECT_EQ(changed.row(0), (std::vector<std::string>{"1", "1", "", "", "", "", "10", "", ""}));
    EXPECT_EQ(changed.marks, std::vector<RowMark>{RowMark::Changed});
}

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
    writeBytes(path, tdxFile({tdxPool("1", kName自选, {"600000"}), tdxPool("2", kName短线, {"3", "4", "5"})}));
    w.window.onShowStocks(Side::Source);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    const StockListing& shown = w.stockWindows[0];
    EXPECT_EQ(shown.title, kName短线 + std::string(texts::kStocksTitleSuffix));
    EXPECT_EQ(shown.summary, countText(3));
    EXPECT_EQ(shown.columns, ui::fieldColumns(PoolFormat::Tdx));
    ASSERT_EQ(shown.rows(), 3u);
    EXPECT_EQ(shown.cell(2, 1), "5");

    // A double-click on a line does the same; the file gone says so and opens nothing.
    w.doubleClickSource();
    EXPECT_EQ(w.stockWindows.size(), 2u);
    std::filesystem::remove(fromPathText(path));
    w.doubleClickSource();
    EXPECT_EQ(w.stockWindows.size(), 2u);
    EXPECT_EQ(w.标签2.caption(), texts::kStocksPoolLost);
    EXPECT_TRUE(w.dialogsShown.empty());
}

TEST_F(StockWindow, ACodeListIsOneSourceLineAndNeverATarget) {
    std::string pools = write("t.xml", tdxFile({tdxPool("1", kName自选, {"600000"})}));
    std::string list = write("list.txt", "600000\r\nsz000001\r\n");
    std::string targetBefore = readBytes(pools);
    w.dropTarget(pools);
    w.dropSource(list);
    EXPECT_EQ(w.标签2.caption(), texts::kCodeListOk);
    EXPECT_EQ(w.列表框来源.lines, std::vector<std::string>{"代码列表\t2 支 list.txt"});
    EXPECT_EQ(w.tables.source.size(), 1u);
    EXPECT_EQ(w.标签10.caption(), list);

    w.selectSource(0);
    EXPECT_EQ(w.标签4.caption(), countText(2));
    w.window.onShowStocks(Side::Source);
    ASSERT_EQ(w.stockWindows.size(), 1u);
    EXPECT_EQ(rowsOf(w.stockWindows[0]),
              (std::vector<std::vector<std::string>>{{"1", "600000", "", "", "", "", "", "", ""},
                                                     {"0", "000001", "", "", "", "", "", "", ""}}));
    // The layout changes what an entry made from the list holds, not the list line.
    w.pickLayout(1);
    EXPECT_EQ(w.列表框来源.lines, std::vector<std::string>{"代码列表\t2 支 list.txt"});
    w.window.onShowStocks(Side::Source);
    EXPECT_EQ(rowsOf(w.stockWindows.back()),
              (std::vector<std::vector<std::string>>{{"", "", "SH600000"}, {"", "", "SZ000001"}}));
    w.pickLayout(0);

    // 执行 from the list: checked to read as it did at the drop, then transferred like a pool.
    w.selectTarget(0);
    w.pickMode(1);  // 追加
    writeBytes(list, "600000\r\n600519\r\n");
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kCodeListChanged);
    EXPECT_EQ(readBytes(pools), targetBefore);
    EXPECT_TRUE(w.按钮1.enabled);
    writeBytes(list, "600000\n sz000001 \n");
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(w.标签5.caption(), countText(2));
    std::vector<EntryRecord> after;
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
    std::string dzh = write("d.xml", dzhFile({dzhPool("1", kName自选, {"SH600000", "BAD"})}));
    std::string kept = write("kept.blk", "kept");
    // The window takes a file with a list's name as a list, so the pool file comes back from the dialog
    // only under a second name: a link, or a second hard link.
    const std::string tdxBefore = readBytes(tdx);
    std::string poolLink = dir.file("link.csv");
    std::string poolHardLink = dir.file("hard.csv");
    std::filesystem::create_hard_link(fromPathText(tdx), fromPathText(poolHardLink));
#ifdef _WIN32
    poolLink = poolHardLink;
#else
    std::filesystem::create_symlink(fromPathText(tdx), fromPathText(poolLink));
#endif
    const auto done = [](const char* name) { return std::string("已将 自选 导出到 ") + name + "，共 2 支股票"; };
    struct Case {
        const char* name;
        int layout;
        std::string pool;
        std::string out;  // empty: the dialog is cancelled
        std::string message;
        std::string written;  // empty: the file is as it was (or not there)
    };
    const std::vector<Case> cases = {
        {"block", 0, tdx, dir.file("o.blk"), done("o.blk"), "\r\n1600000\r\n1600519"},
        {"text", 0, tdx, dir.file("o.TXT"), done("o.TXT"), "SH600000\r\nSH600519\r\n"},
        {"csv", 0, tdx, dir.file("o.csv"), done("o.csv"),
         "\xEF\xBB\xBFsetcode,code,indate,intime,inprice,income,now,rise,volume\r\n"
         "1,600000,20240102,,,,9.5,,\r\n1,600519,20240102,,,,9.5,,\r\n"},
        {"cancelled", 0, tdx, "", "before", ""},
        {"another kind", 0, tdx, dir.file("o.doc"), std::string(messages::kCodeListUnknownKind), ""},
        {"a label without a market keeps the old file", 1, dzh, kept, "?", ""},
        {"onto the pool file through a link", 0, tdx, poolLink, std::string(messages::kExportOntoPool), ""},
        {"onto the pool file's second name", 0, tdx, poolHardLink, std::string(messages::kExportOntoPool), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow fw;
        fw.create();
        fw.pickLayout(c.layout);
        fw.dropSource(c.pool);
        fw.selectSource(0);
        fw.标签2.setCaption("before");
        fw.savePath = c.out;
        fw.window.onExportPool(Side::Source);
        EXPECT_EQ(fw.saveNames, std::vector<std::string>{kName自选});
        if (c.message == "?") {
            CodeListWrite refused = writeCodeList({{{"label", "BAD"}}}, CodeListKind::Blk, PoolFormat::Dzh);
            refused.entries[0].position = 2;
            EXPECT_EQ(fw.标签2.caption(), codeListWriteMessage(refused, PoolFormat::Dzh, fw.controls.fileTextToUtf8));
        } else {
            EXPECT_EQ(fw.标签2.caption(), c.message);
        }
        if (!c.written.empty()) {
            EXPECT_EQ(readBytes(c.out), c.written);
        }
    }
    EXPECT_EQ(readBytes(kept), "kept");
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

    w.window.onPreview();
    EXPECT_EQ(w.标签2.caption(), texts::kSelectBoth);
    EXPECT_TRUE(w.stockWindows.empty());

    w.selectSource(0);
    w.selectTarget(0);
    struct Case {
        int mode;
        std::string summary;
        std::vector<std::string> codes;
        std::vector<ui::RowMark> marks;
    };
    using ui::RowMark;
    const Case cases[] = {
        // The source's order, 601318 where it stood: behind 600519.
        {0,
         "执行前 2 支，执行后 2 支，新增 1 支，移除 1 支",
         {"600000", "600519", "601318"},
         {RowMark::Added, RowMark::None, RowMark::Removed}},
        // The source's copy of 600519 stays, behind the new 600000.
        {1,
         "执行前 2 支，执行后 3 支，新增 1 支，移除 0 支",
         {"601318", "600000", "600519"},
         {RowMark::None, RowMark::Added, RowMark::None}},
        {2, "执行前 2 支，执行后 1 支，新增 0 支，移除 1 支", {"600519", "601318"}, {RowMark::None, RowMark::Removed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        w.pickMode(c.mode);
        w.window.onPreview();
        ASSERT_FALSE(w.stockWindows.empty());
        const StockListing& shown = w.stockWindows.back();
        EXPECT_EQ(shown.title, kName短线 + std::string(texts::kPreviewTitleSuffix));
        EXPECT_EQ(shown.summary, c.summary);
        std::vector<std::string> codes;
        for (std::size_t r = 0; r < shown.rows(); ++r) {
            codes.emplace_back(shown.cell(r, 1));
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(shown.marks, c.marks);
        EXPECT_EQ(readBytes(target), targetBefore);
        EXPECT_FALSE(std::filesystem::exists(fromPathText(target + ".bak")));
    }

    // A failing check fails the preview with the transfer's message.
    std::filesystem::remove(fromPathText(source));
    std::size_t shownBefore = w.stockWindows.size();
    w.window.onPreview();
    EXPECT_EQ(w.标签2.caption(), texts::kSourceFileMissing);
    EXPECT_EQ(w.stockWindows.size(), shownBefore);
}

TEST_F(StockWindow, UndoSwapsTheTargetWithItsCopyAndRecounts) {
    std::string source = write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000", "600519", "601318"})}));
    std::string target = write("t.xml", tdxFile({tdxPool("2", kName短线, {"000001"})}));
    const std::string original = readBytes(target);
    w.dropSource(source);
    w.dropTarget(target);
    EXPECT_FALSE(w.window.canUndo());
    w.selectSource(0);
    w.selectTarget(0);
    w.clickExecute();
    ASSERT_EQ(w.标签2.caption(), texts::kTransferDone);
    const std::string transferred = readBytes(target);
    EXPECT_EQ(w.标签5.caption(), countText(3));

    ASSERT_TRUE(w.window.canUndo());
    w.window.onUndo();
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
    w.标签2.setCaption("before");
    w.window.onUndo();
    EXPECT_EQ(w.标签2.caption(), "before");
    EXPECT_EQ(readBytes(target), transferred);
}

}  // namespace
}  // namespace tessivar::testing
