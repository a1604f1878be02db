/*
 * Wraps the DPI-dependent user32 calls so that callers get a usable answer with or without the
 * per-monitor functions. Each wrapper looks its function up on its first call and keeps the
 * pointer, null included, in a local static. Where it is missing, the screen's DPI or the plain
 * user32 call stands in.
 */
#include "ui/win32/dpi_win.h"

namespace tessivar::ui::win32 {

namespace {

// Looked up at run time: user32 has them from Windows 10 (1607) on; earlier systems lack them.
template <class F>
F user32Function(const char* name) {
    // GetModuleHandleW adds no reference to the DLL, so there is nothing to free.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

int systemDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    // A missing screen DC or a zero reading ends as 96, so metricForDpi never divides by zero.
    return dpi > 0 ? dpi : kBaseDpi;
}

int windowDpi(HWND hwnd) {
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        UINT dpi = getDpiForWindow(hwnd);
        if (dpi > 0) {
            return static_cast<int>(dpi);
        }
    }
    return systemDpi();
}

int metricForDpi(int index, int dpi) {
    static const auto getSystemMetricsForDpi = user32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (getSystemMetricsForDpi) {
        return getSystemMetricsForDpi(index, static_cast<UINT>(dpi));
    }
    // The plain metric is in pixels at the system DPI. With that at 96, a 20 pixel metric asked
    // for at 144 gives 20 * 144 / 96 = 30.
    return MulDiv(GetSystemMetrics(index), dpi, systemDpi());
}

RECT outerRectForDpi(RECT client, DWORD style, DWORD exStyle, int dpi) {
    static const auto adjustForDpi = user32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    RECT r = client;
    if (adjustForDpi && adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
        return r;
    }
    // Starts again from client, as a failed call may have altered r.
    r = client;
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return r;
}

}  // namespace tessivar::ui::win32
