// The window's undo of either side, the history of a side's file with 恢复, and the right-click that
// selects its line before the menu opens.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/history.h"
#include "pools/block_fixture.h"
#include "support/temp_dir.h"
#include "transfer/undo.h"
#include "ui/fake_controls.h"
#include "ui/history_view.h"
#include "ui/main_window.h"
#include "ui/pool_files.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::Side;
namespace texts = ui::texts;

TEST(HistoryRows, EachRecordedActionHasItsWordAndTheColumnsTheirShape) {
    struct Case {
        const char* action;
        const char* mode;
        const char* word;
    };
    const Case cases[] = {
        {"transfer", "overwrite", "覆盖"},
        {"transfer", "append", "追加"},
        {"transfer", "intersect", "交集"},
        {"import", "", "导入"},
        {"undo", "", "撤销"},
        {"restore", "", "恢复"},
        {"edit", "", "编辑"},
        {"add", "", "编辑"},
        {"remove", "", "编辑"},
        {"move", "", "编辑"},
        {"block-new", "", "新建板块"},
        {"block-rename", "", "重命名板块"},
        {"block-delete", "", "删除板块"},
        {"export", "", "导出"},
        // A journal of a later build may know more: its word is shown rather than nothing.
        {"merge", "", "merge"},
    };
    for (const Case& c : cases) {
        ChangeRecord r;
        r.action = c.action;
        r.mode = c.mode;
        EXPECT_EQ(ui::actionWord(r), c.word) << c.action << " " << c.mode;
    }

    HistoryVersion v;
    v.path = "/h/x";
    v.record.time = "2026-12-25T14:03:07+08:00";
    v.record.poolId = "7";
    v.record.before = 12;
    v.record.after = 15;
    ui::HistoryRow row = ui::historyRow(v);
    EXPECT_EQ(row.time, "2026-12-25 14:03:07");
    EXPECT_EQ(row.pool, "7");  // a pool without a name shows its id
    EXPECT_EQ(row.counts, "12→15");
    EXPECT_EQ(row.versionPath, "/h/x");
    // An export has no pool counts: an empty column, not "-1→-1".
    v.record.before = v.record.after = -1;
    v.record.poolText = "短线";
    row = ui::historyRow(v);
    EXPECT_EQ(row.counts, "");
    EXPECT_EQ(row.pool, "短线");

    EXPECT_EQ(ui::shownTime("2026-01-02T03:04:05Z"), "2026-01-02 03:04:05");
    EXPECT_EQ(ui::shownTime("yesterday"), "yesterday");  // a foreign text is shown, not cut up
}

class WindowHistory : public ::testing::Test {
protected:
    void SetUp() override {
        w.create();
        source = dir.write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000", "600519", "601318"})}));
        target = dir.write("t.xml", tdxFile({tdxPool("2", kName短线, {"000001"}), tdxPool("3", kName观察, {})}));
        original = readBytes(target);
        w.dropSource(source);
        w.dropTarget(target);
    }
    // 执行 from the source's first pool into the target's line in mode (0 覆盖, 1 追加, 2 交集).
    void transfer(int targetLine = 0, int mode = 0) {
        w.selectSource(0);
        w.selectTarget(targetLine);
        w.pickMode(mode);
        w.clickExecute();
        ASSERT_EQ(w.标签2.caption(), texts::kTransferDone);
    }
    const ui::HistoryListing& shownHistory() {
        w.window.onShowHistory(Side::Target);
        EXPECT_FALSE(w.histories.empty());
        return w.histories.back();
    }

    TempDir dir;
    FakeWindow w;
    std::string source, target, original;
};

