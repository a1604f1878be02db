#pragma once
// Start-up and shutdown on Windows: OLE (for drag and drop) and the common controls, the main
// window, the message loop.

#include <memory>

#include "ui/settings.h"
#include "ui/tool.h"

namespace tessivar::ui::win32 {

class Win32MainWindow;

class Win32ToolPlatform final : public ToolPlatform {
public:
    Win32ToolPlatform();
    ~Win32ToolPlatform() override;
    Win32ToolPlatform(const Win32ToolPlatform&) = delete;
    Win32ToolPlatform& operator=(const Win32ToolPlatform&) = delete;

    bool initialise() override;
    bool createMainWindow(ToolTables& tables) override;
    void reportStartFailure() override;
    void runMessageLoop() override;
    void shutdown() override;

private:
    std::unique_ptr<SettingsFile> settings_;  // outlives the window, which saves its place as it goes
    std::unique_ptr<Win32MainWindow> window_;
    bool oleReady_ = false;
};

}  // namespace tessivar::ui::win32
