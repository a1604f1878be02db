// tessivar.exe: the Windows entry point. The command line is not used.

#include <windows.h>

#include "ui/tool.h"
#include "ui/win32/platform_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tessivar::ui::win32::Win32ToolPlatform platform;
    return tessivar::ui::runTool(platform);
}