TEST_F(WindowHistory, BothMenusOfferUndoAndHistoryOnlyForAPoolFile) {
    EXPECT_FALSE(w.window.canUndo(Side::Source));  // no .bak yet
    EXPECT_TRUE(w.window.canShowHistory(Side::Source));
    EXPECT_TRUE(w.window.canShowHistory(Side::Target));
    transfer();
    EXPECT_TRUE(w.window.canUndo(Side::Target));

    // A code list has no undo copy of ours, and the undo would refuse a text that is no pool file.
    w.dropSource(dir.write("codes.txt", "600000\r\n"));
    w.selectSource(0);
    EXPECT_FALSE(w.window.canUndo(Side::Source));
    EXPECT_FALSE(w.window.canShowHistory(Side::Source));
    w.clickClear();
    EXPECT_FALSE(w.window.canUndo(Side::Target));
    EXPECT_FALSE(w.window.canShowHistory(Side::Target));
}

TEST_F(WindowHistory, UndoActsOnTheFileOfItsOwnSideAndRereadsEverySideShowingIt) {
    transfer();
    const std::string transferred = readBytes(target);
    const std::string sourceBytes = readBytes(source);
    // The changed file now on the source side, as an edit of a source would leave it.
    w.dropSource(target);
    w.dropTarget(source);
    w.selectSource(0);
    EXPECT_EQ(w.标签4.caption(), countText(3));

    w.window.onUndo(Side::Source);
    EXPECT_TRUE(w.标签2.caption().starts_with("已将 t.xml 恢复到 ")) << w.标签2.caption();
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(readBytes(target), original);
    EXPECT_EQ(readBytes(source), sourceBytes);
    // Read again, keeping its line, and recounted.
    EXPECT_EQ(w.列表框来源.selectedIndex(), 0);
    EXPECT_EQ(w.标签4.caption(), countText(1));

    // With the file on both sides, a second undo (which redoes) reads both again.
    w.dropTarget(target);
    w.selectTarget(0);
    w.window.onUndo(Side::Target);
    EXPECT_EQ(readBytes(target), transferred);
    EXPECT_EQ(w.标签4.caption(), countText(3));
    EXPECT_EQ(w.标签5.caption(), countText(3));
}

TEST_F(WindowHistory, AnUndoOnlyAForcedOneMayMakeAsksNamingFileAndTimeAndNoLeavesEverything) {
    // A .bak made by hand: no recorded change of ours.
    const std::string handMade = tdxFile({tdxPool("2", kName短线, {"600000", "000002"}), tdxPool("3", kName观察, {})});
    dir.write("t.xml.bak", handMade);
    ASSERT_TRUE(w.window.canUndo(Side::Target));
    w.selectTarget(0);

    w.confirmAnswer = false;
    w.window.onUndo(Side::Target);
    ASSERT_EQ(w.questions.size(), 1u);
    const std::string& asked = w.questions[0];
    EXPECT_TRUE(asked.starts_with("目标文件的备份（.bak）不是本工具的执行留下的，未撤销；")) << asked;
    EXPECT_NE(asked.find("t.xml"), std::string::npos) << asked;
    EXPECT_NE(asked.find(texts::kUndoTimeLine), std::string::npos) << asked;
    EXPECT_EQ(w.标签2.caption(), texts::kUndoCancelled);
    EXPECT_EQ(readBytes(target), original);
    EXPECT_EQ(readBytes(target + ".bak"), handMade);

    w.confirmAnswer = true;
    w.window.onUndo(Side::Target);
    EXPECT_EQ(w.questions.size(), 2u);
    EXPECT_EQ(readBytes(target), handMade);
    EXPECT_EQ(w.标签5.caption(), countText(2));
    EXPECT_TRUE(w.标签2.caption().starts_with("已将 t.xml 恢复到")) << w.标签2.caption();
}

TEST_F(WindowHistory, AFileSavedByAnotherProgramSinceAsksWithThatReasonAndItsTime) {
    transfer();
    ChangeRecord last;
    ASSERT_TRUE(lastChange(target, last));
    const std::string other = tdxFile({tdxPool("2", kName短线, {"300750"}), tdxPool("3", kName观察, {})});
    writeBytes(target, other);

    w.window.onUndo(Side::Target);
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_TRUE(w.questions[0].starts_with("目标文件在上次执行后已被其他程序改动，撤销会丢失这些改动"))
        << w.questions[0];
    EXPECT_NE(w.questions[0].find(ui::shownTime(last.time)), std::string::npos) << w.questions[0];
    EXPECT_EQ(readBytes(target), other);
}

