// The main window on a trader's desktop: its remembered place on the screen, 最近打开 in the lists'
// menus, the keyboard shortcuts, F1's guide, and where an open dialog starts.

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "ui/shortcuts.h"
#include "ui/tdx_folder.h"
#include "ui/texts.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/main_window_win.h"

namespace tessivar::ui::win32 {

namespace {

struct Monitor {
    HMONITOR handle = nullptr;
    std::wstring name;
    RECT work{};
};

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM param) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        reinterpret_cast<std::vector<Monitor>*>(param)->push_back({monitor, info.szDevice, info.rcWork});
    }
    return TRUE;
}

// The monitor of that name while it is attached.
bool findMonitor(const std::string& name, Monitor& found) {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors));
    std::wstring wanted = utf8ToWide(name);
    for (const Monitor& m : monitors) {
        if (m.name == wanted) {
            found = m;
            return true;
        }
    }
    return false;
}

// The corner that puts a window of outer's size at place on monitor, kept inside its work area.
POINT cornerOn(const Monitor& monitor, const WindowPlace& place, const RECT& outer, int dpi) {
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    int x = monitor.work.left + MulDiv(place.left, dpi, kBaseDpi);
    int y = monitor.work.top + MulDiv(place.top, dpi, kBaseDpi);
    x = std::min<int>(x, monitor.work.right - width);
    y = std::min<int>(y, monitor.work.bottom - height);
    return POINT{std::max<int>(x, monitor.work.left), std::max<int>(y, monitor.work.top)};
}

std::wstring exeFolder() {
    std::vector<wchar_t> path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) {
        return {};
    }
    std::wstring full(path.data(), n);
    std::size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
}

std::wstring knownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return path;
}

// A text of the registry, REG_SZ or REG_EXPAND_SZ, without its terminator.
std::wstring registryText(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0 || bytes > 65536) {
        return {};
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS) {
        return {};
    }
    value.resize(std::min<std::size_t>(value.size(), bytes / sizeof(wchar_t)));
    while (!value.empty() && value.back() == L'\0') {
        value.pop_back();
    }
    return value;
}

