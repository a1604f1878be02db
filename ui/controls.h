#pragma once
// The controls of the main window as the window's logic sees them. The Windows front end supplies
// real USER32 controls; tests supply an in-memory double. Changes made through these operations
// never raise the control's event.
//
// Texts: captions are UTF-8; list lines are the pool file's bytes (GBK), converted only for display.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_catalogue.h"
#include "ui/history_view.h"
#include "ui/stock_view.h"

namespace tessivar::ui {

using NativeWindow = void*;  // the HWND of a control on Windows

enum class Side { Source, Target };

class Label {
public:
    virtual ~Label() = default;
    virtual void setCaption(const std::string& text) = 0;   // shows the text at once
    [[nodiscard]] virtual std::string caption() const = 0;  // the text last set, unchanged
};

class Button {
public:
    virtual ~Button() = default;
    virtual void setCaption(const std::string& text) = 0;
    virtual void setEnabled(bool enabled) = 0;  // a disabled button ignores clicks
};

class CheckBox {
public:
    virtual ~CheckBox() = default;
    [[nodiscard]] virtual bool ticked() const = 0;
    virtual void setTicked(bool ticked) = 0;
};

class DropDownList {
public:
    virtual ~DropDownList() = default;
    [[nodiscard]] virtual int selectedIndex() const = 0;  // -1 when no entry is selected
    virtual void setSelectedIndex(int index) = 0;
    [[nodiscard]] virtual int itemValue(int index) const = 0;  // -1 outside the entries
};

// removeAllLines leaves no selection; appendLine adds after the last line (lines are never sorted).
class ListBox : public PoolLines {
public:
    // All lines replaced at once, drawn once rather than per line; leaves no selection.
    virtual void setLines(const std::vector<std::string>& lines) = 0;
    [[nodiscard]] virtual int lineCount() const = 0;
    [[nodiscard]] virtual int selectedIndex() const = 0;  // -1 when no line is selected
    // Past the last line selects the last line; -1, or any index on an empty list, selects nothing.
    virtual void setSelectedIndex(int index) = 0;
    [[nodiscard]] virtual NativeWindow nativeWindow() const = 0;
};

// One per list. The front end fills registerDropTarget; the logic fills filesDropped.
struct DropReceiver {
    NativeWindow window = nullptr;  // the bound window; none before the bind
    // Registers window with the shell as a drop target served by this receiver.
    std::function<bool(NativeWindow window)> registerDropTarget;
    // Raised once per drop on the UI thread. The dropped text is the UTF-8 path, or for several
    // paths each one followed by CR LF.
    std::function<void(const std::string& droppedText)> filesDropped;
};

struct MainWindowControls {
    Label& 标签1;
    DropDownList& 组合框1;  // layout: 通达信 = 1, 大智慧 = 2
    Label& 标签7;
    DropDownList& 组合框操作;  // 覆盖 = 1, 追加 = 2, 交集 = 3
    Button& 按钮1;             // 执行
    Label& 标签3;
    Label& 合并点击1;  // source heading
    Label& 合并点击2;  // target heading
    ListBox& 列表框来源;
    ListBox& 列表框目标;
    CheckBox& 选择框1;  // 同步
    Label& 标签4;       // source count
    Label& 标签5;       // target count
    Label& 标签2;       // message
    Button& 按钮2;      // 清空
    Label& 标签10;      // source file
    Label& 标签11;      // target file
    DropReceiver& sourceReceiver;
    DropReceiver& targetReceiver;
    // Handles every pending event to its end before returning; no effect where no window exists.
    std::function<void()> runPendingEvents;
    // Destroys the window, which ends the message loop.
    std::function<void()> closeWindow;
    // The system's open dialog for a side's list, starting in startFolder (empty: where the front end
    // finds best): the chosen path (UTF-8), empty when cancelled.
    std::function<std::string(Side side, const std::string& startFolder)> chooseFile;
    // The wait cursor over the window while a transfer runs.
    std::function<void(bool busy)> showBusy;
    // The system's warning sound.
    std::function<void()> warn;
    // The clock that paces pending events during long work; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Opens the stock window (owned by the main window) showing listing.
    std::function<void(StockListing listing)> showStocks;
    // The system's save dialog for 导出…, suggesting name (UTF-8): the chosen path, empty when cancelled.
    std::function<std::string(const std::string& name)> chooseSaveFile;
    // A text of a pool file (GBK) as UTF-8: false when some of it does not convert, utf8 then holding
    // the text with those parts replaced. Titles show it anyway; an export refuses it.
    FileTextToUtf8 fileTextToUtf8;
    // A UTF-8 text in the lists' code page (GBK), for the list line of a code list.
    std::function<std::string(const std::string& utf8)> utf8ToFileText;
    // A 是 / 否 box asking question (UTF-8), 否 the default: true for 是.
    std::function<bool(const std::string& question)> confirm;
    // Shows a file's history: in its history window when one is open, else in a new one.
    std::function<void(HistoryListing listing)> showHistory;
    // A one-line text asked for with prompt (UTF-8), initial filled in: the text, empty when cancelled.
    std::function<std::string(const std::string& prompt, const std::string& initial)> askText;
    // The system's folder dialog: the chosen folder (UTF-8), empty when cancelled.
    std::function<std::string(const std::string& title)> chooseFolder;
    // A 继续 / 取消 box telling warning (UTF-8), 取消 the default: true for 继续.
    std::function<bool(const std::string& warning)> askContinue;
    // 通达信 (TdxW.exe) is running now; empty: it never is.
    std::function<bool()> tdxRunning;
    // Before the window closes: each stock window with edits not saved asks 保存 / 不保存 / 取消; false
    // (取消, or a 保存 that failed) keeps every window open.
    std::function<bool()> settleStockEdits;
};

// The events the front end forwards to MainWindow (ui/main_window.h), one handler each: window
// created, 按钮1 / 按钮2 / 选择框1 clicked, a line selected in either list, another entry picked in
// 组合框1 (onLayoutChanged), files dropped on a list, a list's 打开文件…, 查看股票, 导出…, 撤销上次执行
// and 历史…, a double-click or a right-click on it, 恢复 in a history window, and a request to close.

}  // namespace tessivar::ui
