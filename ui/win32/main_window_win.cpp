#include "ui/win32/main_window_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <array>
#include <string>
#include <vector>

#include "transfer/transfer.h"
#include "ui/texts.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/drop_target_win.h"
#include "ui/win32/gui_font_win.h"
#include "ui/win32/text_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessivarMainWindow";

// The icon of the tool in its resources.
constexpr int kIconId = 1;

// Fixed frame with the system menu and close box only: no minimise, maximise or sizing.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// One line, vertically centred, cut off with an ellipsis rather than wrapped; "&" is no mnemonic.
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS;

// The dropped-down part of a drop-down list: room for every entry. The closed box takes the height
// its font needs, whatever is given here.
constexpr int kDropDownHeight = 200;

const Placement& placementOf(int id) {
    for (const Placement& p : kPlacements) {
        if (p.id == id)
            return p;
    }
    return kPlacements[0];
}

// Anything thrown by the logic stops here: it must not unwind through USER32.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

std::string text(std::string_view s) {
    return std::string(s);
}

HWND createChild(HWND parent, HFONT font, const wchar_t* className, DWORD style, DWORD exStyle, int id, int dpi) {
    const Placement& p = placementOf(id);
    bool dropDown = std::wstring_view(className) == L"COMBOBOX";
    HWND child = CreateWindowExW(exStyle, className, L"", style, scaled(p.left, dpi), scaled(p.top, dpi),
                                 scaled(p.width, dpi), scaled(dropDown ? kDropDownHeight : p.height, dpi), parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (child)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

bool registerWindowClass(WNDPROC windowProc) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kWindowClass, &existing))
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
    if (!wc.hIcon)
        wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
}

// The standard open dialog, for pool files first; the chosen path as UTF-8, empty when cancelled.
std::string chooseFileToOpen(HWND owner) {
    std::wstring filter =
        utf8ToWide(texts::kXmlFiles) + L'\0' + L"*.xml" + L'\0' + utf8ToWide(texts::kAllFiles) + L'\0' + L"*.*" + L'\0';
    // Long paths are allowed: the buffer is the longest a path can be.
    std::vector<wchar_t> path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return {};
    return wideToUtf8(path.data());
}

}  // namespace

const Placement kPlacements[17] = {
    {kId标签1, 27, 25, 80, 24},          {kId组合框1, 67, 28, 152, 20},    {kId标签7, 338, 24, 53, 24},
    {kId组合框操作, 393, 27, 88, 24},    {kId按钮1, 496, 20, 88, 32},      {kId标签3, 26, 56, 342, 24},
    {kId合并点击1, 24, 87, 248, 16},     {kId合并点击2, 336, 88, 248, 16}, {kId列表框来源, 24, 108, 248, 260},
    {kId列表框目标, 336, 108, 248, 260}, {kId选择框1, 280, 344, 48, 24},   {kId标签4, 56, 376, 184, 16},
    {kId标签5, 364, 376, 184, 16},       {kId标签2, 24, 400, 456, 24},     {kId按钮2, 504, 392, 80, 32},
    {kId标签10, 24, 434, 552, 24},       {kId标签11, 24, 459, 552, 24},
};

Win32MainWindow::Win32MainWindow(ToolTables& tables)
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
                标签2_,
                按钮2_,
                标签10_,
                标签11_,
                sourceReceiver_,
                targetReceiver_,
                [this] { runPendingEvents(); },
                [this] {
                    if (hwnd_)
                        DestroyWindow(hwnd_);
                },
                [this](Side) { return hwnd_ ? chooseFileToOpen(hwnd_) : std::string(); },
                [this](bool busy) { setBusy(busy); },
                [] { MessageBeep(MB_ICONWARNING); },
                nullptr},
      logic_(controls_, tables) {
    sourceReceiver_.registerDropTarget = [this](NativeWindow w) {
        return registerDropTarget(Side::Source, static_cast<HWND>(w));
    };
    targetReceiver_.registerDropTarget = [this](NativeWindow w) {
        return registerDropTarget(Side::Target, static_cast<HWND>(w));
    };
}

