#include "ui/win32/main_window_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/about_win.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/drop_target_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessivarMainWindow";

// Anything thrown by the logic stops here: it must not unwind through USER32.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

// The standard file dialog over filter, starting at suggested; the chosen path as UTF-8, empty when
// cancelled. Long paths are allowed: the buffer is the longest a path can be.
std::string runFileDialog(HWND owner, const std::wstring& filter, const std::string& suggested, DWORD flags,
                          const wchar_t* defaultExtension, BOOL(WINAPI* run)(LPOPENFILENAMEW),
                          const std::wstring& title = {}, const std::wstring& folder = {}) {
    std::vector<wchar_t> path(32768, L'\0');
    const std::wstring start = utf8ToWide(suggested);
    if (start.size() < path.size()) {
        std::copy(start.begin(), start.end(), path.begin());
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrDefExt = defaultExtension;
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
    if (!run(&dialog)) {
        return {};
    }
    return wideToUtf8(path.data());
}

// The open dialog, for pool files first (the source also takes code lists), titled for its side and
// starting in folder, else in the 通达信 pool folder, else in Documents.
std::string chooseFileToOpen(HWND owner, Side side, const std::string& folder) {
    std::wstring filter;
    if (side == Side::Source) {
        filter = utf8ToWide(texts::kPoolOrListFiles) + L'\0' + L"*.xml;*.blk;*.txt;*.csv" + L'\0';
    }
    filter +=
        utf8ToWide(texts::kXmlFiles) + L'\0' + L"*.xml" + L'\0' + utf8ToWide(texts::kAllFiles) + L'\0' + L"*.*" + L'\0';
    std::wstring title = utf8ToWide(side == Side::Source ? texts::kOpenSourceTitle : texts::kOpenTargetTitle);
    return runFileDialog(owner, filter, {}, OFN_FILEMUSTEXIST, nullptr, GetOpenFileNameW, title,
                         utf8ToWide(folder.empty() ? defaultOpenFolder() : folder));
}

// The save dialog for 导出…: the three list formats and the workbook, the first one's extension added when
// none is typed.
std::string chooseFileToSave(HWND owner, const std::string& name) {
    std::wstring filter = utf8ToWide(texts::kBlkFiles) + L'\0' + L"*.blk" + L'\0' + utf8ToWide(texts::kTxtFiles) +
                          L'\0' + L"*.txt" + L'\0' + utf8ToWide(texts::kCsvFiles) + L'\0' + L"*.csv" + L'\0' +
                          utf8ToWide(texts::kXlsxFiles) + L'\0' + L"*.xlsx" + L'\0';
    return runFileDialog(owner, filter, name, OFN_OVERWRITEPROMPT, L"blk", GetSaveFileNameW);
}

// Exact when the text converts; otherwise false, with what does not convert replaced for display.
bool poolTextToUtf8(std::string_view bytes, std::string& utf8) {
    if (gbkToUtf8(bytes, utf8)) {
        return true;
    }
    utf8 = gbkToUtf8(bytes);
    return false;
}

}  // namespace

Win32MainWindow::Win32MainWindow(ToolTables& tables, SettingsFile* settings)
    : controls_{标签1_,
                组合框1_,
                标签7_,
                组合框操作_,
                按钮1_,
                标签3_,
                合并点击1_,
                合并点击2_,
                列表框来源_,
                列表框目标_,
                选择框1_,
                标签4_,
                标签5_,
                markedMessage_,
                按钮2_,
                标签10_,
                标签11_,
                sourceReceiver_,
                targetReceiver_,
                [this] { runPendingEvents(); },
                [this] {
                    if (hwnd_) {
                        DestroyWindow(hwnd_);
                    }
                },
                [this](Side side, const std::string& folder) {
                    return hwnd_ ? chooseFileToOpen(hwnd_, side, folder) : std::string();
                },
                [this](bool busy) { setBusy(busy); },
                [] { MessageBeep(MB_ICONWARNING); },
                nullptr,
                [this](StockListing listing) { showStocks(std::move(listing)); },
                [this](const std::string& name) { return hwnd_ ? chooseFileToSave(hwnd_, name) : std::string(); },
                [](std::string_view bytes, std::string& utf8) { return poolTextToUtf8(bytes, utf8); },
                [](const std::string& utf8) { return utf8ToGbk(utf8); },
                [this](const std::string& question) { return confirm(question); },
                [this](HistoryListing listing) { showHistory(std::move(listing)); }},
      logic_(controls_, tables) {
    settings_ = settings;
    logic_.useSettings(settings);
    sourceReceiver_.registerDropTarget = [this](NativeWindow w) {
        return registerDropTarget(Side::Source, static_cast<HWND>(w));
    };
    targetReceiver_.registerDropTarget = [this](NativeWindow w) {
        return registerDropTarget(Side::Target, static_cast<HWND>(w));
    };
}

