#pragma once
// What every window of the tool is built on: its class, the one window procedure that reaches the
// window's object, and the one rule for a handler that throws.
//
// The rule: nothing unwinds through USER32 or out of the message loop. What a handler throws stops in
// windowProc (or, for the loop's own key handling, in contained) and is let go there: the message is
// answered as DefWindowProcW answers it, except WM_NCCREATE and WM_CREATE, which fail the creation, as
// a window half made is worse than none. The logic's handlers have already said what failed in 标签2
// where they could; here nothing more can be told.

#include <windows.h>

#include <string>

namespace tessivar::ui::win32 {

// The icon of the tool in its resources.
inline constexpr int kIconId = 1;

// Runs f under the rule above: false when it threw.
template <class F>
bool contained(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        return false;
    }
}

// A window's outer rectangle and style as CreateWindowExW takes them.
struct WindowShape {
    DWORD exStyle;
    DWORD style;
    int left, top, width, height;
};

class WindowBase {
public:
    WindowBase() = default;
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // Null before create and once the window has been destroyed.
    [[nodiscard]] HWND hwnd() const { return hwnd_; }

protected:
    // Registers className once per process (the tool's icon, the arrow, the dialog face) and creates the
    // window with this object behind it; its messages reach handleMessage from WM_NCCREATE on. Null when
    // either fails.
    HWND createWindow(const wchar_t* className, const std::wstring& title, const WindowShape& shape, HWND owner);
    virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // After WM_NCDESTROY, with hwnd_ cleared: the handles of the window's children are gone too.
    virtual void windowGone() {}

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace tessivar::ui::win32