TEST_F(WindowHistory, AChangeMadeWhileTheBoxIsOpenIsNeverUndoneByTheYesGivenForAnother) {
    dir.write("t.xml.bak", tdxFile({tdxPool("2", kName短线, {"600000"}), tdxPool("3", kName观察, {})}));
    // While the box asks about the hand-made copy, a transfer runs and is recorded.
    w.onConfirm = [&] { transfer(); };
    w.confirmAnswer = true;
    w.window.onUndo(Side::Target);
    w.onConfirm = nullptr;
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_EQ(w.标签2.caption(), texts::kUndoChangedMeanwhile);
    EXPECT_EQ(w.标签5.caption(), countText(3));  // the transfer's text stays
}

TEST_F(WindowHistory, AnUndoThatMayNotGoAheadAtAllSaysWhyWithoutAsking) {
    std::filesystem::create_directory(fromPathText(target + ".bak"));
    ASSERT_TRUE(w.window.canUndo(Side::Target));
    int warnings = w.warnings;
    w.window.onUndo(Side::Target);
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(w.标签2.caption(), undoMessage(UndoResult::BackupNotAFile));
    EXPECT_EQ(w.warnings, warnings + 1);
    EXPECT_EQ(readBytes(target), original);
}

TEST_F(WindowHistory, HistoryListsTheVersionsNewestFirstWithTheirColumns) {
    EXPECT_EQ(shownHistory().rows.size(), 0u);
    EXPECT_EQ(w.histories.back().summary, texts::kHistoryNone);
    transfer(0, 0);  // 覆盖: 1 → 3
    transfer(1, 1);  // 追加 into 观察: 0 → 3
    const ui::HistoryListing& shown = shownHistory();
    EXPECT_EQ(shown.file, target);
    EXPECT_EQ(shown.title, "t.xml 的历史");
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0].action, "追加");
    EXPECT_EQ(shown.rows[0].pool, "观察");
    EXPECT_EQ(shown.rows[0].counts, "0→3");
    EXPECT_EQ(shown.rows[1].action, "覆盖");
    EXPECT_EQ(shown.rows[1].pool, "短线");
    EXPECT_EQ(shown.rows[1].counts, "1→3");
    EXPECT_EQ(shown.rows[1].time.size(), 19u) << shown.rows[1].time;
    EXPECT_NE(shown.rows[0].versionPath, shown.rows[1].versionPath);
}

TEST_F(WindowHistory, RestoreComparesAsksWithTheVersionsTimeThenPutsItBackAsAChangeOfItsOwn) {
    transfer(0, 0);
    transfer(1, 1);
    const std::string twice = readBytes(target);
    const ui::HistoryRow oldest = shownHistory().rows.at(1);  // from before the first transfer

    w.confirmAnswer = false;
    w.window.onRestoreVersion(target, oldest.versionPath);
    ASSERT_EQ(w.questions.size(), 1u);
    const std::string& asked = w.questions[0];
    EXPECT_NE(asked.find(oldest.time), std::string::npos) << asked;
    // Each pool whose count changes, now → after; 短线 goes back from 3 to 1, 观察 from 3 to 0.
    EXPECT_NE(asked.find("短线：3 → 1 支"), std::string::npos) << asked;
    EXPECT_NE(asked.find("观察：3 → 0 支"), std::string::npos) << asked;
    EXPECT_EQ(w.标签2.caption(), texts::kRestoreCancelled);
    EXPECT_EQ(readBytes(target), twice);

    w.selectTarget(0);
    w.confirmAnswer = true;
    w.window.onRestoreVersion(target, oldest.versionPath);
    EXPECT_EQ(readBytes(target), original);
    EXPECT_EQ(w.标签2.caption(), ui::restoreDoneMessage("t.xml", oldest.time));
    EXPECT_EQ(w.标签5.caption(), countText(1));
    // The history window is renewed with what happened, the restore now its newest version.
    const ui::HistoryListing& renewed = w.histories.back();
    EXPECT_EQ(renewed.summary, w.标签2.caption());
    ASSERT_EQ(renewed.rows.size(), 3u);
    EXPECT_EQ(renewed.rows[0].action, "恢复");
    // And it can be undone.
    w.window.onUndo(Side::Target);
    EXPECT_EQ(readBytes(target), twice);
}

