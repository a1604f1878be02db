// tessivar.exe itself: it starts with its window centred and ready, every way of closing that window
// ends the process with exit code 0, and what it remembers survives a restart. Each case runs a copy of
// its own, as the tool keeps tessivar.ini beside itself.

#include <atomic>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "ui/win32/platform_win.h"
#include "win32/tool_path.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;

std::wstring exePath() {
    return toolExePath();
}

// GetWindowTextW does not ask a window of another process; WM_GETTEXT does.
std::wstring askText(HWND hwnd) {
    wchar_t text[256] = {};
    SendMessageW(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

struct Found {
    DWORD process;
    HWND window;
};

BOOL CALLBACK findMainWindow(HWND hwnd, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (process == found->process && std::wstring(className) == L"TessivarMainWindow" && IsWindowVisible(hwnd)) {
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A copy of the tool in a folder of its own; empty when it cannot be made.
std::wstring copyOfTool(const TempDir& dir) {
    std::wstring copy = utf8ToWide(dir.file("tessivar.exe"));
    return CopyFileW(exePath().c_str(), copy.c_str(), TRUE) ? copy : std::wstring();
}

class ToolProcess {
public:
    explicit ToolProcess(const std::wstring& exe) {
        std::wstring command = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // A loaded machine can make Wine refuse a start with its internal error: tried again, as the CLI tests do.
        for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
            started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                      &info_) != 0;
            if (!started_ && GetLastError() != ERROR_INTERNAL_ERROR) {
                break;
            }
            if (!started_) {
                Sleep(200);
            }
        }
    }
    ~ToolProcess() {
        if (!started_) {
            return;
        }
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 99);
        }
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    [[nodiscard]] bool started() const { return started_; }

    // The main window once it is shown; null when it does not come up.
    HWND waitForWindow() {
        WaitForInputIdle(info_.hProcess, 30000);
        for (int attempt = 0; attempt < 600; ++attempt) {
            Found found{info_.dwProcessId, nullptr};
            EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&found));
            if (found.window) {
                return found.window;
            }
            if (WaitForSingleObject(info_.hProcess, 50) != WAIT_TIMEOUT) {
                return nullptr;
            }
        }
        return nullptr;
    }

    // The exit code, or -1 when the process is still running after a generous wait.
    long waitForExit() {
        if (WaitForSingleObject(info_.hProcess, 60000) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

struct CloseWay {
    const char* name;
    void (*ask)(HWND main);
};

const CloseWay kCloseWays[] = {
    {"close box", [](HWND main) { PostMessageW(main, WM_CLOSE, 0, 0); }},
    {"system menu", [](HWND main) { PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Esc", [](HWND main) { PostMessageW(GetDlgItem(main, kId列表框目标), WM_KEYDOWN, VK_ESCAPE, 0); }},
};

TEST(ToolExe, StartsReadyAndEndsWithExitCodeZero) {
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        ToolProcess tool(copyOfTool(dir));
        ASSERT_TRUE(tool.started()) << "cannot start a copy of " << wideToUtf8(exePath());
        HWND main = tool.waitForWindow();
        ASSERT_NE(main, nullptr);

        EXPECT_EQ(windowText(main), L"Tessivar");
        RECT r, work;
        GetWindowRect(main, &r);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_EQ(r.right - r.left, 615);
        EXPECT_EQ(r.bottom - r.top, 518);
        EXPECT_LE(std::abs((r.left - work.left) - (work.right - r.right)), 1);
        EXPECT_LE(std::abs((r.top - work.top) - (work.bottom - r.bottom)), 1);
        EXPECT_EQ(SendMessageW(GetDlgItem(main, kId组合框1), CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(askText(GetDlgItem(main, kId组合框1)), L"通达信状态池_转移");
        EXPECT_EQ(askText(GetDlgItem(main, kId组合框操作)), L"覆盖");
        EXPECT_EQ(SendMessageW(GetDlgItem(main, kId列表框来源), LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageW(GetDlgItem(main, kId列表框目标), LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageW(GetDlgItem(main, kId选择框1), BM_GETCHECK, 0, 0), BST_UNCHECKED);

        way.ask(main);
        EXPECT_EQ(tool.waitForExit(), 0);
    }
}

bool centredOnWorkArea(HWND main) {
    RECT r, work;
    GetWindowRect(main, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return std::abs((r.left - work.left) - (work.right - r.right)) <= 1 &&
           std::abs((r.top - work.top) - (work.bottom - r.bottom)) <= 1;
}

// 类型, the place on the screen and the settings file itself come back after a restart; 操作方式 does not.
TEST(ToolExe, WhatItRemembersSurvivesARestart) {
    TempDir dir;
    const std::wstring exe = copyOfTool(dir);
    ASSERT_FALSE(exe.empty());
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT moved{};
    {
        ToolProcess tool(exe);
        HWND main = tool.waitForWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(centredOnWorkArea(main)) << "a first start is centred";
        // Picked as the user picks them: the selection, then its notification.
        for (auto [id, entry] : {std::pair{kId组合框1, 1}, std::pair{kId组合框操作, 2}}) {
            HWND box = GetDlgItem(main, id);
            SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
            SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        }
        SetWindowPos(main, nullptr, work.left + 40, work.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        GetWindowRect(main, &moved);
        PostMessageW(main, WM_CLOSE, 0, 0);
        ASSERT_EQ(tool.waitForExit(), 0);
    }
    const std::string ini = readBytes(dir.file("tessivar.ini"));
    EXPECT_FALSE(ini.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(ini.find("layout=2\r\n"), std::string::npos) << ini;
    {
        ToolProcess tool(exe);
        HWND main = tool.waitForWindow();
        ASSERT_NE(main, nullptr);
        RECT r;
        GetWindowRect(main, &r);
        EXPECT_EQ(r.left, moved.left);
        EXPECT_EQ(r.top, moved.top);
        EXPECT_EQ(SendMessageW(GetDlgItem(main, kId组合框1), CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendMessageW(GetDlgItem(main, kId组合框操作), CB_GETCURSEL, 0, 0), 0) << "操作方式 starts on 覆盖";
        PostMessageW(main, WM_CLOSE, 0, 0);
        ASSERT_EQ(tool.waitForExit(), 0);
    }
    // The monitor it was on has gone: centred, and the rest still remembered.
    writeBytes(dir.file("tessivar.ini"),
               "[tessivar]\r\nversion=1\r\nlayout=2\r\n[window]\r\nmonitor=\\\\.\\GONE\r\nleft=40\r\ntop=30\r\n");
    {
        ToolProcess tool(exe);
        HWND main = tool.waitForWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(centredOnWorkArea(main));
        EXPECT_EQ(SendMessageW(GetDlgItem(main, kId组合框1), CB_GETCURSEL, 0, 0), 1);
        PostMessageW(main, WM_CLOSE, 0, 0);
        ASSERT_EQ(tool.waitForExit(), 0);
    }
    EXPECT_EQ(dir.names(), (std::set<std::string>{"tessivar.exe", "tessivar.ini"})) << "no temporary file is left";
}

struct Box {
    HWND window;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param) {
    auto* box = reinterpret_cast<Box*>(param);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(hwnd)) {
        box->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The box is modal: it runs on a thread of its own while this one reads it and closes it.
TEST(ToolExe, AStartFailureIsReportedInABox) {
    std::atomic<DWORD> thread{0};
    std::thread reporter([&thread] {
        thread = GetCurrentThreadId();
        ui::win32::Win32ToolPlatform platform;
        platform.reportStartFailure();
    });
    Box box{nullptr};
    for (int attempt = 0; attempt < 600 && !box.window; ++attempt) {
        Sleep(50);
        if (thread) {
            EnumThreadWindows(thread.load(), findBox, reinterpret_cast<LPARAM>(&box));
        }
    }
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(askText(box.window), L"Tessivar");
    std::wstring shown;
    for (HWND child = GetWindow(box.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        shown += askText(child) + L"\n";
    }
    EXPECT_NE(shown.find(L"主窗口创建失败，程序无法启动"), std::wstring::npos) << wideToUtf8(shown);
    PostMessageW(box.window, WM_COMMAND, IDOK, 0);
    reporter.join();
}

}  // namespace
}  // namespace tessivar::testing
