/*
 * Builds the main window, connects it to the window logic and answers its Windows messages. The
 * constructor hands the logic a set of controls and callbacks, so the logic reaches the screen
 * only through them, while messages travel the other way, from handleMessage into logic_. Creation
 * runs WM_CREATE inside createWindow, so the controls exist and the logic has had its created
 * event before the window is sized, placed and shown. Closing goes through the logic too: WM_CLOSE
 * only asks, and the closeWindow callback destroys the window.
 */
#include "ui/win32/main_window_win.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/process.h"
#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/about_win.h"
#include "ui/win32/block_dialogs_win.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/file_dialogs_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessivarMainWindow";

// Exact when the text converts; otherwise false, with what does not convert replaced for display.
bool poolTextToUtf8(std::string_view bytes, std::string& utf8) {
    if (gbkToUtf8(bytes, utf8)) {
        return true;
    }
    // Replaces whatever the failed attempt left in utf8, so a caller that gets false still has
    // text to show.
    utf8 = gbkToUtf8(bytes);
    return false;
}

}  // namespace

// Members are built in the order the header declares them: the controls and receivers first, then
// controls_, which refers to them, then logic_, which is built from controls_. Moving logic_ or
// controls_ up there would hand out objects not yet constructed. The callbacks capture this, which
// is why the class must not be copied.
Win32MainWindow::Win32MainWindow(ToolTables& tables, SettingsFile* settings)
    : controls_{.标签1 = 标签1_,
                .组合框1 = 组合框1_,
                .标签7 = 标签7_,
                .组合框操作 = 组合框操作_,
                .按钮1 = 按钮1_,
                .标签3 = 标签3_,
                .合并点击1 = 合并点击1_,
                .合并点击2 = 合并点击2_,
                .列表框来源 = 列表框来源_,
                .列表框目标 = 列表框目标_,
                .选择框1 = 选择框1_,
                .标签4 = 标签4_,
                .标签5 = 标签5_,
                .标签2 = markedMessage_,
                .按钮2 = 按钮2_,
                .标签10 = 标签10_,
                .标签11 = 标签11_,
                .sourceReceiver = sourceReceiver_,
                .targetReceiver = targetReceiver_,
                .runPendingEvents = [this] { runPendingEvents(); },
                .closeWindow =
                    [this] {
                        // Destroys directly, because sending WM_CLOSE from here would only ask the
                        // logic again.
                        if (hwnd_) {
                            DestroyWindow(hwnd_);
                        }
                    },
                .chooseFile =
                    [this](Side side, const std::string& folder) {
                        // An empty folder means the side has none of its own. With no window the
                        // answer is an empty path and no dialog opens.
                        return hwnd_ ? chooseFileToOpen(hwnd_, side, folder.empty() ? defaultOpenFolder() : folder)
                                     : std::string();
                    },
                .showBusy = [this](bool busy) { setBusy(busy); },
                .warn = [] { MessageBeep(MB_ICONWARNING); },
                .now = {},  // the steady clock
                .showStocks = [this](StockListing listing) { showStocks(std::move(listing)); },
                .chooseSaveFile =
                    [this](const std::string& name) { return hwnd_ ? chooseFileToSave(hwnd_, name) : std::string(); },
                .fileTextToUtf8 = [](std::string_view bytes, std::string& utf8) { return poolTextToUtf8(bytes, utf8); },
                .utf8ToFileText = [](const std::string& utf8) { return utf8ToGbk(utf8); },
                .confirm = [this](const std::string& question) { return confirm(question); },
                .showHistory = [this](HistoryListing listing) { showHistory(std::move(listing)); },
                .askText = [this](const std::string& prompt,
                                  const std::string& initial) { return askTextBox(dialogOwner(), prompt, initial); },
                .chooseFolder = [this](const std::string& title) { return chooseFolderBox(hwnd_, title); },
                .askContinue = [this](const std::string& warning) { return askContinueBox(dialogOwner(), warning); },
                .tdxRunning = [] { return programRunning(kTdxProgram); },
                .settleStockEdits = [this] { return settleStockEdits(); }},
      logic_(controls_, tables) {
    settings_ = settings;
    logic_.useSettings(settings);
    // The receivers know nothing of sides, so each gets a callback with its side fixed. It returns
    // false for a null list or a side that already has a target.
    sourceReceiver_.registerDropTarget = [this](NativeWindow w) {
        return registerDropTarget(Side::Source, static_cast<HWND>(w));
    };
    targetReceiver_.registerDropTarget = [this](NativeWindow w) {
        return registerDropTarget(Side::Target, static_cast<HWND>(w));
    };
}