Win32MainWindow::~Win32MainWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
    revokeDropTargets();
    for (HMENU menu : {sourceMenu_, targetMenu_}) {
        if (menu)
            DestroyMenu(menu);
    }
    for (HICON icon : {bigIcon_, smallIcon_}) {
        if (icon)
            DestroyIcon(icon);
    }
    if (font_)
        DeleteObject(font_);
    if (sourceHeadingBrush_)
        DeleteObject(sourceHeadingBrush_);
    if (targetHeadingBrush_)
        DeleteObject(targetHeadingBrush_);
}

bool Win32MainWindow::create(int showCommand) {
    if (hwnd_ || !registerWindowClass(&Win32MainWindow::windowProc))
        return false;
    // Made hidden at the system's DPI; laid out for the DPI of the monitor it is on before it shows.
    dpi_ = systemDpi();
    HWND hwnd = CreateWindowExW(kWindowExStyle, kWindowClass, utf8ToWide(texts::kTitle).c_str(), kWindowStyle, 0, 0,
                                scaled(kWindowWidth, dpi_), scaled(kWindowHeight, dpi_), nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
    if (!hwnd)
        return false;
    applyDpi(windowDpi(hwnd));

    RECT outer;
    GetWindowRect(hwnd, &outer);
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + ((work.right - work.left) - width) / 2;
    int y = work.top + ((work.bottom - work.top) - height) / 2;
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centred on a monitor of another DPI, the window is laid out for that one.
    int placed = windowDpi(hwnd);
    if (placed != dpi_)
        applyDpi(placed);
    ShowWindow(hwnd, showCommand);
    UpdateWindow(hwnd);
    return true;
}

void Win32MainWindow::applyDpi(int dpi) {
    if (!hwnd_ || dpi <= 0)
        return;
    dpi_ = dpi;
    HFONT font = createGuiFont(dpi);
    HDWP moves = BeginDeferWindowPos(static_cast<int>(std::size(kPlacements)));
    for (const Placement& p : kPlacements) {
        HWND child = GetDlgItem(hwnd_, p.id);
        if (!child)
            continue;
        if (font)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        wchar_t className[16] = {};
        GetClassNameW(child, className, 16);
        bool dropDown = _wcsicmp(className, L"ComboBox") == 0;
        int height = scaled(dropDown ? kDropDownHeight : p.height, dpi);
        if (moves)
            moves = DeferWindowPos(moves, child, nullptr, scaled(p.left, dpi), scaled(p.top, dpi), scaled(p.width, dpi),
                                   height, SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(child, nullptr, scaled(p.left, dpi), scaled(p.top, dpi), scaled(p.width, dpi), height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves)
        EndDeferWindowPos(moves);
    if (font) {
        if (font_)
            DeleteObject(font_);
        font_ = font;
    }
    列表框来源_.fontChanged();
    列表框目标_.fontChanged();
    if (tooltip_) {
        SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(kWindowWidth, dpi));
    }

    // The outer size scales; the client area always holds the lowest control, whatever the frame's
    // metrics at this DPI.
    RECT outer;
    GetWindowRect(hwnd_, &outer);
    int width = scaled(kWindowWidth, dpi);
    int height = scaled(kWindowHeight, dpi);
    const Placement& lowest = placementOf(kId标签11);
    RECT needed = outerRectForDpi(
        RECT{0, 0, scaled(lowest.left + lowest.width + 8, dpi), scaled(lowest.top + lowest.height + 4, dpi)},
        kWindowStyle, kWindowExStyle, dpi);
    width = std::max<int>(width, needed.right - needed.left);
    height = std::max<int>(height, needed.bottom - needed.top);
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    setIcons();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32MainWindow::setIcons() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto load = [&](int metric) {
        int size = metricForDpi(metric, dpi_);
        return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, size, size, 0));
    };
    HICON big = load(SM_CXICON);
    HICON small = load(SM_CXSMICON);
    if (big)
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small)
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    for (auto [fresh, kept] : {std::pair{big, &bigIcon_}, std::pair{small, &smallIcon_}}) {
        if (!fresh)
            continue;
        if (*kept)
            DestroyIcon(*kept);
        *kept = fresh;
    }
}

