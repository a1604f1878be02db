/*
 * Builds the about text from the version macros, adds an item for it to a window's system menu,
 * and answers that item's command.
 */
#include "ui/win32/about_win.h"

#include "platform/text.h"
#include "tessivar_version.h"

namespace tessivar::ui::win32 {

namespace {

constexpr std::string_view kAbout = "关于";

}  // namespace

std::wstring aboutText() {
    return utf8ToWide("Tessivar " TESSIVAR_VERSION_TEXT "（提交 " TESSIVAR_COMMIT_TEXT "）");
}

void addAboutItem(HWND window) {
    // FALSE asks for the window's own copy of the menu, which may be changed.
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) {
        return;
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kIdAbout, utf8ToWide(kAbout).c_str());
}

bool onAboutCommand(HWND window, WPARAM command) {
    // With the low four bits masked off, 0x0112 still matches 0x0110.
    if ((command & 0xFFF0) != kIdAbout) {
        return false;
    }
    MessageBoxW(window, aboutText().c_str(), utf8ToWide(kAbout).c_str(), MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace tessivar::ui::win32
