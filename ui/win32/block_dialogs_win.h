#pragma once
// The small boxes the block commands need: a one-line name, 继续 / 取消, and the folder dialog.

#include <windows.h>

#include <string>

namespace tessivar::ui::win32 {

// A modal box asking for one line of text (prompt and initial UTF-8): the text, empty when cancelled.
std::string askTextBox(HWND owner, const std::string& prompt, const std::string& initial);

// A warning box with 继续 and 取消, 取消 the default: true for 继续.
bool askContinueBox(HWND owner, const std::string& warning);

// The system's folder dialog titled title: the chosen folder (UTF-8), empty when cancelled.
std::string chooseFolderBox(HWND owner, const std::string& title);

}  // namespace tessivar::ui::win32
