// What the user may do while the engine runs: drops, 清空, another 执行 and a close wait for the
// transfer or leave it alone.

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

// Checks that what the user does during a transfer does not reach the transfer already started,
// and what the window shows once it ends. whileRunning places an action in the first run of
// pending events, so the action happens inside the clickExecute call that follows it. prepare sets
// up appending {B, C} to {A, B}, so a transfer left alone ends with 3 stocks in the target pool. A
// close asked for meanwhile is held back until the end, and is dropped if the transfer fails.
TEST_F(TransferRequest, SourceDropDuringTheTransferLeavesItAlone) {
    prepare();
    const std::string next = dir.file("next.xml");
    // Five stocks that neither pool has: had the transfer picked them up, the target would hold 7
    // and not 3.
    writeBytes(next, tdxFile({tdxPool("7", kName观察, {"K", "L", "M", "N", "O"})}));
    whileRunning([&] { w.dropSource(next); });

    w.clickExecute();

    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(targetPoolCount(), 3);
    EXPECT_EQ(w.标签5.caption(), countText(3));
    EXPECT_EQ(w.标签10.caption(), next);
    EXPECT_EQ(w.列表框来源.lines, (std::vector<std::string>{poolLine("7", kName观察)}));
    EXPECT_EQ(w.tables.source.size(), 1u);
    EXPECT_EQ(readBytes(files.source), sourceBytes);
}

TEST_F(TransferRequest, TargetDropDuringTheTransferLeavesItAlone) {
    prepare();
    const std::string next = dir.file("next.xml");
    const std::string nextBytes = tdxFile({tdxPool("7", kName观察, {"K"})});
    writeBytes(next, nextBytes);
    whileRunning([&] { w.dropTarget(next); });

    w.clickExecute();

    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(targetPoolCount(), 3);  // the file dropped first got the stocks
    EXPECT_EQ(readBytes(next), nextBytes);
    EXPECT_EQ(w.标签11.caption(), next);
    EXPECT_EQ(w.列表框目标.lines, (std::vector<std::string>{poolLine("7", kName观察)}));
    // The drop filled the list anew, and no line of the new file is selected.
    EXPECT_EQ(w.列表框目标.selectedIndex(), -1);
    // Nothing selected to recount, and the count of the list the drop replaced is gone with it.
    EXPECT_EQ(w.标签5.caption(), texts::k标签5);
}

TEST_F(TransferRequest, ClearDuringTheTransferLeavesItAlone) {
    prepare();
    whileRunning([&] { w.clickClear(); });

    w.clickExecute();

    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(targetPoolCount(), 3);
    EXPECT_EQ(w.列表框目标.lineCount(), 0);
    EXPECT_EQ(w.标签11.caption(), "");
    // The target list is empty, so there is no pool to recount, and the label keeps the 2 it has
    // shown since the selection in prepare.
    EXPECT_EQ(w.标签5.caption(), countText(2));
    EXPECT_EQ(w.按钮1.caption, texts::k按钮1);
    EXPECT_TRUE(w.按钮1.enabled);
}

TEST_F(TransferRequest, LayoutAndModeChangedDuringTheTransferDoNotReachIt) {
    prepare(PoolFormat::Tdx, kAppend);
    whileRunning([&] {
        w.pickLayout(1);
        w.pickMode(kOverwrite);
    });

    w.clickExecute();

    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    // Overwriting would leave 2 stocks, so 3 shows that the mode was fixed when the transfer
    // began. The count is read in the layout the files were written in, not the one now picked.
    EXPECT_EQ(targetPoolCount(), 3);
    // The switch read both files again as 大智慧, where they hold no pool: nothing is left to recount.
    EXPECT_EQ(w.列表框目标.lineCount(), 0);
    EXPECT_EQ(w.标签5.caption(), texts::k标签5);
}

TEST_F(TransferRequest, RecountFollowsTheSelectionMadeDuringTheTransfer) {
    prepare();
    // The first target pool holds only X. The label therefore ends at 1, while the stocks still go
    // to the pool selected at the click.
    whileRunning([&] { w.selectTarget(0); });

    w.clickExecute();

    EXPECT_EQ(targetPoolCount(), 3);
    EXPECT_EQ(w.标签5.caption(), countText(1));
}

