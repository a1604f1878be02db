#include "ui/main_window.h"

#include <string_view>

#include "transfer/transfer.h"
#include "transfer/transfer_messages.h"
#include "ui/texts.h"

namespace tessivar::ui {

namespace {

std::string text(std::string_view s) {
    return std::string(s);
}

PoolFormat selectedFormat(const MainWindowControls& c) {
    return static_cast<PoolFormat>(c.组合框1.itemValue(c.组合框1.selectedIndex()));
}

MergeMode selectedMode(const MainWindowControls& c) {
    return static_cast<MergeMode>(c.组合框操作.itemValue(c.组合框操作.selectedIndex()));
}

}  // namespace

bool bindDropReceiver(DropReceiver& receiver, NativeWindow window) {
    if (receiver.window != nullptr)
        return false;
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
    if (which == Side::Source)
        return {controls_.列表框来源, controls_.合并点击1,      controls_.标签10,
                controls_.标签4,      controls_.sourceReceiver, tables_.source};
    return {controls_.列表框目标, controls_.合并点击2,      controls_.标签11,
            controls_.标签5,      controls_.targetReceiver, tables_.target};
}

void MainWindow::onMainWindowCreated() {
    controls_.组合框1.setSelectedIndex(0);
    controls_.组合框操作.setSelectedIndex(0);
    bindDropReceiver(controls_.sourceReceiver, controls_.列表框来源.nativeWindow());
    bindDropReceiver(controls_.targetReceiver, controls_.列表框目标.nativeWindow());
}

void MainWindow::showPoolCount(Side which) {
    SideControls s = side(which);
    PoolFormat format = selectedFormat(controls_);
    int k = s.list.selectedIndex();
    if (k < 0 || static_cast<std::size_t>(k) >= s.table.size())
        return;
    std::string poolPath = s.table[static_cast<std::size_t>(k)].poolPath;
    std::string filePath = s.fileLabel.caption();
    int n = countPoolStocks(format, filePath, poolPath);
    s.countLabel.setCaption(text(texts::kCountPrefix) + std::to_string(n) + text(texts::kCountSuffix));
}

void MainWindow::onPoolSelected(Side own, Side other) {
    ListBox& ownList = side(own).list;
    if (ownList.selectedIndex() < 0)
        return;
    showPoolCount(own);
    if (controls_.选择框1.ticked()) {
        side(other).list.setSelectedIndex(ownList.selectedIndex());
        showPoolCount(other);
    }
}

void MainWindow::onSourcePoolSelected() {
    onPoolSelected(Side::Source, Side::Target);
}

void MainWindow::onTargetPoolSelected() {
    onPoolSelected(Side::Target, Side::Source);
}

void MainWindow::onSyncClicked() {
    controls_.标签2.setCaption(text(texts::kSyncRule));
    int s = controls_.列表框来源.lineCount();
    int t = controls_.列表框目标.lineCount();
    if (!(s == t && s != 0))
        controls_.选择框1.setTicked(false);
}

void MainWindow::onClearClicked() {
    controls_.列表框来源.removeAllLines();
    controls_.列表框目标.removeAllLines();
    controls_.标签10.setCaption("");
    controls_.标签11.setCaption("");
}

void MainWindow::onFileDropped(Side which, const std::string& droppedText) {
    SideControls s = side(which);
    bool source = which == Side::Source;
    if (!hasXmlExtension(droppedText)) {
        controls_.标签2.setCaption(text(source ? texts::kSourceFileWrong : texts::kTargetFileWrong));
        return;
    }
    s.fileLabel.setCaption(droppedText);
    loadPoolCatalogue(droppedText, s.list, s.table, selectedFormat(controls_));
    controls_.标签2.setCaption(text(source ? texts::kSourceFileOk : texts::kTargetFileOk));
}

void MainWindow::onSourceFileDropped(const std::string& droppedText) {
    onFileDropped(Side::Source, droppedText);
}

void MainWindow::onTargetFileDropped(const std::string& droppedText) {
    onFileDropped(Side::Target, droppedText);
}

void MainWindow::executeTransfer() {
    // 按钮1 is disabled while a transfer runs; a nested call that gets through anyway is ignored.
    if (transferRunning_)
        return;
    int sourceIndex = controls_.列表框来源.selectedIndex();
    int targetIndex = controls_.列表框目标.selectedIndex();
    if (sourceIndex == -1 || targetIndex == -1) {
        controls_.标签2.setCaption(text(texts::kSelectBoth));
        return;
    }
    transferRunning_ = true;
    controls_.按钮1.setCaption(text(texts::k按钮1Busy));
    controls_.按钮1.setEnabled(false);

    // Everything the engine needs is copied out now: the pending events it runs may replace the
    // tables, empty the lists or change the labels and drop-down lists.
    TransferRow sourceRow = copyPoolRow(tables_.source, sourceIndex + 1, kPoolRowColumns);
    TransferRow targetRow = copyPoolRow(tables_.target, targetIndex + 1, kPoolRowColumns);
    sourceRow.resize(kPoolRowColumns);
    targetRow.resize(kPoolRowColumns);
    sourceRow[0] = controls_.标签10.caption();
    targetRow[0] = controls_.标签11.caption();
    PoolFormat format = selectedFormat(controls_);
    MergeMode mode = selectedMode(controls_);

    TransferResult result = transferPool(format, targetRow, sourceRow, mode, controls_.runPendingEvents);

    controls_.标签2.setCaption(text(transferMessage(result)));
    onTargetPoolSelected();
    controls_.按钮1.setCaption(text(texts::k按钮1));
    controls_.按钮1.setEnabled(true);
    transferRunning_ = false;

    if (closeRequested_) {
        closeRequested_ = false;
        // Last: closing may destroy the window and this object with it.
        if (controls_.closeWindow)
            controls_.closeWindow();
    }
}

void MainWindow::requestClose() {
    if (transferRunning_) {
        closeRequested_ = true;
        return;
    }
    if (controls_.closeWindow)
        controls_.closeWindow();
}

}  // namespace tessivar::ui
