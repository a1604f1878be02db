// What the main window runs beside its own controls: the stock and history windows it owns, the drop
// targets of its lists, and the message loop with its keys.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/win32/drop_target_win.h"
#include "ui/win32/main_window_win.h"

namespace tessivar::ui::win32 {

bool Win32MainWindow::registerDropTarget(Side side, HWND list) {
    Registered& slot = side == Side::Source ? sourceTarget_ : targetTarget_;
    if (!list || slot.target) {
        return false;
    }
    auto* target = new DropTarget(side == Side::Source ? sourceReceiver_ : targetReceiver_, list);
    if (FAILED(RegisterDragDrop(list, target))) {
        target->Release();
        return false;
    }
    slot = {target, list};
    return true;
}

void Win32MainWindow::revokeDropTargets() {
    for (Registered* slot : {&sourceTarget_, &targetTarget_}) {
        if (!slot->target) {
            continue;
        }
        RevokeDragDrop(slot->window);
        slot->target->detach();
        slot->target->Release();
        *slot = {};
    }
}

IDropTarget* Win32MainWindow::dropTarget(Side side) const {
    return side == Side::Source ? sourceTarget_.target : targetTarget_.target;
}

void Win32MainWindow::showStocks(StockListing listing) {
    if (!hwnd_) {
        return;
    }
    // Windows closed meanwhile leave their objects behind; they go now.
    std::erase_if(stockWindows_, [](const std::unique_ptr<Win32StockWindow>& w) { return w->hwnd() == nullptr; });
    StockHost host{.transferRunning = [this] { return logic_.transferRunning(); },
                   .mayWrite = [this](PoolFormat format) { return logic_.mayWriteStocks(format); },
                   .saved = [this](const std::string& filePath) { logic_.onStockEditsSaved(filePath); },
                   .send = [this](PoolFormat format, std::vector<EntryRecord> entries, const std::string& file,
                                  bool preview) { logic_.onSendStocks(format, std::move(entries), file, preview); }};
    auto window = std::make_unique<Win32StockWindow>(std::move(listing), std::move(host));
    if (window->create(hwnd_, dpi_)) {
        stockWindows_.push_back(std::move(window));
    }
}

void Win32MainWindow::showHistory(HistoryListing listing) {
    if (!hwnd_) {
        return;
    }
    // Windows closed meanwhile go now, except one whose 恢复 is still on the way back to it.
    std::erase_if(historyWindows_,
                  [](const std::unique_ptr<Win32HistoryWindow>& w) { return w->hwnd() == nullptr && !w->restoring(); });
    for (const std::unique_ptr<Win32HistoryWindow>& open : historyWindows_) {
        if (open->hwnd() && open->listing().file == listing.file) {
            open->show(std::move(listing));
            return;
        }
    }
    auto window = std::make_unique<Win32HistoryWindow>(
        std::move(listing),
        [this](const std::string& file, const std::string& version) { logic_.onRestoreVersion(file, version); });
    if (window->create(hwnd_, dpi_)) {
        historyWindows_.push_back(std::move(window));
    }
}

Win32HistoryWindow* Win32MainWindow::historyWindow() const {
    for (auto it = historyWindows_.rbegin(); it != historyWindows_.rend(); ++it) {
        if ((*it)->hwnd()) {
            return it->get();
        }
    }
    return nullptr;
}

bool Win32MainWindow::settleStockEdits() {
    // Copied first: a 保存 rereads the main window's lists, never the set of stock windows, but a
    // window closed meanwhile must not be asked.
    std::vector<Win32StockWindow*> open;
    for (const std::unique_ptr<Win32StockWindow>& stocks : stockWindows_) {
        if (stocks->hwnd()) {
            open.push_back(stocks.get());
        }
    }
    for (Win32StockWindow* stocks : open) {
        if (!stocks->settle()) {
            return false;
        }
    }
    return true;
}

Win32StockWindow* Win32MainWindow::stockWindow() const {
    for (auto it = stockWindows_.rbegin(); it != stockWindows_.rend(); ++it) {
        if ((*it)->hwnd()) {
            return it->get();
        }
    }
    return nullptr;
}

bool Win32MainWindow::preTranslate(MSG& msg) {
    // Keys of a stock window are that window's: Esc there closes it alone.
    for (const std::unique_ptr<Win32StockWindow>& stocks : stockWindows_) {
        if (stocks->preTranslate(msg)) {
            return true;
        }
    }
    for (const std::unique_ptr<Win32HistoryWindow>& history : historyWindows_) {
        if (history->preTranslate(msg)) {
            return true;
        }
    }
    if (!hwnd_ || !msg.hwnd || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) {
        return false;
    }
    // Alt+F4 closes whichever control has the focus (a drop-down list would take F4 for itself).
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && (msg.lParam & (1 << 29))) {
        for (HWND box : {组合框1_.hwnd(), 组合框操作_.hwnd()}) {
            if (box && SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0)) {
                SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
            }
        }
        SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }
    // A double-click on an empty list opens a file; on a line it only selects it.
    if (msg.message == WM_LBUTTONDBLCLK && (msg.hwnd == 列表框来源_.hwnd() || msg.hwnd == 列表框目标_.hwnd())) {
        Side side = msg.hwnd == 列表框来源_.hwnd() ? Side::Source : Side::Target;
        ListBox& list = side == Side::Source ? static_cast<ListBox&>(列表框来源_) : 列表框目标_;
        if (list.lineCount() == 0) {
            logic_.onListDoubleClicked(side);
            return true;
        }
        return false;
    }
    if (handleShortcut(msg)) {
        return true;
    }
    // With no control focused the window itself gets the keys, as system keys; Alt+Esc is not Esc.
    bool escape = msg.wParam == VK_ESCAPE &&
                  (msg.message == WM_KEYDOWN || (msg.message == WM_SYSKEYDOWN && !(msg.lParam & (1 << 29))));
    if (escape) {
        // An open drop-down list takes Esc for closing itself.
        for (HWND box : {组合框1_.hwnd(), 组合框操作_.hwnd()}) {
            if (box && SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0)) {
                return false;
            }
        }
        SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        return true;
    }
    return IsDialogMessageW(hwnd_, &msg) != 0;
}

void Win32MainWindow::runPendingEvents() {
    MSG msg;
    // The queue as it is now: input that keeps arriving meanwhile waits for the next run.
    int left = 1000;
    while (hwnd_ && left-- > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The main loop is the one to end.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

void Win32MainWindow::dispatch(MSG& msg) {
    bool handled = false;
    // The keys' handlers run outside any window procedure: the same rule holds for them.
    contained([&] { handled = preTranslate(msg); });
    if (!handled) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void runMessageLoop(Win32MainWindow& window) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        window.dispatch(msg);
    }
}

}  // namespace tessivar::ui::win32
