// 执行: the transfer request in each mode and layout, its messages, its progress, and a failure inside it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "transfer/transfer.h"
#include "transfer/transfer_messages.h"
#include "ui/main_window.h"
#include "ui/pool_files.h"
#include "ui/texts.h"
#include "ui/transfer_request.h"

namespace tessivar::testing {
namespace {

namespace texts = ui::texts;

// Sends transfers through the 执行 button and checks the message, the counts, the files and the
// state of the button afterwards. A request always needs both files dropped and a pool selected on
// each side before the click, which returns once the transfer is over. The callback for pending
// events is the only look into a running transfer, so tests use it to record state, to interfere
// or to throw. Tests over a table of cases build their own window and directory per case, and the
// others start from prepare.
TEST_F(TransferRequest, EachModeTransfersAndRecountsTheTargetPool) {
    struct Case {
        PoolFormat format;
        int modeEntry;
        int expectedCount;
    };
    // The source pool {B, C} meets the target pool {A, B}: overwriting leaves B and C, appending
    // gives A, B and C, intersecting leaves B. The three counts differ, so a mode mistaken for
    // another shows.
    const Case cases[] = {
        {PoolFormat::Tdx, kOverwrite, 2}, {PoolFormat::Tdx, kAppend, 3}, {PoolFormat::Tdx, kIntersect, 1},
        {PoolFormat::Dzh, kOverwrite, 2}, {PoolFormat::Dzh, kAppend, 3}, {PoolFormat::Dzh, kIntersect, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.format == PoolFormat::Tdx ? "Tdx, mode entry " : "Dzh, mode entry ") +
                     std::to_string(c.modeEntry));
        TempDir caseDir;
        FakeWindow cw;
        cw.create();
        Files f = writeFiles(caseDir, c.format);
        cw.pickLayout(c.format == PoolFormat::Tdx ? 0 : 1);
        cw.pickMode(c.modeEntry);
        cw.dropTarget(f.target);
        cw.dropSource(f.source);
        cw.selectTarget(1);
        cw.selectSource(1);
        const std::string source = readBytes(f.source);

        std::vector<std::string> busyCaptions;
        std::vector<bool> busyEnabled;
        // Runs inside clickExecute, the only time the busy button can be seen. After the click it
        // is already back to normal.
        cw.onPendingEvents = [&] {
            busyCaptions.push_back(cw.按钮1.caption);
            busyEnabled.push_back(cw.按钮1.enabled);
            EXPECT_TRUE(cw.window.transferRunning());
        };
        cw.clickExecute();

        EXPECT_EQ(cw.标签5.caption(), countText(c.expectedCount));
        // Counted from the file on disk, so a label that is right by itself cannot hide a wrong
        // file.
        EXPECT_EQ(countPoolStocks(c.format, f.target, f.targetPool), c.expectedCount);
        EXPECT_EQ(cw.标签2.caption(), texts::kTransferDone);
        EXPECT_EQ(readBytes(f.source), source);
        EXPECT_EQ(cw.按钮1.caption, texts::k按钮1);
        EXPECT_TRUE(cw.按钮1.enabled);
        EXPECT_FALSE(cw.window.transferRunning());
        // An assertion that ends the test, because front() on an empty vector is undefined.
        ASSERT_FALSE(busyCaptions.empty());
        EXPECT_EQ(busyCaptions.front(), texts::k按钮1Busy);
        EXPECT_FALSE(busyEnabled.front());
    }
}

TEST_F(TransferRequest, WithoutTwoSelectionsNothingStarts) {
    struct Case {
        bool sourceSelected;
        bool targetSelected;
    };
    // The three incomplete combinations. With both sides selected a transfer would start.
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.sourceSelected ? "source" : "no source") +
                     (c.targetSelected ? ", target" : ", no target"));
        TempDir caseDir;
        FakeWindow cw;
        cw.create();
        Files f = writeFiles(caseDir, PoolFormat::Tdx);
        cw.dropTarget(f.target);
        cw.dropSource(f.source);
        if (c.sourceSelected) {
            cw.selectSource(1);
        }
        if (c.targetSelected) {
            cw.selectTarget(1);
        }
        const std::string target = readBytes(f.target);
        // The label differs between the cases, as selecting a target pool puts its count there, so
        // it is compared with its own earlier value.
        const std::string countBefore = cw.标签5.caption();

        cw.clickExecute();

        EXPECT_EQ(cw.标签2.caption(), texts::kSelectBoth);
        EXPECT_EQ(cw.按钮1.caption, texts::k按钮1);
        EXPECT_TRUE(cw.按钮1.enabled);
        // No run of pending events means that the engine was never entered.
        EXPECT_EQ(cw.pendingEventRuns, 0);
        EXPECT_EQ(cw.标签5.caption(), countBefore);
        EXPECT_EQ(readBytes(f.target), target);
    }
}

