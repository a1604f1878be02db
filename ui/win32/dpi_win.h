#pragma once
// The window's DPI on every Windows from 7 on: the per-monitor calls where the system has them, the
// screen's DPI elsewhere. Layout values are given at 96 DPI and scaled by these.

#include <windows.h>

namespace tessivar::ui::win32 {

inline constexpr int kBaseDpi = 96;

// value (at 96 DPI) at dpi, rounded.
inline int scaled(int value, int dpi) {
    return MulDiv(value, dpi, kBaseDpi);
}

// The DPI of the screen the process was started for (what GDI's stock objects are sized for).
int systemDpi();
// The DPI of the monitor the window is on, or the system's where that cannot be asked.
int windowDpi(HWND hwnd);
// A system metric at dpi.
int metricForDpi(int index, int dpi);
// The outer rectangle of a window of that style whose client area is client, at dpi.
RECT outerRectForDpi(RECT client, DWORD style, DWORD exStyle, int dpi);

}  // namespace tessivar::ui::win32