Win32MainWindow::~Win32MainWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
    revokeDropTargets();
    for (HMENU menu : {sourceMenu_, targetMenu_, executeMenu_}) {
        if (menu) {
            DestroyMenu(menu);
        }
    }
    for (HICON icon : {bigIcon_, smallIcon_, failureIconImage_}) {
        if (icon) {
            DestroyIcon(icon);
        }
    }
    if (font_) {
        DeleteObject(font_);
    }
    if (sourceHeadingBrush_) {
        DeleteObject(sourceHeadingBrush_);
    }
    if (targetHeadingBrush_) {
        DeleteObject(targetHeadingBrush_);
    }
}

bool Win32MainWindow::create(int showCommand) {
    if (hwnd_ || !registerToolWindowClass(kWindowClass, &Win32MainWindow::windowProc)) {
        return false;
    }
    // Made hidden at the system's DPI; laid out for the DPI of the monitor it is on before it shows.
    dpi_ = systemDpi();
    HWND hwnd = CreateWindowExW(kWindowExStyle, kWindowClass, utf8ToWide(texts::kTitle).c_str(), kWindowStyle, 0, 0,
                                scaled(kWindowWidth, dpi_), scaled(kWindowHeight, dpi_), nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
    if (!hwnd) {
        return false;
    }
    applyDpi(windowDpi(hwnd));
    if (placeAsRemembered()) {
        ShowWindow(hwnd, showCommand);
        UpdateWindow(hwnd);
        return true;
    }

    RECT outer;
    GetWindowRect(hwnd, &outer);
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + ((work.right - work.left) - width) / 2;
    int y = work.top + ((work.bottom - work.top) - height) / 2;
    if (x < work.left) {
        x = work.left;
    }
    if (y < work.top) {
        y = work.top;
    }
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centred on a monitor of another DPI, the window is laid out for that one.
    int placed = windowDpi(hwnd);
    if (placed != dpi_) {
        applyDpi(placed);
    }
    ShowWindow(hwnd, showCommand);
    UpdateWindow(hwnd);
    return true;
}

void Win32MainWindow::setBusy(bool busy) {
    busy_ = busy;
    if (!hwnd_) {
        return;
    }
    POINT at;
    if (!GetCursorPos(&at)) {
        return;
    }
    HWND under = WindowFromPoint(at);
    if (under == hwnd_ || IsChild(hwnd_, under)) {
        SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
    }
}

void Win32MainWindow::showContextMenu(HWND list, LPARAM at) {
    Side side = list == 列表框来源_.hwnd() ? Side::Source : Side::Target;
    HMENU menu = contextMenu(side);
    if (!menu) {
        return;
    }
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    bool byKey = p.x == -1 && p.y == -1;
    if (!byKey) {
        // The line under the mouse is selected first, as a left click would, so the menu acts on it.
        POINT inList = p;
        ScreenToClient(list, &inList);
        LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
        RECT item{};
        // Below the last line the nearest line is given: that is no click on a line.
        if (HIWORD(hit) == 0 &&
            SendMessageW(list, LB_GETITEMRECT, LOWORD(hit), reinterpret_cast<LPARAM>(&item)) != LB_ERR &&
            PtInRect(&item, inList)) {
            guarded([this, side, hit] { logic_.onListRightClicked(side, static_cast<int>(LOWORD(hit))); });
        }
    }
    bool source = side == Side::Source;
    auto enable = [menu](int command, bool on) {
        EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    // A modal dialog inside a running transfer would stall it.
    enable(source ? kIdOpenSource : kIdOpenTarget, logic_.canOpenFile());
    enable(source ? kIdStocksSource : kIdStocksTarget, logic_.canShowStocks(side));
    enable(source ? kIdExportSource : kIdExportTarget, logic_.canExport(side));
    enable(source ? kIdUndoSource : kIdUndo, logic_.canUndo(side));
    enable(source ? kIdHistorySource : kIdHistoryTarget, logic_.canShowHistory(side));
    fillRecentMenu(side);
    if (byKey) {
        // The menu key: at the selected line, or at the list's top corner.
        RECT item{};
        int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        if (selected < 0 || SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(selected),
                                         reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
            item = RECT{0, 0, 0, 0};
        }
        p = POINT{item.left + scaled(8, dpi_), item.top + scaled(8, dpi_)};
        ClientToScreen(list, &p);
    }
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd_, nullptr);
}

void Win32MainWindow::showExecuteMenu(LPARAM at) {
    if (!executeMenu_) {
        return;
    }
    EnableMenuItem(executeMenu_, kIdPreview, MF_BYCOMMAND | (logic_.canPreview() ? MF_ENABLED : MF_GRAYED));
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (p.x == -1 && p.y == -1) {
        // The menu key: below the button's top corner.
        p = POINT{scaled(8, dpi_), scaled(8, dpi_)};
        ClientToScreen(按钮1_.hwnd(), &p);
    }
    TrackPopupMenu(GetSubMenu(executeMenu_, 0), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd_,
                   nullptr);
}

LRESULT CALLBACK Win32MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    LRESULT result = self->handleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

LRESULT Win32MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if (!createControls()) {
                return -1;  // CreateWindowExW then fails, and the tool reports it
            }
            addAboutItem(hwnd_);
            guarded([this] { logic_.onMainWindowCreated(); });
            return 0;
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_SYSCOMMAND:
            // A modal box inside a running transfer would stall it.
            if (logic_.canOpenFile() && onAboutCommand(hwnd_, wParam)) {
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            // Laid out for the new monitor's DPI, at the place the system suggests.
            applyDpi(HIWORD(wParam));
            if (auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
                SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        }
        case WM_SETCURSOR:
            if (busy_ && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_CONTEXTMENU: {
            auto list = reinterpret_cast<HWND>(wParam);
            if (list && (list == 列表框来源_.hwnd() || list == 列表框目标_.hwnd())) {
                showContextMenu(list, lParam);
                return 0;
            }
            if (list && list == 按钮1_.hwnd()) {
                showExecuteMenu(lParam);
                return 0;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
            return labelColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLORLISTBOX: {
            auto control = reinterpret_cast<HWND>(lParam);
            if (control != 列表框来源_.hwnd() && control != 列表框目标_.hwnd()) {
                break;
            }
            auto dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        case WM_ACTIVATE:
            // Remember the focused control, so that coming back to the window returns to it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd_, focus)) {
                    lastFocus_ = focus;
                }
            }
            break;
        case WM_SETFOCUS: {
            HWND focus = lastFocus_;
            if (!focus || !IsWindow(focus) || !IsWindowEnabled(focus)) {
                focus = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            }
            if (focus) {
                SetFocus(focus);
            }
            return 0;
        }
        case WM_CLOSE:
            // The logic decides: at once, or once a running transfer has ended.
            guarded([this] { logic_.requestClose(); });
            return 0;
        case WM_DESTROY:
            rememberPlace();
            revokeDropTargets();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            detachControls();
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void Win32MainWindow::onCommand(int id, int code, HWND from) {
    switch (id) {
        case IDCANCEL:  // Esc through the dialog keyboard handling
            guarded([this] { logic_.requestClose(); });
            return;
        case kId按钮1:
            // A disabled button ignores clicks, also a click that reaches it from the keyboard.
            if (code == BN_CLICKED && from && IsWindowEnabled(from)) {
                guarded([this] { logic_.executeTransfer(); });
            }
            return;
        case kId按钮2:
            if (code == BN_CLICKED) {
                guarded([this] { logic_.onClearClicked(); });
            }
            return;
        case kId选择框1:
            if (code == BN_CLICKED) {
                guarded([this] { logic_.onSyncClicked(); });
            }
            return;
        case kId组合框1:
            if (code == CBN_SELCHANGE) {
                guarded([this] { logic_.onLayoutChanged(); });
            }
            return;
        case kId列表框来源:
            if (code == LBN_SELCHANGE) {
                guarded([this] { logic_.onSourcePoolSelected(); });
            } else if (code == LBN_DBLCLK) {
                guarded([this] { logic_.onListDoubleClicked(Side::Source); });
            }
            return;
        case kId列表框目标:
            if (code == LBN_SELCHANGE) {
                guarded([this] { logic_.onTargetPoolSelected(); });
            } else if (code == LBN_DBLCLK) {
                guarded([this] { logic_.onListDoubleClicked(Side::Target); });
            }
            return;
        case kIdStocksSource:
        case kIdStocksTarget:
            guarded([this, id] { logic_.onShowStocks(id == kIdStocksSource ? Side::Source : Side::Target); });
            return;
        case kId预览:
            if (code == BN_CLICKED) {
                guarded([this] { logic_.onPreview(); });
            }
            return;
        case kIdPreview:
            guarded([this] { logic_.onPreview(); });
            return;
        case kIdUndo:
        case kIdUndoSource:
            guarded([this, id] { logic_.onUndo(id == kIdUndoSource ? Side::Source : Side::Target); });
            return;
        case kIdHistorySource:
        case kIdHistoryTarget:
            guarded([this, id] { logic_.onShowHistory(id == kIdHistorySource ? Side::Source : Side::Target); });
            return;
        case kIdExportSource:
        case kIdExportTarget:
            guarded([this, id] { logic_.onExportPool(id == kIdExportSource ? Side::Source : Side::Target); });
            return;
        case kIdOpenSource:
            guarded([this] { logic_.onOpenFile(Side::Source); });
            return;
        case kIdOpenTarget:
            guarded([this] { logic_.onOpenFile(Side::Target); });
            return;
        default:
            if (id >= kIdRecentSource && id < kIdRecentTarget + static_cast<int>(kRecentFilesKept)) {
                Side side = id < kIdRecentTarget ? Side::Source : Side::Target;
                auto index = static_cast<std::size_t>(id - (side == Side::Source ? kIdRecentSource : kIdRecentTarget));
                guarded([this, side, index] { logic_.onOpenRecent(side, index); });
            }
            return;
    }
}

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

void Win32MainWindow::detachControls() {
    tooltip_ = nullptr;  // a window owned by this one, gone with it
    for (Win32Label* l :
         {&标签1_, &标签7_, &标签3_, &合并点击1_, &合并点击2_, &标签4_, &标签5_, &标签2_, &标签10_, &标签11_}) {
        l->attach(nullptr);
    }
    组合框1_.attach(nullptr);
    组合框操作_.attach(nullptr);
    按钮1_.attach(nullptr);
    按钮2_.attach(nullptr);
    列表框来源_.attach(nullptr);
    列表框目标_.attach(nullptr);
    选择框1_.attach(nullptr);
    lastFocus_ = nullptr;
}

void Win32MainWindow::showStocks(StockListing listing) {
    if (!hwnd_) {
        return;
    }
    // Windows closed meanwhile leave their objects behind; they go now.
    std::erase_if(stockWindows_, [](const std::unique_ptr<Win32StockWindow>& w) { return w->hwnd() == nullptr; });
    auto window = std::make_unique<Win32StockWindow>(std::move(listing));
    if (window->create(hwnd_, dpi_)) {
        stockWindows_.push_back(std::move(window));
    }
}

bool Win32MainWindow::confirm(const std::string& question) {
    HWND owner = hwnd_;
    HWND active = GetActiveWindow();
    if (active && (active == hwnd_ || GetWindow(active, GW_OWNER) == hwnd_)) {
        owner = active;
    }
    return MessageBoxW(owner, utf8ToWide(question).c_str(), utf8ToWide(texts::kTitle).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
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
        std::move(listing), [this](const std::string& file, const std::string& version) {
            guarded([this, &file, &version] { logic_.onRestoreVersion(file, version); });
        });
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
            guarded([this, side] { logic_.onListDoubleClicked(side); });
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
        if (!preTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void runMessageLoop(Win32MainWindow& window) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!window.preTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace tessivar::ui::win32
