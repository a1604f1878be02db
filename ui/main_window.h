#pragma once
// The behaviour of the main window: what each event of its controls does. The front end supplies the
// controls and forwards the events; nothing here knows how the controls are drawn. No handler lets an
// exception out: what fails is told in 标签2.

#include <string>
#include <string_view>

#include "ui/controls.h"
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
    // A double-click on a list opens a file when the list is empty.
    void onListDoubleClicked(Side side);
    [[nodiscard]] bool canOpenFile() const { return !transferRunning_; }
    // The click of 按钮1. It runs pending events while the engine works, so every other handler,
    // requestClose included, may run inside it.
    void executeTransfer();
    void showPoolCount(Side side);

    // The close box, the system menu and Esc. Closes at once; during a transfer the close waits until
    // the transfer has ended, and then closeWindow is the last thing executeTransfer does, unless the
    // transfer failed: then the window stays open to show why.
    void requestClose();
    [[nodiscard]] bool transferRunning() const { return transferRunning_; }

private:
    struct SideControls {
        ListBox& list;
        Label& heading;
        Label& fileLabel;
        Label& countLabel;
        DropReceiver& receiver;
        PoolTable& table;
    };
    // What a side's list was last filled from.
    struct SideState {
        bool hasFile = false;
        int format = 0;
    };

    SideControls side(Side which);
    SideState& state(Side which) { return which == Side::Source ? sourceState_ : targetState_; }
    void onPoolSelected(Side own, Side other);
    void onFileDropped(Side which, const std::string& droppedText);
    // Reads path into the side's list, table and file label; the message it would show, or empty.
    std::string loadSide(Side which, const std::string& path);
    void runTransfer();
    void showProgress(long seconds);
    void endTransfer() noexcept;
    void failTransfer(std::string_view message) noexcept;

    MainWindowControls& controls_;
    ToolTables& tables_;
    SideState sourceState_, targetState_;
    bool transferRunning_ = false;
    bool closeRequested_ = false;
    long progressSeconds_ = -1;
};

}  // namespace tessivar::ui