void Win32MainWindow::setBusy(bool busy) {
    busy_ = busy;
    if (!hwnd_)
        return;
    POINT at;
    if (!GetCursorPos(&at))
        return;
    HWND under = WindowFromPoint(at);
    if (under == hwnd_ || IsChild(hwnd_, under))
        SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32MainWindow::showContextMenu(HWND list, LPARAM at) {
    Side side = list == 列表框来源_.hwnd() ? Side::Source : Side::Target;
    HMENU menu = contextMenu(side);
    if (!menu)
        return;
    int command = side == Side::Source ? kIdOpenSource : kIdOpenTarget;
    // A modal dialog inside a running transfer would stall it.
    EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (logic_.canOpenFile() ? MF_ENABLED : MF_GRAYED));
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (p.x == -1 && p.y == -1) {
        // The menu key: at the selected line, or at the list's top corner.
        RECT item{};
        int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        if (selected < 0 || SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(selected),
                                         reinterpret_cast<LPARAM>(&item)) == LB_ERR)
            item = RECT{0, 0, 0, 0};
        p = POINT{item.left + scaled(8, dpi_), item.top + scaled(8, dpi_)};
        ClientToScreen(list, &p);
    }
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd_, nullptr);
}

LRESULT CALLBACK Win32MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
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
            if (!createControls())
                return -1;  // CreateWindowExW then fails, and the tool reports it
            guarded([this] { logic_.onMainWindowCreated(); });
            return 0;
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_DPICHANGED: {
            // Laid out for the new monitor's DPI, at the place the system suggests.
            applyDpi(HIWORD(wParam));
            if (auto* suggested = reinterpret_cast<const RECT*>(lParam))
                SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
            break;
        }
        case WM_CTLCOLORSTATIC:
            return labelColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLORLISTBOX: {
            auto control = reinterpret_cast<HWND>(lParam);
            if (control != 列表框来源_.hwnd() && control != 列表框目标_.hwnd())
                break;
            auto dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, kBlack);
            SetBkColor(dc, kWhite);
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        case WM_ACTIVATE:
            // Remember the focused control, so that coming back to the window returns to it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd_, focus))
                    lastFocus_ = focus;
            }
            break;
        case WM_SETFOCUS: {
            HWND focus = lastFocus_;
            if (!focus || !IsWindow(focus) || !IsWindowEnabled(focus))
                focus = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            if (focus)
                SetFocus(focus);
            return 0;
        }
        case WM_CLOSE:
            // The logic decides: at once, or once a running transfer has ended.
            guarded([this] { logic_.requestClose(); });
            return 0;
        case WM_DESTROY:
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

