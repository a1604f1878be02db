#pragma once
// The main window on USER32: creates the controls at their places, forwards their events to the
// window logic, and runs pending events for the logic's long work.

#include <windows.h>

#include <ole2.h>

#include <memory>
#include <vector>

#include "ui/failure_mark.h"
#include "ui/main_window.h"
#include "ui/settings.h"
#include "ui/tool.h"
#include "ui/win32/controls_win.h"
#include "ui/win32/history_window_win.h"
#include "ui/win32/stock_window_win.h"
#include "ui/win32/window_base_win.h"

namespace tessivar::ui::win32 {

class DropTarget;

// Child window ids, one per control (GetDlgItem finds a control by them). Clear of IDOK and IDCANCEL,
// which the dialog keyboard handling sends.
enum ControlId : int {
    kId标签1 = 101,
    kId组合框1,
    kId标签7,
    kId组合框操作,
    kId按钮1,
    kId标签3,
    kId合并点击1,
    kId合并点击2,
    kId列表框来源,
    kId列表框目标,
    kId选择框1,
    kId标签4,
    kId标签5,
    kId标签2,
    kId按钮2,
    kId标签10,
    kId标签11,
    // The lists' context menus.
    kIdOpenSource = 201,
    kIdOpenTarget,
    kIdStocksSource,
    kIdStocksTarget,
    kIdExportSource,
    kIdExportTarget,
    kIdPreview,
    kIdUndo,  // the target's
    kIdUndoSource,
    kIdHistorySource,
    kIdHistoryTarget,
    // A blocknew folder on a list, and 导出到板块… of a pool's.
    kIdOpenFolderSource,
    kIdOpenFolderTarget,
    kIdNewBlockSource,
    kIdNewBlockTarget,
    kIdRenameBlockSource,
    kIdRenameBlockTarget,
    kIdDeleteBlockSource,
    kIdDeleteBlockTarget,
    kIdExportToBlockSource,
    kIdExportToBlockTarget,
    kIdUndoBlockChangeSource,
    kIdUndoBlockChangeTarget,
    // 预览 beside 执行 and the failure icon beside 标签2.
    kId预览 = 251,
    kIdFailureIcon,
    // 最近打开: one range per side.
    kIdRecentSource = 301,
    kIdRecentTarget = kIdRecentSource + 16,
};

// Fixed frame with the system menu and close box only: no minimise, maximise or sizing.
inline constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

// The outer size at 96 DPI; every size and place scales with the window's DPI.
inline constexpr int kWindowWidth = 615;
inline constexpr int kWindowHeight = 518;

// A control's place and size inside the client area at 96 DPI.
struct Placement {
    int id;
    int left, top, width, height;
};
// Every control, in the order of the layout table, which is also the tab order.
extern const Placement kPlacements[17];
// The window's own additions beside them: 预览 (after 按钮1 in the tab order) and the failure icon.
extern const Placement kAddedPlacements[2];

class Win32MainWindow final : public WindowBase {
public:
    // settings: what is remembered between runs; null (the tests' windows) remembers nothing.
    explicit Win32MainWindow(ToolTables& tables, SettingsFile* settings = nullptr);
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    // Creates the window with all its controls at its remembered place, or centred on the work area when
    // there is none or its monitor has gone; runs the window-created event, then shows it. False when the
    // window cannot be created.
    bool create(int showCommand = SW_SHOWNORMAL);

    // Lays the window out for dpi: window size, places, fonts, tab stops. What WM_DPICHANGED does;
    // the tests call it for DPIs that the test machine's screen does not have.
    void applyDpi(int dpi);
    [[nodiscard]] int dpi() const { return dpi_; }
    [[nodiscard]] HWND tooltip() const { return tooltip_; }
    // The context menu of a side's list (one each, kept for the window's life).
    [[nodiscard]] HMENU contextMenu(Side side) const { return side == Side::Source ? sourceMenu_ : targetMenu_; }
    // The context menu of 执行 (预览).
    [[nodiscard]] HMENU executeMenu() const { return executeMenu_; }

