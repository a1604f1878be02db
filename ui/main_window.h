#pragma once
// The behaviour of the main window: what each event of its controls does. The front end supplies the
// controls and forwards the events; nothing here knows how the controls are drawn. No handler lets an
// exception out: what fails is told in 标签2.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/block_transfer.h"
#include "transfer/transfer_plan.h"
#include "ui/controls.h"
#include "ui/settings.h"
#include "ui/tool.h"

namespace tessivar::ui {

// Binds receiver to window once: false when it is bound already, else whether the shell registered it
// (false when no registration is supplied). The window is remembered either way.
bool bindDropReceiver(DropReceiver& receiver, NativeWindow window);

class MainWindow {
public:
    // Takes over both receivers' filesDropped. The controls and the tables must outlive this object.
    MainWindow(MainWindowControls& controls, ToolTables& tables);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void onMainWindowCreated();
    void onSourcePoolSelected();
    void onTargetPoolSelected();
    void onSyncClicked();
    void onClearClicked();
    void onSourceFileDropped(const std::string& droppedText);
    void onTargetFileDropped(const std::string& droppedText);
    // Another entry picked in 组合框1: the files already dropped are read again with the new layout.
    void onLayoutChanged();
    // 打开文件… of a list's context menu: the chosen file goes the way of a drop on that list.
    // Ignored while a transfer runs.
    void onOpenFile(Side side);
    // A double-click on a list opens a file when the list is empty, and shows the stocks of the selected
    // line otherwise.
    void onListDoubleClicked(Side side);
    // 查看股票: the stocks of the side's selected line, read anew, in the stock window.
    void onShowStocks(Side side);
    [[nodiscard]] bool canShowStocks(Side side);
    // 保存 of a stock window wrote filePath: every side showing it is read again and recounted.
    void onStockEditsSaved(const std::string& filePath);
    // Before a stock window's 保存 of a file of this layout (a block's entries are 通达信's): the box while
    // 通达信 runs, as before 执行; false when 取消 was chosen.
    [[nodiscard]] bool mayWriteStocks(PoolFormat format) { return continueDespiteTdx(format == PoolFormat::Tdx); }
    // 发送到目标池 of a stock window: entries (read from file) into the target list's selected pool by the
    // mode chosen, as a transfer of a list; with preview its 预览 instead.
    void onSendStocks(PoolFormat format, std::vector<EntryRecord> entries, const std::string& file, bool preview);
    // 导出…: the selected pool, read anew, written as the code list the save dialog names.
    void onExportPool(Side side);
    [[nodiscard]] bool canExport(Side side);
    // 预览 of 执行's menu: the target pool as 执行 would leave it, in the stock window; nothing is written.
    void onPreview();
    [[nodiscard]] bool canPreview() const { return !transferRunning_; }
    // 撤销上次执行 of a side's menu: the file's last change undone. Where only a forced undo may go ahead
    // (no record of the change, or another program saved the file since), a 是 / 否 box asks first. Then
    // every side showing the file is read again and recounted.
    void onUndo(Side which = Side::Target);
    [[nodiscard]] bool canUndo(Side which = Side::Target);
    // 历史… of a side's menu: the versions of the side's file, in the history window.
    void onShowHistory(Side which);
    [[nodiscard]] bool canShowHistory(Side which);
    // 恢复 in the history window of file: the version at versionPath, as the window listed it, put back
    // after its per-pool comparison and a confirmation; then the sides showing the file are read again and
    // the history window renewed.
    void onRestoreVersion(const std::string& file, const std::string& versionPath);
    // A right-click on line of a side's list (-1: on no line) selects it as a left click does, before
    // the list's menu opens.
    void onListRightClicked(Side which, int line);
    [[nodiscard]] bool canOpenFile() const { return !transferRunning_; }
    // 打开文件夹… of a list's menu: the chosen folder goes the way of a drop on that list (a blocknew
    // folder, T0002 or the install lists its blocks). Ignored while a transfer runs.
    void onOpenFolder(Side which);
    // What the window remembers between runs (null: nothing is): 类型, each side's last folder, where
    // its open dialog starts, and its 最近打开. Given before the window is created.
    void useSettings(SettingsFile* settings) { settings_ = settings; }
    // 最近打开 of a side's menu, newest first.
    [[nodiscard]] std::vector<std::string> recentFiles(Side which) const;
    // An entry of 最近打开: a file still there goes the way of a drop on that list; one that has gone is
    // dropped from the list and the message says so. Ignored while a transfer runs.
    void onOpenRecent(Side which, std::size_t index);
    // The click of 按钮1. It runs pending events while the engine works, so every other handler,
    // requestClose included, may run inside it.
    void executeTransfer();
    void showPoolCount(Side side);

    // The close box, the system menu and Esc. Closes at once; during a transfer the close waits until
    // the transfer has ended, and then closeWindow is the last thing executeTransfer does, unless the
    // transfer failed: then the window stays open to show why.
    void requestClose();
    [[nodiscard]] bool transferRunning() const { return transferRunning_; }

