#include "ui/win32/main_window_win.h"

#include <array>
#include <string>

#include "transfer/transfer.h"
#include "ui/texts.h"
#include "ui/win32/drop_target_win.h"
#include "ui/win32/gui_font_win.h"
#include "ui/win32/text_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessivarMainWindow";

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

HWND createChild(HWND parent, HFONT font, const wchar_t* className, DWORD style, DWORD exStyle, int id, int x, int y,
                 int width, int height) {
    HWND child = CreateWindowExW(exStyle, className, L"", style, x, y, width, height, parent,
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
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace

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
                }},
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
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + ((work.right - work.left) - kWindowWidth) / 2;
    int y = work.top + ((work.bottom - work.top) - kWindowHeight) / 2;
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;

    // Fixed frame with the system menu and close box only: no minimise, maximise or sizing.
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, utf8ToWide(texts::kTitle).c_str(), style, x, y,
                                kWindowWidth, kWindowHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd)
        return false;
    ShowWindow(hwnd, showCommand);
    UpdateWindow(hwnd);
    return true;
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
    font_ = createGuiFont();
    sourceHeadingBrush_ = CreateSolidBrush(kMagenta);
    targetHeadingBrush_ = CreateSolidBrush(kRed);

    struct LabelSpec {
        Win32Label& label;
        int id;
        int x, y, width, height;
        std::string_view caption;
        bool centred;
    };
    const std::array<LabelSpec, 10> labels{{
        {标签1_, kId标签1, 27, 25, 80, 24, texts::k标签1, false},
        {标签7_, kId标签7, 338, 24, 53, 24, texts::k标签7, false},
        {标签3_, kId标签3, 26, 56, 342, 24, texts::k标签3, false},
        {合并点击1_, kId合并点击1, 24, 87, 248, 16, texts::k合并点击1, false},
        {合并点击2_, kId合并点击2, 336, 88, 248, 16, texts::k合并点击2, false},
        {标签4_, kId标签4, 56, 376, 184, 16, texts::k标签4, true},
        {标签5_, kId标签5, 364, 376, 184, 16, texts::k标签5, true},
        {标签2_, kId标签2, 24, 400, 456, 24, texts::k标签2, false},
        {标签10_, kId标签10, 24, 434, 552, 24, texts::k标签10, false},
        {标签11_, kId标签11, 24, 459, 552, 24, texts::k标签11, false},
    }};

    constexpr DWORD dropDownStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    constexpr DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // Lines stay in the order added; tabs expand; no integral height, so the list keeps its size.
    constexpr DWORD listStyle =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT;

    auto label = [&](const LabelSpec& s) {
        DWORD style = kLabelStyle | (s.centred ? SS_CENTER : SS_LEFT);
        HWND h = createChild(hwnd_, font_, L"STATIC", style, 0, s.id, s.x, s.y, s.width, s.height);
        s.label.attach(h);
        s.label.setCaption(text(s.caption));
        return h != nullptr;
    };
    bool ok = true;
    // Created in the order of the table: it is the tab order too.
    ok &= label(labels[0]);
    组合框1_.attach(createChild(hwnd_, font_, L"COMBOBOX", dropDownStyle, 0, kId组合框1, 67, 28, 152, kDropDownHeight));
    ok &= label(labels[1]);
    组合框操作_.attach(
        createChild(hwnd_, font_, L"COMBOBOX", dropDownStyle, 0, kId组合框操作, 393, 27, 88, kDropDownHeight));
    按钮1_.attach(createChild(hwnd_, font_, L"BUTTON", buttonStyle, 0, kId按钮1, 496, 20, 88, 32));
    ok &= label(labels[2]);
    ok &= label(labels[3]);
    ok &= label(labels[4]);
    列表框来源_.attach(
        createChild(hwnd_, font_, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, kId列表框来源, 24, 108, 248, 260));
    列表框目标_.attach(
        createChild(hwnd_, font_, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, kId列表框目标, 336, 108, 248, 260));
    选择框1_.attach(createChild(hwnd_, font_, L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                                kId选择框1, 280, 344, 48, 24));
    ok &= label(labels[5]);
    ok &= label(labels[6]);
    ok &= label(labels[7]);
    按钮2_.attach(createChild(hwnd_, font_, L"BUTTON", buttonStyle, 0, kId按钮2, 504, 392, 80, 32));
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
        case kId列表框来源:
            if (code == LBN_SELCHANGE)
                guarded([this] { logic_.onSourcePoolSelected(); });
            return;
        case kId列表框目标:
            if (code == LBN_SELCHANGE)
                guarded([this] { logic_.onTargetPoolSelected(); });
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
    while (hwnd_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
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