bool Win32MainWindow::createControls() {
    font_ = createGuiFont(dpi_);
    sourceHeadingBrush_ = CreateSolidBrush(kMagenta);
    targetHeadingBrush_ = CreateSolidBrush(kRed);

    struct LabelSpec {
        Win32Label& label;
        int id;
        std::string_view caption;
        bool centred;
    };
    const std::array<LabelSpec, 10> labels{{
        {标签1_, kId标签1, texts::k标签1, false},
        {标签7_, kId标签7, texts::k标签7, false},
        {标签3_, kId标签3, texts::k标签3, false},
        {合并点击1_, kId合并点击1, texts::k合并点击1, false},
        {合并点击2_, kId合并点击2, texts::k合并点击2, false},
        {标签4_, kId标签4, texts::k标签4, true},
        {标签5_, kId标签5, texts::k标签5, true},
        {标签2_, kId标签2, texts::k标签2, false},
        {标签10_, kId标签10, texts::k标签10, false},
        {标签11_, kId标签11, texts::k标签11, false},
    }};

    constexpr DWORD dropDownStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    constexpr DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // Lines stay in the order added; tabs expand; no integral height, so the list keeps its size; a
    // line wider than the list scrolls sideways.
    constexpr DWORD listStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                                LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT;

    auto label = [&](const LabelSpec& s) {
        DWORD style = kLabelStyle | (s.centred ? SS_CENTER : SS_LEFT);
        // The file labels take the mouse, for the tooltip with the whole path.
        if (s.id == kId标签10 || s.id == kId标签11)
            style |= SS_NOTIFY;
        HWND h = createChild(hwnd_, font_, L"STATIC", style, 0, s.id, dpi_);
        s.label.attach(h);
        s.label.setCaption(text(s.caption));
        return h != nullptr;
    };
    bool ok = true;
    // Created in the order of the table: it is the tab order too.
    ok &= label(labels[0]);
    组合框1_.attach(createChild(hwnd_, font_, L"COMBOBOX", dropDownStyle, 0, kId组合框1, dpi_));
    ok &= label(labels[1]);
    组合框操作_.attach(createChild(hwnd_, font_, L"COMBOBOX", dropDownStyle, 0, kId组合框操作, dpi_));
    按钮1_.attach(createChild(hwnd_, font_, L"BUTTON", buttonStyle, 0, kId按钮1, dpi_));
    ok &= label(labels[2]);
    ok &= label(labels[3]);
    ok &= label(labels[4]);
    列表框来源_.attach(createChild(hwnd_, font_, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, kId列表框来源, dpi_));
    列表框目标_.attach(createChild(hwnd_, font_, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, kId列表框目标, dpi_));
    选择框1_.attach(createChild(hwnd_, font_, L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                                kId选择框1, dpi_));
    ok &= label(labels[5]);
    ok &= label(labels[6]);
    ok &= label(labels[7]);
    按钮2_.attach(createChild(hwnd_, font_, L"BUTTON", buttonStyle, 0, kId按钮2, dpi_));
    ok &= label(labels[8]);
    ok &= label(labels[9]);

    ok &= 组合框1_.hwnd() && 组合框操作_.hwnd() && 按钮1_.hwnd() && 按钮2_.hwnd() && 列表框来源_.hwnd() &&
          列表框目标_.hwnd() && 选择框1_.hwnd();
    if (!ok)
        return false;

    按钮1_.setCaption(text(texts::k按钮1));
    按钮2_.setCaption(text(texts::k按钮2));
    SetWindowTextW(选择框1_.hwnd(), utf8ToWide(texts::k选择框1).c_str());
    组合框1_.addEntry(text(texts::kLayoutTdx), static_cast<int>(PoolFormat::Tdx));
    组合框1_.addEntry(text(texts::kLayoutDzh), static_cast<int>(PoolFormat::Dzh));
    组合框操作_.addEntry(text(texts::kModeOverwrite), static_cast<int>(MergeMode::Overwrite));
    组合框操作_.addEntry(text(texts::kModeAppend), static_cast<int>(MergeMode::Append));
    组合框操作_.addEntry(text(texts::kModeIntersect), static_cast<int>(MergeMode::Intersect));
    列表框来源_.fontChanged();
    列表框目标_.fontChanged();

    // The file labels cut a long path off; the tooltip shows all of it.
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0,
                               0, 0, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tooltip_) {
        SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(kWindowWidth, dpi_));
        标签10_.showCaptionAsTooltip(tooltip_);
        标签11_.showCaptionAsTooltip(tooltip_);
    }

    // One context menu per list.
    std::wstring open = utf8ToWide(texts::kOpenFile);
    for (auto [menu, command] : {std::pair{&sourceMenu_, kIdOpenSource}, std::pair{&targetMenu_, kIdOpenTarget}}) {
        *menu = CreateMenu();
        HMENU popup = CreatePopupMenu();
        if (!*menu || !popup)
            continue;
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(command), open.c_str());
        AppendMenuW(*menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"");
    }
    return true;
}