TEST_F(TransferRequest, AFailedTransferSaysWhyAndStillEndsTheRequest) {
    struct Case {
        const char* name;
        // Applied after both pools are selected and before the click, so the window still relies
        // on what it read at the drop.
        std::function<void(const Files&)> spoil;
        std::string_view message;
    };
    auto rewrite = [](const std::string& path, const std::string& bytes) { writeBytes(path, bytes); };
    auto remove = [](const std::string& path) { std::filesystem::remove(fromPathText(path)); };
    // In <a><b></a> the two opening tags fill columns 1 to 6, so the wrong closing tag starts at
    // column 7, the place the messages name. In the two cases of another pool the name and the
    // position stay the same and only the id differs, 99 for 2 and 98 for 4. Position and name are
    // thus not enough to accept a pool.
    const std::vector<Case> cases = {
        {"target file gone", [&](const Files& f) { remove(f.target); }, texts::kTargetFileMissing},
        {"source file gone", [&](const Files& f) { remove(f.source); }, texts::kSourceFileMissing},
        {"target no longer parses", [&](const Files& f) { rewrite(f.target, "<a><b></a>"); },
         "目标文件第 1 行第 7 列格式错误，无法读取"},
        {"source no longer parses", [&](const Files& f) { rewrite(f.source, "<a><b></a>"); },
         "来源文件第 1 行第 7 列格式错误，无法读取"},
        {"another pool at the target's place",
         [&](const Files& f) {
             rewrite(f.target, tdxFile({tdxPool("1", kName自选, {}), tdxPool("99", kName短线, {})}));
         },
         texts::kTargetPoolChanged},
        {"another pool at the source's place",
         [&](const Files& f) {
             rewrite(f.source, tdxFile({tdxPool("3", kName观察, {}), tdxPool("98", kName自选, {})}));
         },
         texts::kSourcePoolChanged},
        {"target cannot be written", [](const Files&) { setWriteFaultHook(failEveryWrite); }, texts::kTargetNotSaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        FakeWindow cw;
        cw.create();
        Files f = writeFiles(caseDir, PoolFormat::Tdx);
        cw.pickMode(kOverwrite);
        cw.dropTarget(f.target);
        cw.dropSource(f.source);
        cw.selectTarget(1);
        cw.selectSource(1);
        // A marker that the recount has to replace, which shows that the recount runs after a
        // failure as well.
        cw.标签5.setCaption("before");
        c.spoil(f);
        // Recorded after the spoiling, so the comparisons below concern only what the click did.
        const bool targetThere = std::filesystem::exists(fromPathText(f.target));
        const std::string target = readBytes(f.target);
        const std::string source = readBytes(f.source);

        cw.clickExecute();
        // Cleared for every case, before the next one writes its files.
        setWriteFaultHook(nullptr);

        EXPECT_EQ(cw.标签2.caption(), c.message);
        EXPECT_EQ(std::filesystem::exists(fromPathText(f.target)), targetThere);
        EXPECT_EQ(readBytes(f.target), target);
        EXPECT_EQ(readBytes(f.source), source);
        EXPECT_EQ(cw.按钮1.caption, texts::k按钮1);
        EXPECT_TRUE(cw.按钮1.enabled);
        // The recount tells a target that no longer reads from an empty pool.
        bool targetReads = c.message != texts::kTargetFileMissing && c.message != texts::kTargetFileUnreadable &&
                           !c.message.starts_with("目标文件第");
        // A target whose pool was exchanged still reads as a file, so it gets a count like the
        // cases where only the source is at fault.
        if (targetReads) {
            EXPECT_EQ(cw.标签5.caption().rfind(texts::kCountPrefix, 0), 0u) << cw.标签5.caption();
        } else {
            EXPECT_EQ(cw.标签5.caption(), texts::kCountFileLost);
        }
        EXPECT_EQ(cw.warnings, 1);
        // The busy state goes on once and off once, on the failing paths too. A missing second
        // entry would mean a window stuck as busy.
        EXPECT_EQ(cw.busyShown, (std::vector<bool>{true, false}));
    }
}

TEST_F(TransferRequest, SuccessReplacesAnEarlierFailureMessage) {
    prepare();
    const std::string target = readBytes(files.target);
    std::filesystem::remove(fromPathText(files.source));
    w.clickExecute();
    ASSERT_EQ(w.标签2.caption(), texts::kSourceFileMissing);

    // The selections were not touched, so putting the same bytes back is enough for the next click
    // to succeed.
    writeBytes(files.source, sourceBytes);
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(w.标签5.caption(), countText(3));
    EXPECT_NE(readBytes(files.target), target);
}

TEST_F(TransferRequest, WithSyncTheRecountCarriesTheSelectionToTheSource) {
    prepare();
    w.clickSync();
    ASSERT_TRUE(w.选择框1.ticked());
    // Set on the control itself, after syncing is on, so that both sides stand on their second
    // pool at the click.
    w.列表框来源.setSelectedIndex(1);
    w.标签4.setCaption("before");
    // Moves the source away to its first pool, which has four stocks. Afterwards the recount has
    // to bring it back to the target's line, so 标签4 reads 2 for {B, C} and neither 4 nor the
    // marker.
    whileRunning([&] { w.列表框来源.setSelectedIndex(0); });

    w.clickExecute();

    EXPECT_EQ(w.列表框来源.selectedIndex(), 1);
    EXPECT_EQ(w.标签4.caption(), countText(2));
    EXPECT_EQ(w.标签5.caption(), countText(3));
}
// Whatever escapes from inside the engine, the request ends: button, cursor and busy state come back,
// no close stays held back, and 标签2 tells the failure.
TEST_F(TransferRequest, AnExceptionInsideTheTransferEndsTheRequest) {
    // exactMessage is set where the wording is fixed by the transfer's own result. For other
    // exceptions it is enough that the message does not report success.
    struct Case {
        const char* name;
        std::function<void()> thrower;
        bool exactMessage;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, true},
        {"anything else", [] { throw std::runtime_error("x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        FakeWindow cw;
        cw.create();
        Files f = writeFiles(caseDir, PoolFormat::Tdx);
        cw.pickMode(kAppend);
        cw.dropTarget(f.target);
        cw.dropSource(f.source);
        cw.selectTarget(1);
        cw.selectSource(1);
        const std::string target = readBytes(f.target);
        // The close is asked for first and held back, then the exception leaves the engine. The
        // close must be dropped with the failed transfer, so closeCount stays 0.
        cw.onPendingEvents = [&] {
            cw.window.requestClose();
            c.thrower();
        };

        cw.clickExecute();

        if (c.exactMessage) {
            EXPECT_EQ(cw.标签2.caption(), transferMessage(TransferResult::OutOfMemory));
        }
        EXPECT_NE(cw.标签2.caption(), texts::kTransferDone);
        // The exception comes out of a run of pending events, before the target has been replaced.
        EXPECT_EQ(readBytes(f.target), target);
        EXPECT_EQ(cw.按钮1.caption, texts::k按钮1);
        EXPECT_TRUE(cw.按钮1.enabled);
        EXPECT_FALSE(cw.window.transferRunning());
        EXPECT_EQ(cw.busyShown, (std::vector<bool>{true, false}));
        EXPECT_EQ(cw.closeCount, 0);
        EXPECT_EQ(cw.warnings, 1);

        // The window is usable again: a close now is immediate.
        cw.onPendingEvents = nullptr;
        cw.window.requestClose();
        EXPECT_EQ(cw.closeCount, 1);
    }
}

TEST_F(TransferRequest, ProgressShowsThePartDoneAndTheTimeSpentAndTheDialogsAndWritingItemsAreHeldBack) {
    prepare();
    // Every reading of the clock is one second later, so each run of events shows a new figure.
    auto t = std::chrono::steady_clock::now();
    // The lambda moves t itself forward, so t has to outlive every use of the clock in this test.
    w.clock = [&] { return t += std::chrono::seconds(1); };
    std::vector<std::string> shown;
    bool couldOpen = true;
    // This replaces the run-once action of whileRunning: it runs at each run of events, so the
    // captions of the whole transfer are collected.
    w.onPendingEvents = [&] {
        shown.push_back(w.标签2.caption());
        couldOpen = couldOpen && w.window.canOpenFile();
        // A file to open and, below, a path to save to are supplied, so the commands are stopped
        // by the running transfer and not by an empty answer from a dialog.
        w.chosenFile = files.source;
        w.window.onOpenFile(ui::Side::Target);
        // Nor undo, export or preview while it runs.
        couldOpen = couldOpen || w.window.canUndo() || w.window.canExport(ui::Side::Target) || w.window.canPreview();
        w.savePath = files.source + ".blk";
        w.window.onExportPool(ui::Side::Target);
        w.window.onUndo();
        w.window.onPreview();
    };
    w.clickExecute();

    ASSERT_FALSE(shown.empty());
    // "执行中，已完成 P%，已用时 S 秒": the part done never goes back and stays below the whole until the end.
    int lastPercent = 0;
    for (const std::string& caption : shown) {
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        ASSERT_EQ(caption.rfind(texts::kProgressPrefix, 0), 0u) << caption;
        const std::size_t mark = caption.find(texts::kProgressPercent);
        ASSERT_NE(mark, std::string::npos) << caption;
        // stoi reads the digits that follow the prefix and stops at the first character that is
        // not one, so the rest of the caption does no harm.
        const int percent = std::stoi(caption.substr(texts::kProgressPrefix.size(), mark));
        EXPECT_GE(percent, lastPercent) << caption;
        // 99 is the highest figure allowed while events still run, as the whole is reached only
        // when the transfer has ended.
        EXPECT_LE(percent, 99) << caption;
        lastPercent = percent;
    }
    // Together with the check that it never goes back, this rules out a figure that stays at 0
    // throughout.
    EXPECT_GT(lastPercent, 0);
    // The clock gains a second with each reading, so the first caption has to show 1 second spent.
    const std::string firstEnd = std::string(texts::kProgressPercent) + "1" + std::string(texts::kProgressSuffix);
    EXPECT_EQ(shown.front().substr(shown.front().size() - firstEnd.size()), firstEnd) << shown.front();
    EXPECT_FALSE(couldOpen);
    EXPECT_TRUE(w.dialogsShown.empty());
    EXPECT_TRUE(w.saveNames.empty());
    EXPECT_TRUE(w.stockWindows.empty());
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_TRUE(w.window.canOpenFile());
    // The finished transfer has left a copy of the target, so undo is on offer at once.
    EXPECT_TRUE(w.window.canUndo());
}

TEST_F(TransferRequest, WithAStoppedClockEventsRunOnceForTheWholeTransfer) {
    prepare();
    const auto t = std::chrono::steady_clock::now();
    // Returns the same moment at each reading. Runs of events are spaced by the clock, so with no
    // time passing only the first one happens.
    w.clock = [t] { return t; };
    w.clickExecute();
    EXPECT_EQ(w.pendingEventRuns, 1);
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
}

TEST_F(TransferRequest, AMissingSelectionIsAFailedRequestWithTheWarningSound) {
    prepare();
    w.列表框来源.setSelectedIndex(-1);
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kSelectBoth);
    EXPECT_EQ(w.warnings, 1);
    // The request is refused before the busy state begins, so the warning sounds without the
    // window ever showing busy.
    EXPECT_TRUE(w.busyShown.empty());
}

// The sample files shipped for users, through the window: copies only, the samples stay as they are.
TEST(SampleFiles, ListAndTransferThroughTheWindow) {
    struct Case {
        const char* file;
        int layoutEntry;
    };
    for (Case c : {Case{"tdx-status-pools.xml", 0}, Case{"dzh-status-pools.xml", 1}}) {
        SCOPED_TRACE(c.file);
        const std::string sample = pathText(fromPathText(TESSIVAR_SOURCE_DIR) / "examples" / c.file);
        if (!std::filesystem::exists(fromPathText(sample))) {
            // GTEST_SKIP returns from the whole test, so a missing sample also ends the cases
            // after it.
            GTEST_SKIP() << "no sample " << sample;
        }
        TempDir caseDir;
        // Names outside ASCII, so the drop, the reading and the saving all go through the path
        // conversion.
        const std::string source = caseDir.file("来源.xml");
        const std::string target = caseDir.file("目标.xml");
        writeBytes(source, readBytes(sample));
        writeBytes(target, readBytes(sample));
        FakeWindow cw;
        cw.create();
        cw.pickLayout(c.layoutEntry);
        cw.pickMode(kAppend);
        cw.dropSource(source);
        cw.dropTarget(target);
        // The second line is selected below, so there must be at least two pools.
        ASSERT_GE(cw.列表框来源.lineCount(), 2);
        // Both copies have the same bytes, so both sides must list the same pools.
        ASSERT_EQ(cw.列表框目标.lines, cw.列表框来源.lines);

        // Two different pools of the same content: appending the first to the second changes the
        // target, where a pool appended to itself might add nothing.
        cw.selectSource(0);
        cw.selectTarget(1);
        cw.clickExecute();

        EXPECT_EQ(cw.标签2.caption(), texts::kTransferDone);
        EXPECT_EQ(cw.标签5.caption().rfind(texts::kCountPrefix, 0), 0u) << cw.标签5.caption();
        EXPECT_NE(readBytes(target), readBytes(sample));
        EXPECT_EQ(readBytes(source), readBytes(sample));
    }
}
}  // namespace
}  // namespace tessivar::testing