    // The stock window opened last while it is open, else null.
    [[nodiscard]] Win32StockWindow* stockWindow() const;
    // Opens a stock window owned by this one.
    void showStocks(StockListing listing);
    // Each stock window with edits not saved asks 保存 / 不保存 / 取消; false: one was cancelled.
    bool settleStockEdits();
    // The history window opened last while it is open, else null.
    [[nodiscard]] Win32HistoryWindow* historyWindow() const;
    // 预览 beside 执行, and the failure icon beside 标签2 (shown only while 标签2 tells of a failure).
    [[nodiscard]] HWND previewButton() const { return 预览_.hwnd(); }
    [[nodiscard]] HWND failureIcon() const { return failureIcon_.hwnd(); }
    // Renews the open history window of the listing's file, or opens one owned by this one.
    void showHistory(HistoryListing listing);

    [[nodiscard]] MainWindowControls& controls() { return controls_; }
    [[nodiscard]] MainWindow& logic() { return logic_; }
    // The drop target registered for a side's list; null before the bind and after the window is gone.
    [[nodiscard]] IDropTarget* dropTarget(Side side) const;

    // Handles every message already queued, the way the main loop does, then returns. A quit request
    // found meanwhile is put back for the main loop.
    void runPendingEvents();
    // What the loop does before dispatching: Esc closes the window, Tab and the arrows move between
    // controls. True when the message has been handled.
    bool preTranslate(MSG& msg);
    // One message of the loop: through preTranslate, else to its window.
    void dispatch(MSG& msg);

private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    bool createControls();
    void onCommand(int id, int code, HWND from);
    LRESULT labelColours(HDC dc, HWND control);
    void showContextMenu(HWND list, LPARAM at);
    void showExecuteMenu(LPARAM at);
    // The 是 / 否 box, over whichever of the tool's windows is active.
    bool confirm(const std::string& question);
    // Where a box opens: over the window the user is in (a stock or history window of ours), else ours.
    [[nodiscard]] HWND dialogOwner() const;
    void setBusy(bool busy);
    void setIcons();
    // desktop_win.cpp: the remembered place, 最近打开, the shortcuts, the guide, the 通达信 folder.
    bool placeAsRemembered();
    void rememberPlace();
    void fillRecentMenu(Side side);
    bool handleShortcut(const MSG& msg);
    void openGuide();
    void setFailureIconSize();
    bool registerDropTarget(Side side, HWND list);
    void revokeDropTargets();

    Win32Label 标签1_, 标签7_, 标签3_, 合并点击1_, 合并点击2_, 标签4_, 标签5_, 标签2_, 标签10_, 标签11_;
    Win32DropDownList 组合框1_, 组合框操作_;
    Win32Button 按钮1_, 按钮2_, 预览_;
    Win32Mark failureIcon_;
    MarkedMessageLabel markedMessage_{标签2_, failureIcon_};
    SettingsFile* settings_ = nullptr;
    Win32ListBox 列表框来源_, 列表框目标_;
    Win32CheckBox 选择框1_;
    DropReceiver sourceReceiver_, targetReceiver_;
    MainWindowControls controls_;
    MainWindow logic_;

    HWND lastFocus_ = nullptr;
    HWND tooltip_ = nullptr;
    HMENU sourceMenu_ = nullptr;
    HMENU targetMenu_ = nullptr;
    HMENU executeMenu_ = nullptr;
    HMENU sourceRecentMenu_ = nullptr;  // inside the lists' menus, destroyed with them
    HMENU targetRecentMenu_ = nullptr;
    HICON failureIconImage_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    int dpi_ = 96;
    bool busy_ = false;
    HFONT font_ = nullptr;
    HBRUSH sourceHeadingBrush_ = nullptr;
    HBRUSH targetHeadingBrush_ = nullptr;
    struct Registered {
        DropTarget* target = nullptr;
        HWND window = nullptr;
    };
    Registered sourceTarget_, targetTarget_;
    std::vector<std::unique_ptr<Win32StockWindow>> stockWindows_;
    std::vector<std::unique_ptr<Win32HistoryWindow>> historyWindows_;
};

// The settings file beside the tool, else in the user's application data, read; null when neither
// place can be named.
std::unique_ptr<SettingsFile> openSettingsFile();

// Where an open dialog starts when its side has no folder of its own: the 通达信 pool folder found on
// this machine, else the user's Documents.
std::string defaultOpenFolder();

// Dispatches messages until the main window has been destroyed.
void runMessageLoop(Win32MainWindow& window);

}  // namespace tessivar::ui::win32