void Win32MainWindow::onCommand(int id, int code, HWND from) {
    switch (id) {
        case IDCANCEL:  // Esc through the dialog keyboard handling
            guarded([this] { logic_.requestClose(); });
            return;
        case kId按钮1:
            // A disabled button ignores clicks, also a click that reaches it from the keyboard.
            if (code == BN_CLICKED && from && IsWindowEnabled(from))
                guarded([this] { logic_.executeTransfer(); });
            return;
        case kId按钮2:
            if (code == BN_CLICKED)
                guarded([this] { logic_.onClearClicked(); });
            return;
        case kId选择框1:
            if (code == BN_CLICKED)
                guarded([this] { logic_.onSyncClicked(); });
            return;
        case kId组合框1:
            if (code == CBN_SELCHANGE)
                guarded([this] { logic_.onLayoutChanged(); });
            return;
        case kId列表框来源:
            if (code == LBN_SELCHANGE)
                guarded([this] { logic_.onSourcePoolSelected(); });
            return;
        case kId列表框目标:
            if (code == LBN_SELCHANGE)
                guarded([this] { logic_.onTargetPoolSelected(); });
            return;
        case kIdOpenSource:
            guarded([this] { logic_.onOpenFile(Side::Source); });
            return;
        case kIdOpenTarget:
            guarded([this] { logic_.onOpenFile(Side::Target); });
            return;
        default:
            return;
    }
}

LRESULT Win32MainWindow::labelColours(HDC dc, HWND control) {
    struct Colours {
        const Win32Label& label;
        COLORREF text;
        HBRUSH fill;  // null: the dialog face
    };
    const std::array<Colours, 10> colours{{
        {标签1_, kBlue, nullptr},
        {标签7_, kBlue, nullptr},
        {标签3_, kDarkRed, nullptr},
        {合并点击1_, kWhite, sourceHeadingBrush_},
        {合并点击2_, kWhite, targetHeadingBrush_},
        {标签4_, kBlack, nullptr},
        {标签5_, kBlack, nullptr},
        {标签2_, kBlue, nullptr},
        {标签10_, kMagenta, nullptr},
        {标签11_, kRed, nullptr},
    }};
    for (const Colours& c : colours) {
        if (c.label.hwnd() != control)
            continue;
        SetTextColor(dc, c.text);
        if (c.fill) {
            LOGBRUSH brush{};
            GetObjectW(c.fill, sizeof brush, &brush);
            SetBkColor(dc, brush.lbColor);
            return reinterpret_cast<LRESULT>(c.fill);
        }
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // The check box sends this too: it sits on the dialog face.
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

bool Win32MainWindow::registerDropTarget(Side side, HWND list) {
    Registered& slot = side == Side::Source ? sourceTarget_ : targetTarget_;
    if (!list || slot.target)
        return false;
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
        if (!slot->target)
            continue;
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
         {&标签1_, &标签7_, &标签3_, &合并点击1_, &合并点击2_, &标签4_, &标签5_, &标签2_, &标签10_, &标签11_})
        l->attach(nullptr);
    组合框1_.attach(nullptr);
    组合框操作_.attach(nullptr);
    按钮1_.attach(nullptr);
    按钮2_.attach(nullptr);
    列表框来源_.attach(nullptr);
    列表框目标_.attach(nullptr);
    选择框1_.attach(nullptr);
    lastFocus_ = nullptr;
}

bool Win32MainWindow::preTranslate(MSG& msg) {
    if (!hwnd_ || !msg.hwnd || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)))
        return false;
    // Alt+F4 closes whichever control has the focus (a drop-down list would take F4 for itself).
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && (msg.lParam & (1 << 29))) {
        for (HWND box : {组合框1_.hwnd(), 组合框操作_.hwnd()}) {
            if (box && SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0))
                SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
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
    // With no control focused the window itself gets the keys, as system keys; Alt+Esc is not Esc.
    bool escape = msg.wParam == VK_ESCAPE &&
                  (msg.message == WM_KEYDOWN || (msg.message == WM_SYSKEYDOWN && !(msg.lParam & (1 << 29))));
    if (escape) {
        // An open drop-down list takes Esc for closing itself.
        for (HWND box : {组合框1_.hwnd(), 组合框操作_.hwnd()}) {
            if (box && SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0))
                return false;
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
