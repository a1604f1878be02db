/*
 * Ties a USER32 window to its C++ object. The object's pointer travels as the creation parameter,
 * is stored in GWLP_USERDATA at WM_NCCREATE and is cleared at WM_NCDESTROY; hwnd_ is set and
 * cleared at the same two points. In between, windowProc hands each message to handleMessage.
 */
#include "ui/win32/window_base_win.h"

namespace tessivar::ui::win32 {

namespace {

bool registerWindowClass(const wchar_t* className, WNDPROC windowProc) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A second window of the same class finds it registered; registering the name again would
    // fail.
    if (GetClassInfoExW(instance, className, &existing)) {
        return true;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
    if (!wc.hIcon) {
        wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    }
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour passed as a class brush has to be its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace

WindowBase::~WindowBase() {
    // A window still open here can no longer reach the derived object: it closes unheard.
    if (hwnd_) {
        // With the pointer cleared, the messages DestroyWindow sends go to DefWindowProcW. The
        // derived part is already destroyed here, so handleMessage must not be called.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        HWND hwnd = hwnd_;
        hwnd_ = nullptr;
        DestroyWindow(hwnd);
    }
}

HWND WindowBase::createWindow(const wchar_t* className, const std::wstring& title, const WindowShape& shape,
                              HWND owner) {
    if (hwnd_ || !registerWindowClass(className, &WindowBase::windowProc)) {
        return nullptr;
    }
    return CreateWindowExW(shape.exStyle, className, title.c_str(), shape.style, shape.left, shape.top, shape.width,
                           shape.height, owner, nullptr, GetModuleHandleW(nullptr), this);
}

LRESULT CALLBACK WindowBase::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is
    // attached yet.
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (!contained([&] { result = self->handleMessage(message, wParam, lParam); })) {
        if (message == WM_NCCREATE) {
            result = FALSE;
        } else if (message == WM_CREATE) {
            result = -1;
        } else {
            result = DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        // Runs last, after the handler has seen WM_NCDESTROY; nothing below it touches self.
        contained([&] { self->windowGone(); });
    }
    return result;
}

}  // namespace tessivar::ui::win32
