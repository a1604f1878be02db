#pragma once
// 添加… of the stock window: a small modal box with a multi-line field for codes, made from an in-memory
// template so that it needs no resource.

#include <windows.h>

#include <string>

namespace tessivar::ui::win32 {

// The text typed (UTF-8), empty when cancelled or left empty.
std::string askForCodes(HWND owner, const std::string& title, const std::string& prompt);

}  // namespace tessivar::ui::win32
