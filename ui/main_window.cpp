#include "ui/main_window.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/block_folder.h"
#include "transfer/transfer.h"
#include "transfer/transfer_messages.h"
#include "ui/guarded.h"
#include "ui/paced_events.h"
#include "ui/texts.h"

namespace tessivar::ui {

using detail::guarded;

namespace {

std::string text(std::string_view s) {
    return std::string(s);
}

int selectedFormatValue(const MainWindowControls& c) {
    return c.组合框1.itemValue(c.组合框1.selectedIndex());
}

PoolFormat selectedFormat(const MainWindowControls& c) {
    return static_cast<PoolFormat>(selectedFormatValue(c));
}

MergeMode selectedMode(const MainWindowControls& c) {
    return static_cast<MergeMode>(c.组合框操作.itemValue(c.组合框操作.selectedIndex()));
}

// A catalogue is read into these first, so that a load that fails half-way leaves the list as it was.
struct CollectedLines final : PoolLines {
    std::vector<std::string> lines;
    void removeAllLines() override { lines.clear(); }
    void appendLine(const std::string& line) override { lines.push_back(line); }
};

// The last word of a handler that failed; if even that fails, there is nothing left to tell.
void tell(Label& label, std::string_view message) noexcept {
    try {
        label.setCaption(text(message));
    } catch (...) {
    }
}

}  // namespace

bool bindDropReceiver(DropReceiver& receiver, NativeWindow window) {
    if (receiver.window != nullptr) {
        return false;
    }
    receiver.window = window;
    return receiver.registerDropTarget ? receiver.registerDropTarget(window) : false;
}

MainWindow::MainWindow(MainWindowControls& controls, ToolTables& tables) : controls_(controls), tables_(tables) {
    controls_.sourceReceiver.filesDropped = [this](const std::string& t) { onSourceFileDropped(t); };
    controls_.targetReceiver.filesDropped = [this](const std::string& t) { onTargetFileDropped(t); };
}

MainWindow::~MainWindow() {
    // A drop that arrives after this object is gone must find no handler rather than a dangling one.
    controls_.sourceReceiver.filesDropped = nullptr;
    controls_.targetReceiver.filesDropped = nullptr;
}

MainWindow::SideControls MainWindow::side(Side which) {
    if (which == Side::Source) {
        return {controls_.列表框来源, controls_.合并点击1,      controls_.标签10,
                controls_.标签4,      controls_.sourceReceiver, tables_.source};
    }
    return {controls_.列表框目标, controls_.合并点击2,      controls_.标签11,
            controls_.标签5,      controls_.targetReceiver, tables_.target};
}

void MainWindow::onMainWindowCreated() {
    guarded(controls_.标签2, [&] {
        controls_.组合框1.setSelectedIndex(0);
        controls_.组合框操作.setSelectedIndex(0);
        bindDropReceiver(controls_.sourceReceiver, controls_.列表框来源.nativeWindow());
        bindDropReceiver(controls_.targetReceiver, controls_.列表框目标.nativeWindow());
        applyRememberedLayout();
    });
}

void MainWindow::showPoolCount(Side which) {
    SideControls s = side(which);
    try {
        PoolFormat format = selectedFormat(controls_);
        int k = s.list.selectedIndex();
        if (k < 0 || static_cast<std::size_t>(k) >= s.table.size()) {
            return;
        }
        if (state(which).blocks) {
            showBlockCount(which);
            return;
        }
        if (codeListSelected(which)) {
            std::vector<ListedStock> stocks;
            if (readCodeListFile(s.fileLabel.caption(), state(which).listKind, stocks).empty()) {
                s.countLabel.setCaption(text(texts::kCountPrefix) + std::to_string(stocks.size()) +
                                        text(texts::kCountSuffix));
            } else {
                s.countLabel.setCaption(text(texts::kCountFileLost));
            }
            return;
        }
        std::string poolPath = s.table[static_cast<std::size_t>(k)].poolPath;
        std::string filePath = s.fileLabel.caption();
        int n = 0;
        // A file that has gone must not look like an empty pool.
        if (countPoolStocks(format, filePath, poolPath, n)) {
            s.countLabel.setCaption(text(texts::kCountPrefix) + std::to_string(n) + text(texts::kCountSuffix));
        } else {
            s.countLabel.setCaption(text(texts::kCountFileLost));
        }
    } catch (...) {
        tell(s.countLabel, texts::kCountFileLost);
    }
}

void MainWindow::onPoolSelected(Side own, Side other) {
    guarded(controls_.标签2, [&] {
        ListBox& ownList = side(own).list;
        if (ownList.selectedIndex() < 0) {
            return;
        }
        showPoolCount(own);
        if (controls_.选择框1.ticked()) {
            side(other).list.setSelectedIndex(ownList.selectedIndex());
            showPoolCount(other);
        }
    });
}

void MainWindow::onSourcePoolSelected() {
    onPoolSelected(Side::Source, Side::Target);
}

void MainWindow::onTargetPoolSelected() {
    onPoolSelected(Side::Target, Side::Source);
}

void MainWindow::onSyncClicked() {
    guarded(controls_.标签2, [&] {
        controls_.标签2.setCaption(text(texts::kSyncRule));
        int s = controls_.列表框来源.lineCount();
        int t = controls_.列表框目标.lineCount();
        if (!(s == t && s != 0)) {
            controls_.选择框1.setTicked(false);
        }
    });
}

void MainWindow::onClearClicked() {
    guarded(controls_.标签2, [&] {
        sourceState_ = {};
        targetState_ = {};
        controls_.列表框来源.removeAllLines();
        controls_.列表框目标.removeAllLines();
        controls_.标签10.setCaption("");
        controls_.标签11.setCaption("");
    });
}

std::string MainWindow::loadSide(Side which, const std::string& path) {
    SideControls s = side(which);
    bool source = which == Side::Source;
    int format = selectedFormatValue(controls_);
    CollectedLines lines;
    PoolTable table;
    CatalogueStatus status = CatalogueStatus::Unreadable;
    ParseResult parsed;
    try {
        status = loadPoolCatalogue(path, lines, table, static_cast<PoolFormat>(format), &parsed);
    } catch (...) {
        // Nothing of the side has changed yet.
        return text(source ? texts::kSourceLoadFailed : texts::kTargetLoadFailed);
    }
    // The list is replaced now, so a count of the pool it showed would be a stale number.
    std::string_view noCount = source ? texts::k标签4 : texts::k标签5;
    try {
        s.list.setLines(lines.lines);
        s.table.swap(table);
        s.fileLabel.setCaption(path);
        s.countLabel.setCaption(text(noCount));
    } catch (...) {
        // Half shown: rather no file at all than a file label beside another file's list.
        try {
            s.list.removeAllLines();
        } catch (...) {
        }
        s.table.clear();
        tell(s.fileLabel, "");
        tell(s.countLabel, noCount);
        state(which) = {};
        return text(source ? texts::kSourceLoadFailed : texts::kTargetLoadFailed);
    }
    state(which) = SideState{};
    state(which).hasFile = true;
    state(which).format = format;
    switch (status) {
        case CatalogueStatus::Listed:
            return text(source ? texts::kSourceFileOk : texts::kTargetFileOk);
        case CatalogueStatus::NoPools:
            return text(source ? texts::kSourceNoPools : texts::kTargetNoPools);
        case CatalogueStatus::Unreadable:
            break;
    }
    if (parsed.placed()) {
        return malformedFileMessage(source ? "来源" : "目标", parsed.at);
    }
    return text(source ? texts::kSourceFileUnreadable : texts::kTargetFileUnreadable);
}

void MainWindow::onFileDropped(Side which, const std::string& droppedText) {
    bool source = which == Side::Source;
    guarded(controls_.标签2, [&] {
        if (CodeListKind kind = codeListKind(droppedText); kind != CodeListKind::None) {
            // Only a source can be a list: a transfer writes into a pool of a pool file.
            std::string message = source ? loadCodeList(droppedText, kind) : text(texts::kTargetTakesNoCodeList);
            controls_.标签2.setCaption(message);
            rememberLoaded(which, droppedText, message);
            return;
        }
        if (!hasXmlExtension(droppedText)) {
            // A blocknew folder (or its cfg, T0002, the install) lists its blocks on either side.
            std::optional<std::string> folder = findBlockFolder(droppedText);
            if (!folder) {
                controls_.标签2.setCaption(text(source ? texts::kSourceFileWrong : texts::kTargetFileWrong));
                return;
            }
            std::string message = loadBlocks(which, *folder);
            controls_.标签2.setCaption(message);
            rememberLoaded(which, droppedText, message);
            return;
        }
        std::string message = loadSide(which, droppedText);
        controls_.标签2.setCaption(message);
        rememberLoaded(which, droppedText, message);
    });
}

void MainWindow::onSourceFileDropped(const std::string& droppedText) {
    onFileDropped(Side::Source, droppedText);
}

void MainWindow::onTargetFileDropped(const std::string& droppedText) {
    onFileDropped(Side::Target, droppedText);
}

void MainWindow::onLayoutChanged() {
    guarded(controls_.标签2, [&] {
        int format = selectedFormatValue(controls_);
        std::string failure;
        bool reloaded = false;
        for (Side which : {Side::Source, Side::Target}) {
            // A code list reads the same under either layout, and 类型 does not apply to a block.
            if (!state(which).hasFile || state(which).codeList || state(which).blocks ||
                state(which).format == format) {
                continue;
            }
            SideControls s = side(which);
            std::string message = loadSide(which, s.fileLabel.caption());
            // The list comes back without a selection; the old count was of the other layout's pool.
            s.countLabel.setCaption(text(which == Side::Source ? texts::k标签4 : texts::k标签5));
            reloaded = true;
            bool ok = message == (which == Side::Source ? texts::kSourceFileOk : texts::kTargetFileOk);
            if (!ok && failure.empty()) {
                failure = std::move(message);
            }
        }
        if (!failure.empty()) {
            controls_.标签2.setCaption(failure);
        } else if (reloaded) {
            controls_.标签2.setCaption(text(texts::kReloaded));
        }
        rememberLayout();
    });
}

void MainWindow::onOpenFile(Side which) {
    guarded(controls_.标签2, [&] {
        // A modal dialog inside a running transfer would hold the transfer up until it is closed.
        if (transferRunning_ || !controls_.chooseFile) {
            return;
        }
        std::string path = controls_.chooseFile(which, startFolder(which));
        if (path.empty() || transferRunning_) {
            return;
        }
        // Where the user went is where the next dialog starts, whether or not the file reads.
        rememberFolder(which, path);
        DropReceiver& receiver = side(which).receiver;
        if (receiver.filesDropped) {
            receiver.filesDropped(path);
        }
    });
}

void MainWindow::onListDoubleClicked(Side which) {
    guarded(controls_.标签2, [&] {
        if (side(which).list.lineCount() == 0) {
            onOpenFile(which);
        } else if (side(which).list.selectedIndex() >= 0) {
            onShowStocks(which);
        }
    });
}

void MainWindow::showProgress(int percent, long seconds) {
    progressPercent_ = percent;
    progressSeconds_ = seconds;
    std::string message = text(texts::kProgressPrefix) + std::to_string(percent) + text(texts::kProgressPercent) +
                          std::to_string(seconds) + text(texts::kProgressSuffix);
    if (closeRequested_) {
        message += texts::kClosingAfterTransfer;
    }
    controls_.标签2.setCaption(message);
}

void MainWindow::endTransfer() noexcept {
    try {
        controls_.按钮1.setCaption(text(texts::k按钮1));
    } catch (...) {
    }
    try {
        controls_.按钮1.setEnabled(true);
    } catch (...) {
    }
    try {
        if (controls_.showBusy) {
            controls_.showBusy(false);
        }
    } catch (...) {
    }
    transferRunning_ = false;
}

void MainWindow::failTransfer(std::string_view message) noexcept {
    tell(controls_.标签2, message);
    try {
        if (controls_.warn) {
            controls_.warn();
        }
    } catch (...) {
    }
}

void MainWindow::executeTransfer() {
    // 按钮1 is disabled while a transfer runs; a nested call that gets through anyway is ignored.
    if (transferRunning_) {
        return;
    }
    bool succeeded = false;
    bool started = false;
    {
        // Whatever happens below, the button, the cursor and the busy state come back.
        struct EndGuard {
            MainWindow* window = nullptr;
            ~EndGuard() {
                if (window) {
                    window->endTransfer();
                }
            }
        } guard;
        try {
            int sourceIndex = controls_.列表框来源.selectedIndex();
            int targetIndex = controls_.列表框目标.selectedIndex();
            if ((sourceIndex == -1 && !sendSource_) || targetIndex == -1) {
                controls_.标签2.setCaption(text(sendSource_ ? texts::kSelectTarget : texts::kSelectBoth));
                if (controls_.warn) {
                    controls_.warn();
                }
                return;
            }
            // Asked before the busy state, so that 取消 leaves every control as it was.
            if (!continueDespiteTdx(targetState_.blocks || selectedFormat(controls_) == PoolFormat::Tdx)) {
                return;
            }
            // The box ran the window's events: the lists may have been emptied or dropped on meanwhile.
            if (transferRunning_ || (controls_.列表框来源.selectedIndex() == -1 && !sendSource_) ||
                controls_.列表框目标.selectedIndex() == -1) {
                return;
            }
            started = true;
            transferRunning_ = true;
            progressSeconds_ = -1;
            progressPercent_ = 0;
            guard.window = this;
            controls_.按钮1.setCaption(text(texts::k按钮1Busy));
            controls_.按钮1.setEnabled(false);
            if (controls_.showBusy) {
                controls_.showBusy(true);
            }

            if (targetState_.blocks) {
                BlockTransferOutcome outcome;
                std::string message;
                succeeded = transferIntoSelectedBlock(false, outcome, message) == TransferResult::Done;
                if (succeeded) {
                    controls_.标签2.setCaption(message);
                } else {
                    failTransfer(message);
                }
                onTargetPoolSelected();
                return;
            }
            // Everything the engine needs is copied out now: the pending events it runs may replace
            // the tables, empty the lists or change the labels and drop-down lists.
            PoolRow targetRow;
            TransferSource source;
            if (std::string message = prepareTransfer(targetRow, source); !message.empty()) {
                failTransfer(message);
                return;
            }
            PoolFormat format = selectedFormat(controls_);
            MergeMode mode = selectedMode(controls_);

            double done = 0.0;
            PacedEvents paced(
                [this, &done](PacedEvents::Clock::duration elapsed) {
                    long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
                    // Never 100 before the engine returns: the save still follows the last loop.
                    int percent = std::clamp(static_cast<int>(done * 100.0), 0, 99);
                    if (seconds != progressSeconds_ || percent != progressPercent_) {
                        showProgress(percent, seconds);
                    }
                    if (controls_.runPendingEvents) {
                        controls_.runPendingEvents();
                    }
                },
                controls_.now);
            TextPosition faultAt;
            TransferResult result = transferFrom(
                format, targetRow, source, mode,
                [&paced, &done](double part) {
                    done = part;
                    paced();
                },
                &faultAt);

            succeeded = result == TransferResult::Done;
            controls_.标签2.setCaption(transferMessage(result, faultAt));
            if (!succeeded && controls_.warn) {
                controls_.warn();
            }
            onTargetPoolSelected();
        } catch (const std::bad_alloc&) {
            failTransfer(transferMessage(TransferResult::OutOfMemory));
        } catch (...) {
            failTransfer(texts::kTransferFailed);
        }
    }
    if (started && closeRequested_) {
        closeRequested_ = false;
        // Last: closing may destroy the window and this object with it. A failed transfer keeps the
        // window open, so that its message is seen.
        if (succeeded && controls_.closeWindow) {
            controls_.closeWindow();
        }
    }
}

void MainWindow::requestClose() {
    // Edits not saved in a stock window hold the close, during a transfer too: 取消 keeps both open.
    if (!closeRequested_ && controls_.settleStockEdits && !controls_.settleStockEdits()) {
        return;
    }
    if (transferRunning_) {
        closeRequested_ = true;
        guarded(controls_.标签2, [&] { showProgress(progressPercent_, progressSeconds_ < 0 ? 0 : progressSeconds_); });
        return;
    }
    if (controls_.closeWindow) {
        controls_.closeWindow();
    }
}

}  // namespace tessivar::ui