TEST_F(WindowHistory, RestoreRefusesAVersionGoneOrChangedMeanwhileAndOneThatDoesNotRead) {
    transfer();
    const ui::HistoryRow row = shownHistory().rows.at(0);

    // Numbers move with every change: a row keeps pointing at its own version, and one gone is said so.
    w.window.onRestoreVersion(target, row.versionPath + "-gone");
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(w.标签2.caption(), texts::kRestoreVersionGone);
    EXPECT_EQ(w.histories.back().summary, texts::kRestoreVersionGone);

    // 恢复 while a transfer runs (from its pending events): nothing asked, nothing written under it.
    auto t = std::chrono::steady_clock::now();
    w.clock = [&] { return t += std::chrono::seconds(1); };
    w.onPendingEvents = [&] { w.window.onRestoreVersion(target, row.versionPath); };
    transfer(1, 1);
    w.onPendingEvents = nullptr;
    w.clock = nullptr;
    ASSERT_GT(w.pendingEventRuns, 0);
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(w.histories.back().summary, texts::kRestoreWhileRunning);
    EXPECT_EQ(w.标签5.caption(), countText(3));

    // A change while the box is open: the 是 was for a comparison that no longer holds.
    w.onConfirm = [&] {
        writeBytes(target, original);
        transfer(0, 0);
    };
    w.confirmAnswer = true;
    w.window.onRestoreVersion(target, row.versionPath);
    w.onConfirm = nullptr;
    EXPECT_EQ(w.标签2.caption(), texts::kRestoreChangedMeanwhile);
    const std::string after = readBytes(target);
    EXPECT_NE(after, original);

    // A version that is no pool text any more is refused before anything is asked.
    std::size_t asked = w.questions.size();
    std::filesystem::remove(fromPathText(row.versionPath));
    writeBytes(row.versionPath, "not a pool file");
    w.window.onRestoreVersion(target, row.versionPath);
    EXPECT_EQ(w.questions.size(), asked);
    EXPECT_EQ(w.标签2.caption(), restoreMessage(RestoreResult::VersionDamaged));
    EXPECT_EQ(readBytes(target), after);
}

