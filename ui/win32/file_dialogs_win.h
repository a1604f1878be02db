#pragma once
// The system's open and save dialogs as the main window uses them.

#include <windows.h>

#include <string>

#include "ui/controls.h"

namespace tessivar::ui::win32 {

// The open dialog, for pool files first (the source also takes code lists), titled for its side and
// starting in folder: the chosen path (UTF-8), empty when cancelled.
std::string chooseFileToOpen(HWND owner, Side side, const std::string& folder);

// The save dialog for 导出…, suggesting name: the three list formats, the first one's extension added when
// none is typed. The chosen path (UTF-8), empty when cancelled.
std::string chooseFileToSave(HWND owner, const std::string& name);

}  // namespace tessivar::ui::win32