    // A blocknew folder on a list: its menu's 新建板块…, 重命名… and 删除板块 (which asks first). Each is one
    // change of the folder; then every side showing the folder is listed again.
    void onNewBlock(Side which);
    void onRenameBlock(Side which);
    void onDeleteBlock(Side which);
    // 撤销板块改动: the undo of the folder's blocknew.cfg, which brings the block's file along.
    void onUndoBlockChange(Side which);
    [[nodiscard]] bool canUndoBlockChange(Side which);
    [[nodiscard]] bool isBlockList(Side which) { return state(which).blocks; }
    [[nodiscard]] bool canManageBlocks(Side which) { return !transferRunning_ && isBlockList(which); }
    // 导出到板块… of a pool's (or a code list's) menu: a new block of the folder asked for once, filled with
    // the selected line's stocks in one step.
    void onExportToBlock(Side which);
    [[nodiscard]] bool canExportToBlock(Side which) {
        return !transferRunning_ && canShowStocks(which) && !isBlockList(which);
    }

private:
    struct SideControls {
        ListBox& list;
        Label& heading;
        Label& fileLabel;
        Label& countLabel;
        DropReceiver& receiver;
        PoolTable& table;
    };
    // What a side's list was last filled from: a pool file read with a layout, or (source only) a code list.
    struct SideState {
        bool hasFile = false;
        int format = 0;
        bool codeList = false;
        CodeListKind listKind = CodeListKind::None;
        std::vector<ListedStock> listStocks;  // as read when the list was dropped
        bool blocks = false;                  // a blocknew folder: the table's rows are its blocks
        bool blocksReadOnly = false;          // its cfg is of a layout never written
        std::string blockFolder;              // the folder found from what was dropped
    };

    SideControls side(Side which);
    SideState& state(Side which) { return which == Side::Source ? sourceState_ : targetState_; }
    void onPoolSelected(Side own, Side other);
    void onFileDropped(Side which, const std::string& droppedText);
    // Reads path into the side's list, table and file label; the message it would show, or empty.
    std::string loadSide(Side which, const std::string& path);
    // The same for a code list on the source side.
    std::string loadCodeList(const std::string& path, CodeListKind kind);
    // Reads the list file anew; the message to show, empty when it read.
    std::string readCodeListFile(const std::string& path, CodeListKind kind, std::vector<ListedStock>& stocks);
    [[nodiscard]] bool codeListSelected(Side which);
    [[nodiscard]] std::string toUtf8(const std::string& fileText) const;
    // The selected lines as a transfer's target and source, the source list read again; the message to
    // show when they cannot be one, else empty.
    std::string prepareTransfer(PoolRow& target, TransferSource& source);
    // Reads every side showing path again, keeping its selected line, and recounts it; a side that no
    // longer reads adds its message to message.
    void rereadFile(const std::string& path, std::string& message);
    // The remembered places: read once the window is made, kept as files load and 类型 changes.
    void applyRememberedLayout();
    void rememberLayout();
    void rememberFolder(Side which, const std::string& path);
    // After a drop or an open: a file that read (message tells) joins 最近打开.
    void rememberLoaded(Side which, const std::string& path, const std::string& message);
    // The side's last folder while it is still one; empty: the front end picks where to start.
    [[nodiscard]] std::string startFolder(Side which) const;
    void saveSettings() noexcept;
    void showProgress(int percent, long seconds);
    void endTransfer() noexcept;
    void failTransfer(std::string_view message) noexcept;
    // Blocks: the folder's blocks into the side's list (the message to show); the side's selected block
    // (null when none); the stocks the selected source gives a block; 执行 and 预览 into a block.
    std::string loadBlocks(Side which, const std::string& folder);
    const PoolRow* selectedBlock(Side which);
    // The selected block of a folder that may be written, or nullptr with 标签2 saying why not.
    const PoolRow* blockToChange(Side which);
    std::string blockSourceFor(Side which, BlockSource& source);
    std::string blockListSource(std::vector<ListedStock>& stocks);
    TransferResult transferIntoSelectedBlock(bool dryRun, BlockTransferOutcome& outcome, std::string& message);
    void previewIntoBlock();
    void showBlockCount(Side which);
    // The folder's sides listed again after a change of it, keeping each side's selected line.
    void relistBlocks(const std::string& folder, const std::string& selectStem);
    // Before writing a 通达信 file while 通达信 runs: false when the user chose 取消 (标签2 then says so).
    bool continueDespiteTdx(bool tdxTarget);
    // A block's file or cfg of a folder listed on either side, or a pool file while 类型 is 通达信.
    bool isTdxFile(const std::string& path);
    // The file whose history 撤销上次执行 and 历史… of the side take: a block's .blk, else the side's file.
    std::string historyFile(Side which);
    // The side's blocknew.cfg when it lists a folder; empty otherwise.
    std::string catalogueFile(Side which);
    // 撤销上次执行 (blockChange false) and 撤销板块改动 (true): the undo of the file each takes.
    [[nodiscard]] bool canUndoFile(Side which, bool blockChange);
    void undoFile(Side which, bool blockChange);

    MainWindowControls& controls_;
    ToolTables& tables_;
    SideState sourceState_, targetState_;
    SettingsFile* settings_ = nullptr;
    bool transferRunning_ = false;
    bool closeRequested_ = false;
    std::string exportBlockFolder_;  // 导出到板块…'s folder for this run
    // 发送到目标池: the source the next transfer or preview takes instead of the source list's.
    std::optional<TransferSource> sendSource_;
    long progressSeconds_ = -1;
    int progressPercent_ = 0;
};

}  // namespace tessivar::ui
