#pragma once
// The behaviour of the main window: what each event of its controls does. The front end supplies the
// controls and forwards the events; nothing here knows how the controls are drawn.

#include <string>

#include "ui/controls.h"
#include "ui/tool.h"

namespace tessivar::ui {

enum class Side { Source, Target };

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
    // The click of 按钮1. It runs pending events while the engine works, so every other handler,
    // requestClose included, may run inside it.
    void executeTransfer();
    void showPoolCount(Side side);

    // The close box, the system menu and Esc. Closes at once; during a transfer the close waits until
    // the transfer has ended, and then closeWindow is the last thing executeTransfer does.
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

    SideControls side(Side which);
    void onPoolSelected(Side own, Side other);
    void onFileDropped(Side which, const std::string& droppedText);

    MainWindowControls& controls_;
    ToolTables& tables_;
    bool transferRunning_ = false;
    bool closeRequested_ = false;
};

}  // namespace tessivar::ui
