/*
 * Sets up OLE, the common controls, the settings file and the main window, and takes the window
 * and OLE down again. The calls go initialise, createMainWindow, runMessageLoop, shutdown. The
 * destructor calls shutdown too, so it has to bear running twice.
 */
#include "ui/win32/platform_win.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/main_window_win.h"

namespace tessivar::ui::win32 {

Win32ToolPlatform::Win32ToolPlatform() = default;

Win32ToolPlatform::~Win32ToolPlatform() {
    shutdown();
}

bool Win32ToolPlatform::initialise() {
    // Drag and drop needs OLE on this thread before any list is registered as a drop target.
    oleReady_ = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    return oleReady_;
}

bool Win32ToolPlatform::createMainWindow(ToolTables& tables) {
    // The window is handed a bare pointer to the settings, so they are opened first.
    settings_ = openSettingsFile();
    window_ = std::make_unique<Win32MainWindow>(tables, settings_.get());
    if (window_->create()) {
        return true;
    }
    window_.reset();
    return false;
}

void Win32ToolPlatform::reportStartFailure() {
    MessageBoxW(nullptr, utf8ToWide(texts::kStartFailure).c_str(), utf8ToWide(texts::kTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void Win32ToolPlatform::runMessageLoop() {
    if (window_) {
        win32::runMessageLoop(*window_);
    }
}

void Win32ToolPlatform::shutdown() {
    // Drop targets must be gone before OLE closes, so the window goes first.
    window_.reset();
    if (oleReady_) {
        OleUninitialize();
        oleReady_ = false;
    }
}

}  // namespace tessivar::ui::win32