Win32MainWindow::~Win32MainWindow() {
    // Destroyed while the members are still alive, since WM_DESTROY comes back into handleMessage,
    // which saves the place and revokes the drop targets.
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
    // Does nothing after a normal WM_DESTROY, because revoking empties both slots.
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
    // The font and brushes go after the window, whose controls may draw with them until then.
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
    if (hwnd_) {
        return false;
    }
    // Made hidden at the system's DPI; laid out for the DPI of the monitor it is on before it shows.
    dpi_ = systemDpi();
    HWND hwnd = createWindow(
        kWindowClass, utf8ToWide(texts::kTitle),
        {kWindowExStyle, kWindowStyle, 0, 0, scaled(kWindowWidth, dpi_), scaled(kWindowHeight, dpi_)}, nullptr);
    if (!hwnd) {
        return false;
    }
    // Sets the final outer size first, since the centring below measures the window.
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
    // The whole primary screen stands in if the work area cannot be read.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A 615 by 518 window on a work area of 1920 by 1040 at the origin lands at x = 1305 / 2 = 652
    // and y = 522 / 2 = 261.
    int x = work.left + ((work.right - work.left) - width) / 2;
    int y = work.top + ((work.bottom - work.top) - height) / 2;
    if (x < work.left) {
        x = work.left;
    }
    // A window taller than the work area gives a negative offset: 518 in 480 gives -19. Starting
    // at the top edge keeps the caption within reach.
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

// The flag serves later WM_SETCURSOR messages, but those come only when the mouse moves, so the
// cursor is also changed here at once. It is left alone when the pointer is over some other
// window.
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

// A case that returns has dealt with the message; one that breaks passes it on to DefWindowProcW.
LRESULT Win32MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if (!createControls()) {
                return -1;  // CreateWindowExW then fails, and the tool reports it
            }
            addAboutItem(hwnd_);
            logic_.onMainWindowCreated();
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
            // Only the position is taken from the suggestion; applyDpi has already set the size.
            if (auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
                SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        }
        case WM_SETCURSOR:
            // A child control offers this message to its parent first, so TRUE here also keeps the
            // wait cursor over the controls. Outside the client area the usual cursors stay.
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
            // Other list boxes keep the system's colours.
            if (control != 列表框来源_.hwnd() && control != 列表框目标_.hwnd()) {
                break;
            }
            auto dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        // Must go on to DefWindowProcW, which gives the window the focus on activation and so
        // leads to WM_SETFOCUS below.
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
            // The remembered control may have been destroyed or disabled meanwhile; the first tab
            // stop then takes the focus.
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
            logic_.requestClose();
            return 0;
        // The parent gets this before its children are destroyed, so the place can still be read
        // and the lists' handles are still valid for revoking. The quit message ends
        // runMessageLoop.
        case WM_DESTROY:
            rememberPlace();
            revokeDropTargets();
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The wrappers are members and outlive the window. Detaching them matters because Windows can
// reuse a handle value for an unrelated window.
void Win32MainWindow::windowGone() {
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

HWND Win32MainWindow::dialogOwner() const {
    // GetActiveWindow sees only this thread's windows, so it is null while another program is in
    // front, and the main window then owns the box.
    HWND active = GetActiveWindow();
    if (active && (active == hwnd_ || GetWindow(active, GW_OWNER) == hwnd_)) {
        return active;
    }
    return hwnd_;
}

bool Win32MainWindow::confirm(const std::string& question) {
    HWND owner = dialogOwner();
    // No is the default button, so a stray Enter does not agree. A box that fails to open returns
    // 0 and also counts as no.
    return MessageBoxW(owner, utf8ToWide(question).c_str(), utf8ToWide(texts::kTitle).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace tessivar::ui::win32
