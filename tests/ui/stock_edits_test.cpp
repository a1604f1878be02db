// The stock window's edits before 保存: what each leaves shown and marked, that Ctrl+Z takes back exactly
// the last, and that 保存 writes the rows shown into the file, refusing a pool changed since it was listed.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/transfer_fixture.h"
#include "ui/stock_edits.h"

namespace tessivar::ui {
namespace {

// Runs stock edits in memory and compares the resulting table with the expected rows, then saves
// one set of edits into a real pool file. Row numbers passed to an edit mean positions at that
// moment, and removed rows still take a place, so a second call in a case counts from the result
// of the first. The table-driven tests start from a new StockEdits per case and compare one flat
// text form, which checks order and marks together. The last test passes the edits to editPool
// through maker, where they meet the file's present contents.
ListedStock sh(const std::string& code) {
    return {Market::Sh, code};
}

// Each row as "code:mark", the marks as the window shows them.
std::vector<std::string> shown(const StockEdits& edits) {
    std::vector<std::string> out;
    for (const StockEdits::Row& row : edits.rows()) {
        const char* mark = row.mark == EditMark::Added     ? "新增"
                           : row.mark == EditMark::Removed ? "移除"
                           : row.mark == EditMark::Moved   ? "移动"
                                                           : "";
        // A row that holds no stock prints as "?", so "?:" is such a row without a mark.
        out.push_back((row.stock ? row.stock->code : std::string("?")) + ":" + mark);
    }
    return out;
}

// The fourth row holds no stock, so the cases also show that such a row keeps its place and can be
// moved like the others.
StockEdits fourStocks() {
    return StockEdits({sh("600001"), sh("600002"), sh("600003"), std::nullopt});
}

TEST(StockEdits, EachEditIsShownAndMarked) {
    struct Case {
        const char* what;
        void (*apply)(StockEdits&);
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"a removed row stays, marked, until saved",
         [](StockEdits& e) { e.remove({1}); },
         {"600001:", "600002:移除", "600003:", "?:"}},
        {"moving one row up marks that row only",
         [](StockEdits& e) { e.moveUp({2}); },
         {"600001:", "600003:移动", "600002:", "?:"}},
        {"a block moves down keeping its order",
         [](StockEdits& e) {
             // A single mark on 600003 would explain the order 3, 1, 2, yet the two rows the user
             // moved carry the marks.
             e.moveDown({0, 1});
         },
         {"600003:", "600001:移动", "600002:移动", "?:"}},
        {"moving back where it stood is no edit",
         [](StockEdits& e) {
             // After the first call 600003 stands at row 1, so moving row 1 down restores the
             // listed order and clears the mark.
             e.moveUp({2});
             e.moveDown({1});
         },
         {"600001:", "600002:", "600003:", "?:"}},
        {"added stocks go behind, each once, those held not again",
         [](StockEdits& e) {
             // Of three stocks given, one row results: 600001 is already held and the second
             // 600009 repeats the first.
             e.add({sh("600009"), sh("600001"), sh("600009")});
         },
         {"600001:", "600002:", "600003:", "?:", "600009:新增"}},
        {"a new row removed goes at once",
         [](StockEdits& e) {
             // The new row lands at index 4, behind the four listed ones. Unlike a listed row it
             // leaves no 移除 line when removed.
             e.add({sh("600009")});
             e.remove({4});
         },
         {"600001:", "600002:", "600003:", "?:"}},
        {"a removed stock added again is new",
         [](StockEdits& e) {
             // A row marked removed does not count as held, so the same code is accepted again and
             // appears twice, once with each mark.
             e.remove({0});
             e.add({sh("600001")});
         },
         {"600001:移除", "600002:", "600003:", "?:", "600001:新增"}},
        {"a sort shown becomes the order",
         [](StockEdits& e) {
             // In a full reversal no two rows keep their relative order, so just one of the four
             // can go unmarked.
             e.reorder({3, 2, 1, 0});
         },
         {"?:移动", "600003:移动", "600002:移动", "600001:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StockEdits edits = fourStocks();
        c.apply(edits);
        EXPECT_EQ(shown(edits), c.rows);
    }
}

// Where as few marks would mark the neighbour a row passed, the row the user moved is the one marked, and
// a row marked before stays marked until it is back in its place.
TEST(StockEdits, TheRowsTheUserMovedAreTheOnesMarked) {
    struct Case {
        const char* what;
        void (*apply)(StockEdits&);
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"down by one", [](StockEdits& e) { e.moveDown({1}); }, {"1:", "3:", "2:移动", "4:", "5:"}},
        {"up by one", [](StockEdits& e) { e.moveUp({2}); }, {"1:", "3:移动", "2:", "4:", "5:"}},
        {"the first down by one", [](StockEdits& e) { e.moveDown({0}); }, {"2:", "1:移动", "3:", "4:", "5:"}},
        {"the last up by one", [](StockEdits& e) { e.moveUp({4}); }, {"1:", "2:", "3:", "5:移动", "4:"}},
        {"to the top",
         [](StockEdits& e) {
             // The index follows row "4" upward from 3 to 1; the loop ends before 0, where a move
             // up would be refused. Three single steps still leave one mark.
             for (std::size_t r = 3; r > 0; --r) {
                 e.moveUp({r});
             }
         },
         {"4:移动", "1:", "2:", "3:", "5:"}},
        {"to the bottom",
         [](StockEdits& e) {
             for (std::size_t r = 1; r < 4; ++r) {
                 e.moveDown({r});
             }
         },
         {"1:", "3:", "4:", "5:", "2:移动"}},
        {"several rows down by one",
         [](StockEdits& e) {
             // Marking "4" alone would be fewer, but the block the user moved is marked as a
             // whole.
             e.moveDown({1, 2});
         },
         {"1:", "4:", "2:移动", "3:移动", "5:"}},
        {"several rows apart up by one",
         [](StockEdits& e) {
             e.moveUp({1, 3});
         },
         {"2:移动", "1:", "4:移动", "3:", "5:"}},
        {"the neighbour moved next, not the row marked before",
         [](StockEdits& e) {
             // The first call gives 1, 3, 2 with "2" marked. The second moves "3", now at row 1,
             // back past it, so the order is the listed one and no mark remains.
             e.moveDown({1});
             e.moveDown({1});
         },
         {"1:", "2:", "3:", "4:", "5:"}},
        {"a row moved past one moved before leaves that one marked",
         [](StockEdits& e) {
             // The second call lifts "4" over the marked "2", giving 1, 3, 4, 2. One mark is
             // enough to explain that order, and it stays on "2" rather than going to "4".
             e.moveDown({1});
             e.moveUp({3});
         },
         {"1:", "3:", "4:", "2:移动", "5:"}},
        {"after a removal",
         [](StockEdits& e) {
             e.remove({1});
             e.moveDown({2});
         },
         {"1:", "2:移除", "4:", "3:移动", "5:"}},
        {"passing only a removed row is no move",
         [](StockEdits& e) {
             // Without the removed "3" the remaining rows still read 1, 2, 4, 5, so "2" has not
             // changed its place among them.
             e.remove({2});
             e.moveDown({1});
         },
         {"1:", "3:移除", "2:", "4:", "5:"}},
        {"a removal keeps the mark of a row moved before",
         [](StockEdits& e) {
             e.moveDown({1});
             e.remove({3});
         },
         {"1:", "3:", "2:移动", "4:移除", "5:"}},
        {"a removal that puts the moved row back in order clears its mark",
         [](StockEdits& e) {
             // Row 1 is "3" by now. Once it is removed, nothing that stays is out of order, and
             // "2" loses its mark.
             e.moveDown({1});
             e.remove({1});
         },
         {"1:", "3:移除", "2:", "4:", "5:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StockEdits edits({sh("1"), sh("2"), sh("3"), sh("4"), sh("5")});
        c.apply(edits);
        EXPECT_EQ(shown(edits), c.rows);
    }
}

TEST(StockEdits, RefusedEditsChangeNothing) {
    StockEdits edits = fourStocks();
    // Row 2 could go up but row 0 cannot, and the call is refused as a whole rather than half
    // done.
    EXPECT_FALSE(edits.moveUp({0, 2}));
    EXPECT_FALSE(edits.moveDown({3}));
    // An order has to name every row exactly once: this one repeats row 0 and leaves out row 3,
    // the next is one short.
    EXPECT_FALSE(edits.reorder({0, 0, 1, 2}));
    EXPECT_FALSE(edits.reorder({0, 1, 2}));
    EXPECT_EQ(edits.add({sh("600002")}), 0U);
    EXPECT_FALSE(edits.remove({7}));
    // All refused calls ran on the same object, so these two checks cover them together: no row
    // changed and no empty undo step was left behind.
    EXPECT_FALSE(edits.changed());
    EXPECT_FALSE(edits.canUndo());
}

TEST(StockEdits, UndoTakesBackTheLastEditOnly) {
    StockEdits edits = fourStocks();
    edits.remove({0});
    edits.moveUp({3});
    edits.add({sh("600009")});
    ASSERT_TRUE(edits.undo());
    // The added row is gone while the earlier removal and move remain; "?" still stands above
    // 600003.
    EXPECT_EQ(shown(edits), (std::vector<std::string>{"600001:移除", "600002:", "?:移动", "600003:"}));
    ASSERT_TRUE(edits.undo());
    ASSERT_TRUE(edits.undo());
    EXPECT_FALSE(edits.changed());
    // Three edits were made and three taken back, so a fourth undo has nothing left and says so.
    EXPECT_FALSE(edits.undo());
}

// 保存 goes through the same routine as the command line: the header child stays first, kept entries keep
// their bytes, and a pool another program changed since it was listed is not overwritten.
TEST(StockEdits, SaveWritesTheRowsShownOrRefusesAStalePool) {
    testing::TempDir dir;
    const std::string path = dir.file("pool.xml");
    // The head child is no stock and is absent from the rows below, so row 0 means 600001. The
    // note's escaped ampersand would reveal an entry that was rebuilt instead of copied.
    const std::string text = testing::tdxGroupedFile(
        {"<head/><stk setcode=\"1\" code=\"600001\" note=\"x&amp;y\"/><stk setcode=\"1\" code=\"600002\"/>"});
    testing::writeBytes(path, text);
    StockEdits edits({sh("600001"), sh("600002")});
    edits.moveDown({0});
    edits.add({{Market::Sz, "000001"}});
    const PoolRow row = testing::poolRow(PoolFormat::Tdx, path, 1);
    const EditOutcome saved = editPool(PoolFormat::Tdx, row, edits.maker(PoolFormat::Tdx), false);
    ASSERT_EQ(saved.result, TransferResult::Done);
    EXPECT_EQ(testing::entriesOfBytes(testing::readBytes(path), testing::tdxPoolPath(1)),
              (std::vector<std::string>{"head", "stk setcode=1 code=600002", "stk setcode=1 code=600001 note=x&amp;y",
                                        "stk setcode=0 code=000001"}));

    // The same edits once more: the pool is no longer the one they were made on.
    const std::string after = testing::readBytes(path);
    // The edits still rest on the listing 600001, 600002, while the file now holds 600002, 600001,
    // 000001. Applying them again would move and add a second time.
    const EditOutcome stale = editPool(PoolFormat::Tdx, row, edits.maker(PoolFormat::Tdx), false);
    EXPECT_EQ(stale.request.result, EditResult::Stale);
    EXPECT_EQ(testing::readBytes(path), after);
}

}  // namespace
}  // namespace tessivar::ui
