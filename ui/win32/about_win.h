#pragma once
// 关于 in the main window's system menu: the version and the commit the tool was built from.

#include <windows.h>

#include <string>

namespace tessivar::ui::win32 {

// The item's command: a multiple of 16 below 0xF000, as the system keeps the low four bits of a system
// command for itself.
inline constexpr UINT kIdAbout = 0x0110;

// "Tessivar 0.1.0（提交 1a2b3c4）".
std::wstring aboutText();

// Puts 关于 at the end of the window's system menu.
void addAboutItem(HWND window);

// Shows the about box when a WM_SYSCOMMAND is the item's; whether it was.
bool onAboutCommand(HWND window, WPARAM command);

}  // namespace tessivar::ui::win32