// InstallLocation of every installed program whose display name holds 通达信, in both registry views
// and for all users and this one.
std::vector<std::string> registeredTdxInstalls() {
    const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::wstring tdx = utf8ToWide("通达信");
    struct Root {
        HKEY key;
        REGSAM view;
    };
    std::vector<std::string> found;
    for (Root root : {Root{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, Root{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
                      Root{HKEY_CURRENT_USER, 0}}) {
        HKEY list = nullptr;
        if (RegOpenKeyExW(root.key, uninstall.c_str(), 0, KEY_READ | root.view, &list) != ERROR_SUCCESS) {
            continue;
        }
        wchar_t name[256];
        for (DWORD i = 0; i < 4096; ++i) {
            DWORD length = 256;
            LONG status = RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (status != ERROR_SUCCESS) {
                continue;
            }
            HKEY program = nullptr;
            if (RegOpenKeyExW(list, name, 0, KEY_READ | root.view, &program) != ERROR_SUCCESS) {
                continue;
            }
            std::wstring shown = registryText(program, L"DisplayName");
            if (shown.find(tdx) != std::wstring::npos || std::wstring(name).find(tdx) != std::wstring::npos) {
                std::wstring location = registryText(program, L"InstallLocation");
                if (!location.empty()) {
                    found.push_back(wideToUtf8(location));
                }
            }
            RegCloseKey(program);
        }
        RegCloseKey(list);
    }
    return found;
}

}  // namespace

std::unique_ptr<SettingsFile> openSettingsFile() {
    std::wstring tool = exeFolder();
    std::wstring appData = knownFolder(CSIDL_APPDATA);
    std::string beside = tool.empty() ? std::string() : wideToUtf8(tool + L"\\tessivar.ini");
    std::string inAppData = appData.empty() ? std::string() : wideToUtf8(appData + L"\\Tessivar\\tessivar.ini");
    std::string path = chooseSettingsPath(beside, inAppData, [](const std::string& file) {
        if (!file.empty()) {
            CreateDirectoryW(utf8ToWide(folderOfPath(file)).c_str(), nullptr);
        }
    });
    if (path.empty()) {
        return nullptr;
    }
    auto settings = std::make_unique<SettingsFile>(path);
    settings->load();
    return settings;
}

std::string defaultOpenFolder() {
    std::vector<std::string> installs = registeredTdxInstalls();
    installs.insert(installs.end(), usualTdxFolders().begin(), usualTdxFolders().end());
    // A drive letter of the usual folders may be an empty card reader or DVD drive: asked quietly, without
    // the system's "no disk" box.
    DWORD previous = 0;
    bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
    std::string pool = tdxPoolFolder(installs);
    if (quiet) {
        SetThreadErrorMode(previous, nullptr);
    }
    return pool.empty() ? wideToUtf8(knownFolder(CSIDL_PERSONAL)) : pool;
}

bool Win32MainWindow::placeAsRemembered() {
    if (!settings_ || !settings_->settings().place || !hwnd_) {
        return false;
    }
    const WindowPlace& place = *settings_->settings().place;
    Monitor monitor;
    if (!findMonitor(place.monitor, monitor)) {
        return false;  // that monitor has gone: centred, as on a first start
    }
    // Put there once at the DPI it has now; once on the monitor, laid out for its DPI and put there again.
    for (int pass = 0; pass < 2; ++pass) {
        RECT outer;
        GetWindowRect(hwnd_, &outer);
        POINT corner = cornerOn(monitor, place, outer, dpi_);
        SetWindowPos(hwnd_, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        int placed = windowDpi(hwnd_);
        if (placed == dpi_ && pass == 1) {
            break;
        }
        if (placed != dpi_) {
            applyDpi(placed);
        }
    }
    return true;
}

void Win32MainWindow::rememberPlace() {
    // A minimised window's rectangle is no place to come back to.
    if (!settings_ || !hwnd_ || IsIconic(hwnd_)) {
        return;
    }
    RECT outer;
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
    if (!GetWindowRect(hwnd_, &outer) || !monitor || !GetMonitorInfoW(monitor, &info)) {
        return;
    }
    WindowPlace place{wideToUtf8(info.szDevice), MulDiv(outer.left - info.rcWork.left, kBaseDpi, dpi_),
                      MulDiv(outer.top - info.rcWork.top, kBaseDpi, dpi_)};
    settings_->settings().place = place;
    settings_->save();
}

void Win32MainWindow::fillRecentMenu(Side side) {
    HMENU recent = side == Side::Source ? sourceRecentMenu_ : targetRecentMenu_;
    HMENU menu = contextMenu(side);
    if (!recent || !menu) {
        return;
    }
    while (GetMenuItemCount(recent) > 0) {
        DeleteMenu(recent, 0, MF_BYPOSITION);
    }
    std::vector<std::string> files = logic_.recentFiles(side);
    int first = side == Side::Source ? kIdRecentSource : kIdRecentTarget;
    for (std::size_t i = 0; i < files.size() && i < kRecentFilesKept; ++i) {
        // "&" in a menu marks the next letter; a path shows it as it is.
        std::wstring shown;
        for (wchar_t c : utf8ToWide(files[i])) {
            shown += c;
            if (c == L'&') {
                shown += L'&';
            }
        }
        AppendMenuW(recent, MF_STRING | (logic_.canOpenFile() ? MF_ENABLED : MF_GRAYED),
                    static_cast<UINT_PTR>(first + static_cast<int>(i)), shown.c_str());
    }
    // The entry stays where it is, greyed while there is nothing in it.
    HMENU popup = GetSubMenu(menu, 0);
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
        if (GetSubMenu(popup, i) == recent) {
            EnableMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | (files.empty() ? MF_GRAYED : MF_ENABLED));
        }
    }
}

bool Win32MainWindow::handleShortcut(const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) {
        return false;
    }
    // An open drop-down list keeps its keys.
    for (HWND box : {组合框1_.hwnd(), 组合框操作_.hwnd()}) {
        if (box && SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0)) {
            return false;
        }
    }
    KeyStroke key;
    key.key = static_cast<unsigned>(msg.wParam);
    key.ctrl = GetKeyState(VK_CONTROL) < 0;
    key.shift = GetKeyState(VK_SHIFT) < 0;
    key.alt = (msg.lParam & (1 << 29)) != 0;
    key.repeat = (msg.lParam & (1 << 30)) != 0;
    Focus focus = Focus::Elsewhere;
    if (msg.hwnd == 列表框来源_.hwnd()) {
        focus = Focus::SourceList;
    } else if (msg.hwnd == 列表框目标_.hwnd()) {
        focus = Focus::TargetList;
    }
    return runShortcut(logic_, key, focus, ShortcutActions{[this] { openGuide(); }});
}

void Win32MainWindow::openGuide() {
    std::wstring folder = exeFolder();
    if (folder.empty()) {
        return;
    }
    std::wstring guide = folder + L'\\' + utf8ToWide(texts::kGuideFile);
    DWORD attributes = GetFileAttributesW(guide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return;
    }
    ShellExecuteW(hwnd_, L"open", guide.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

void Win32MainWindow::setFailureIconSize() {
    HWND icon = failureIcon_.hwnd();
    if (!icon) {
        return;
    }
    int size = scaled(16, dpi_);
    // The system's error icon (OIC_HAND), made at this size: a copy of ours, destroyed when replaced.
    constexpr WORD kSystemErrorIcon = 32513;
    auto image = static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(kSystemErrorIcon), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!image) {
        return;
    }
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(image), 0);
    if (failureIconImage_) {
        DestroyIcon(failureIconImage_);
    }
    failureIconImage_ = image;
}

}  // namespace tessivar::ui::win32