TEST_F(TransferRequest, NestedRequestIsIgnored) {
    prepare();
    std::string captionAfterNested;
    // Starts as the opposite of what is expected, so the test also fails if the action never runs.
    bool enabledAfterNested = true;
    whileRunning([&] {
        w.window.executeTransfer();
        captionAfterNested = w.按钮1.caption;
        enabledAfterNested = w.按钮1.enabled;
    });

    w.clickExecute();

    EXPECT_EQ(captionAfterNested, texts::k按钮1Busy);
    EXPECT_FALSE(enabledAfterNested);
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(targetPoolCount(), 3);
}

TEST_F(TransferRequest, CloseOutsideATransferIsImmediate) {
    prepare();
    w.window.requestClose();
    EXPECT_EQ(w.closeCount, 1);
}

TEST_F(TransferRequest, CloseAskedForDuringATransferWaitsForItsEnd) {
    prepare();
    // With -1 to start from, a final 0 proves that the action ran and that no close happened in
    // it.
    int closesWhileRunning = -1;
    whileRunning([&] {
        w.window.requestClose();
        w.window.requestClose();  // Esc after the close box
        closesWhileRunning = w.closeCount;
    });
    bool runningAtClose = true;
    std::string buttonAtClose;
    bool enabledAtClose = false;
    std::string countAtClose;
    std::string messageAtClose;
    // Notes the window's state at the moment it closes. The button, the recount and the message
    // must all be finished by then, because nothing can be shown afterwards.
    w.onClose = [&] {
        runningAtClose = w.window.transferRunning();
        buttonAtClose = w.按钮1.caption;
        enabledAtClose = w.按钮1.enabled;
        countAtClose = w.标签5.caption();
        messageAtClose = w.标签2.caption();
    };

    w.clickExecute();

    EXPECT_EQ(closesWhileRunning, 0);
    // Two requests during the transfer still lead to a single close.
    EXPECT_EQ(w.closeCount, 1);
    EXPECT_FALSE(runningAtClose);
    EXPECT_EQ(buttonAtClose, texts::k按钮1);
    EXPECT_TRUE(enabledAtClose);
    EXPECT_EQ(countAtClose, countText(3));
    EXPECT_EQ(messageAtClose, texts::kTransferDone);
    EXPECT_EQ(targetPoolCount(), 3);
}

TEST_F(TransferRequest, HeldBackCloseIsNotRepeatedByTheNextTransfer) {
    prepare();
    whileRunning([&] { w.window.requestClose(); });
    w.clickExecute();
    ASSERT_EQ(w.closeCount, 1);

    w.onPendingEvents = nullptr;
    w.clickExecute();
    EXPECT_EQ(w.closeCount, 1);
}

TEST_F(TransferRequest, AHeldBackCloseIsDroppedWhenTheTransferFails) {
    prepare();
    whileRunning([&] {
        w.window.requestClose();
        // Set from inside the running transfer, so the failure comes after the close was asked
        // for.
        setWriteFaultHook(failEveryWrite);
    });
    w.clickExecute();
    // The hook stays in force until it is cleared, and the second transfer below has to be able to
    // save.
    setWriteFaultHook(nullptr);
    EXPECT_EQ(w.closeCount, 0) << "the window stays to show why";
    EXPECT_EQ(w.标签2.caption(), texts::kTargetNotSaved);
    EXPECT_FALSE(w.window.transferRunning());

    // Nor does the next transfer close it.
    w.onPendingEvents = nullptr;
    w.clickExecute();
    EXPECT_EQ(w.标签2.caption(), texts::kTransferDone);
    EXPECT_EQ(w.closeCount, 0);
}

TEST_F(TransferRequest, ACloseDuringTheTransferIsAnnounced) {
    prepare();
    std::string message;
    whileRunning([&] {
        w.window.requestClose();
        message = w.标签2.caption();
    });
    w.clickExecute();
    // The caption must end with 0 seconds spent and then the closing note. The percentage before
    // that is left open.
    const std::string end = std::string(texts::kProgressPercent) + "0" + std::string(texts::kProgressSuffix) +
                            std::string(texts::kClosingAfterTransfer);
    EXPECT_EQ(message.rfind(texts::kProgressPrefix, 0), 0u) << message;
    // Stops the test here if the caption is too short, since the subtraction below is unsigned and
    // would wrap round.
    ASSERT_GE(message.size(), end.size());
    EXPECT_EQ(message.substr(message.size() - end.size()), end) << message;
    EXPECT_EQ(w.closeCount, 1);
}
}  // namespace
}  // namespace tessivar::testing
