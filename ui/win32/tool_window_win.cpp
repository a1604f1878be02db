/*
 * Opens a secondary window beside its owner and keeps it laid out for the DPI of its screen.
 * Creation uses the caller's DPI, and applyDpi then corrects the layout if the window landed on a
 * screen with another one.
 */
#include "ui/win32/tool_window_win.h"

#include "platform/text.h"
#include "ui/win32/dpi_win.h"

namespace tessivar::ui::win32 {

bool ToolWindow::open(const ToolWindowPlace& place, const std::string& title, HWND owner, int dpi) {
    if (hwnd_) {
        return false;
    }
    // Set before creation, because the window's first messages arrive while createWindow is still
    // running.
    dpi_ = dpi;
    RECT ownerRect{};
    if (owner) {
        GetWindowRect(owner, &ownerRect);
    }
    const int offset = scaled(place.offset, dpi_);
    const WindowShape shape{place.exStyle,
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            ownerRect.left + offset,
                            ownerRect.top + offset,
                            scaled(place.width, dpi_),
                            scaled(place.height, dpi_)};
    HWND hwnd = createWindow(place.className, utf8ToWide(title), shape, owner);
    if (!hwnd) {
        return false;
    }
    if (int placed = windowDpi(hwnd); placed != dpi_) {
        applyDpi(placed);
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetFocus(list());
    return true;
}

void ToolWindow::followDpiChange(WPARAM wParam, LPARAM lParam) {
    // WM_DPICHANGED carries the new DPI in wParam and the suggested outer rectangle in lParam.
    applyDpi(HIWORD(wParam));
    if (auto* suggested = reinterpret_cast<const RECT*>(lParam); suggested && hwnd_) {
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace tessivar::ui::win32