// While 通达信 runs, 撤销 and 恢复 of a 通达信 file ask first, as 执行 does: 取消 writes nothing, asks nothing
// more and leaves the lists as they were; 继续 goes on. A block asks whatever 类型 says; a 大智慧 file, or
// 通达信 not running, never asks.
TEST(WindowHistoryWhileTdxRuns, UndoAndRestoreOfATdxFileAskFirst) {
    enum class Kind : unsigned char { TdxPool, DzhPool, Block };
    struct Case {
        const char* what;
        Kind kind;
        bool restore;
        bool running;
        bool answer;  // 继续
        bool asks;
    };
    const Case cases[] = {
        {"撤销, 取消", Kind::TdxPool, false, true, false, true},
        {"撤销, 继续", Kind::TdxPool, false, true, true, true},
        {"恢复, 取消", Kind::TdxPool, true, true, false, true},
        {"恢复, 继续", Kind::TdxPool, true, true, true, true},
        {"撤销 of a block while 类型 is 大智慧", Kind::Block, false, true, false, true},
        {"恢复 of a block while 类型 is 大智慧", Kind::Block, true, true, false, true},
        {"撤销 of a 大智慧 file", Kind::DzhPool, false, true, false, false},
        {"恢复 of a 大智慧 file", Kind::DzhPool, true, true, false, false},
        {"撤销 while 通达信 does not run", Kind::TdxPool, false, false, false, false},
        {"恢复 while 通达信 does not run", Kind::TdxPool, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockFixture blocks;
        blocks.standard();
        FakeWindow w;
        w.create();
        std::string source = blocks.dir.write("s.xml", tdxFile({tdxPool("1", kName自选, {"600519", "600036"})}));
        std::string target = blocks.dir.write("t.xml", tdxFile({tdxPool("2", kName短线, {"000001"})}));
        if (c.kind == Kind::DzhPool) {
            w.pickLayout(1);
            source = blocks.dir.write("s.xml", dzhFile({dzhPool("1", kName自选, {"SH600519", "SH600036"})}));
            target = blocks.dir.write("t.xml", dzhFile({dzhPool("2", kName短线, {"SZ000001"})}));
        }
        const std::string original = readBytes(c.kind == Kind::Block ? blocks.path("ZX1.blk") : target);
        w.dropSource(source);
        w.dropTarget(c.kind == Kind::Block ? pathText(blocks.dir.path()) : target);
        w.selectSource(0);
        w.selectTarget(c.kind == Kind::Block ? 1 : 0);
        w.clickExecute();
        ASSERT_EQ(w.标签2.caption(), texts::kTransferDone);
        if (c.kind == Kind::Block) {
            target = blocks.path("ZX1.blk");
            w.pickLayout(1);
        }
        const std::string transferred = readBytes(target);
        const std::string count = w.标签5.caption();

        w.tdxRunning = c.running;
        w.continueAnswer = c.answer;
        w.confirmAnswer = true;
        if (c.restore) {
            w.window.onShowHistory(Side::Target);
            ASSERT_FALSE(w.histories.empty());
            const std::string version = w.histories.back().rows.at(0).versionPath;
            w.window.onRestoreVersion(target, version);
        } else {
            w.window.onUndo(Side::Target);
        }
        EXPECT_EQ(w.continueWarnings,
                  c.asks ? std::vector<std::string>{std::string(texts::kTdxRunning)} : std::vector<std::string>{});
        if (c.asks && !c.answer) {
            EXPECT_EQ(w.标签2.caption(), texts::kTdxRunningCancelled);
            EXPECT_TRUE(w.questions.empty());
            EXPECT_EQ(readBytes(target), transferred);
            EXPECT_EQ(w.标签5.caption(), count);
            EXPECT_EQ(w.列表框目标.selectedIndex(), c.kind == Kind::Block ? 1 : 0);
        } else {
            EXPECT_EQ(readBytes(target), original) << w.标签2.caption();
            EXPECT_EQ(w.questions.size(), c.restore ? 1U : 0U);
        }
    }
}

TEST_F(WindowHistory, ARightClickSelectsItsLineFirstSoTheMenuActsOnIt) {
    w.dropSource(
        dir.write("s2.xml", tdxFile({tdxPool("1", kName自选, {"600000"}), tdxPool("4", kName观察, {"1", "2"})})));
    w.selectSource(0);
    w.selectTarget(0);
    w.clickSync();
    ASSERT_TRUE(w.选择框1.ticked());

    struct Case {
        int line;
        int selected;  // the target's selection afterwards
    };
    // On a line: that line, as a left click; beside the lines (-1) or past them: the selection stays.
    for (Case c : {Case{1, 1}, Case{-1, 1}, Case{5, 1}, Case{0, 0}}) {
        w.rightClick(Side::Target, c.line);
        EXPECT_EQ(w.列表框目标.selectedIndex(), c.selected) << c.line;
        // The selection handler ran: the count, and 同步 moving the other side along.
        EXPECT_EQ(w.标签5.caption(), countText(c.selected == 0 ? 1 : 0)) << c.line;
        EXPECT_EQ(w.列表框来源.selectedIndex(), c.selected) << c.line;
    }

    // 导出… right after a right-click on 观察 exports 观察, not the line selected before.
    w.rightClick(Side::Source, 1);
    w.savePath = dir.file("out.txt");
    w.window.onExportPool(Side::Source);
    ASSERT_FALSE(w.saveNames.empty());
    EXPECT_EQ(w.saveNames.back(), kName观察);
    EXPECT_EQ(w.标签4.caption(), countText(2));
}

}  // namespace
}  // namespace tessivar::testing
