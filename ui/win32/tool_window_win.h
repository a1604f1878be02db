#pragma once
// The window procedure of the tool's secondary windows (the stock and the history window).

#include <windows.h>

namespace tessivar::ui::win32 {

// Routes a window's messages to the object CreateWindowExW was given: taken at WM_NCCREATE, let go at
// WM_NCDESTROY, when forgetWindow clears the handles it kept. Nothing may unwind through USER32, so a
// handler that throws leaves its message to DefWindowProcW.
template <class Window>
LRESULT CALLBACK toolWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    try {
        result = self->handleMessage(message, wParam, lParam);
    } catch (...) {
        result = DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->forgetWindow();
    }
    return result;
}

}  // namespace tessivar::ui::win32
