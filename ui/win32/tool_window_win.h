#pragma once
// What the tool's secondary windows (the stock and the history window) do alike: their window procedure,
// how they open beside their owner, and how they follow a change of DPI.

#include <windows.h>

#include <string>

#include "platform/text.h"
#include "ui/win32/dpi_win.h"

namespace tessivar::ui::win32 {

// Where a secondary window opens, at 96 DPI: down and right of its owner's corner by offset.
struct ToolWindowPlace {
    const wchar_t* className;
    DWORD exStyle;
    int offset;
    int width;
    int height;
};

// Creates window's window (its object reaches toolWindowProc) beside owner at the DPI it was given, lays
// it out again for the DPI of the screen it lands on, and shows it with its list focused. False when it
// cannot be made.
template <class Window>
bool openToolWindow(Window& window, const ToolWindowPlace& place, const std::string& title, HWND owner) {
    RECT ownerRect{};
    if (owner) {
        GetWindowRect(owner, &ownerRect);
    }
    const int offset = scaled(place.offset, window.dpi());
    HWND hwnd = CreateWindowExW(place.exStyle, place.className, utf8ToWide(title).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, ownerRect.left + offset, ownerRect.top + offset,
                                scaled(place.width, window.dpi()), scaled(place.height, window.dpi()), owner, nullptr,
                                GetModuleHandleW(nullptr), &window);
    if (!hwnd) {
        return false;
    }
    if (int placed = windowDpi(hwnd); placed != window.dpi()) {
        window.applyDpi(placed);
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetFocus(window.list());
    return true;
}

// WM_DPICHANGED: laid out for the new DPI, at the place and size the system suggests.
template <class Window>
void followDpiChange(Window& window, HWND hwnd, WPARAM wParam, LPARAM lParam) {
    window.applyDpi(HIWORD(wParam));
    if (auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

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
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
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
