#pragma once
// What the tool's secondary windows (the stock and the history window) do alike: how they open beside
// their owner, and how they follow a change of DPI.

#include <windows.h>

#include <string>

#include "ui/win32/window_base_win.h"

namespace tessivar::ui::win32 {

// Where a secondary window opens, at 96 DPI: down and right of its owner's corner by offset.
struct ToolWindowPlace {
    const wchar_t* className;
    DWORD exStyle;
    int offset;
    int width;
    int height;
};

class ToolWindow : public WindowBase {
public:
    [[nodiscard]] int dpi() const { return dpi_; }
    // The control that has the focus when the window opens.
    [[nodiscard]] virtual HWND list() const = 0;
    virtual void applyDpi(int dpi) = 0;

protected:
    // Creates the window beside owner at dpi, lays it out again for the DPI of the screen it lands on,
    // and shows it with its list focused. False when it cannot be made.
    bool open(const ToolWindowPlace& place, const std::string& title, HWND owner, int dpi);
    // WM_DPICHANGED: laid out for the new DPI, at the place and size the system suggests.
    void followDpiChange(WPARAM wParam, LPARAM lParam);

    int dpi_ = 96;
};

}  // namespace tessivar::ui::win32
