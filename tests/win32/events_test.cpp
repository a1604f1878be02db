// The window's events reaching the logic: clicks, selections by mouse and keys, closing, and the
// pending events the transfer runs.

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "ui/pool_files.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;

class EventsTest : public FileWindowTest {
protected:
    // Writes a 通达信 file with pools of the given sizes and drops it on a side.
    // Stock codes are 600000 + base + 100 * pool + entry, so that no two pools share one.
    std::string load(ui::Side side, const std::string& name, const std::vector<int>& poolSizes, int base = 0) {
        std::vector<std::string> pools;
        for (std::size_t i = 0; i < poolSizes.size(); ++i) {
            pools.push_back(
                tdxPool(std::to_string(20 + i), kName自选, codes(poolSizes[i], base + static_cast<int>(i) * 100)));
        }
        std::string path = write(name, tdxFile(pools));
        drop(side, path);
        return path;
    }
    void click(int buttonId) {
        SendMessageW(control(buttonId), BM_CLICK, 0, 0);
        drainMessages();
    }
    // Everything queued, handled as the main loop would.
    void pump() { window->runPendingEvents(); }
};

TEST_F(EventsTest, ExecuteWithoutSelectionsAsksForThem) {
    click(kId按钮1);
    EXPECT_EQ(text(kId标签2), L"请 选中 两个表对应项！");
    EXPECT_EQ(text(kId按钮1), L"执行");
    EXPECT_TRUE(IsWindowEnabled(control(kId按钮1)));
}

TEST_F(EventsTest, SyncStaysTickedOnlyForListsOfEqualNonZeroLength) {
    click(kId选择框1);
    EXPECT_EQ(text(kId标签2), L"两表 格式和数量 相同时使用");
    EXPECT_EQ(SendMessageW(control(kId选择框1), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    load(ui::Side::Source, "s.xml", {1, 2, 3});
    load(ui::Side::Target, "t.xml", {4, 5, 6});
    SetWindowTextW(control(kId标签2), L"");
    click(kId选择框1);
    EXPECT_EQ(text(kId标签2), L"两表 格式和数量 相同时使用");
    EXPECT_EQ(SendMessageW(control(kId选择框1), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(EventsTest, ClickingALineCountsItAndSyncMirrorsIt) {
    load(ui::Side::Source, "s.xml", {1, 2, 3});
    load(ui::Side::Target, "t.xml", {4, 5, 6});
    clickLine(kId列表框来源, 1);
    EXPECT_EQ(text(kId标签4), L"共有 2 支股票");
    EXPECT_EQ(text(kId标签5), L"数量") << "without sync the other side stays";
    EXPECT_EQ(SendMessageW(control(kId列表框目标), LB_GETCURSEL, 0, 0), LB_ERR);

    click(kId选择框1);
    clickLine(kId列表框来源, 2);
    EXPECT_EQ(text(kId标签4), L"共有 3 支股票");
    EXPECT_EQ(SendMessageW(control(kId列表框目标), LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(text(kId标签5), L"共有 6 支股票");

    clickLine(kId列表框目标, 0);
    EXPECT_EQ(text(kId标签5), L"共有 4 支股票");
    EXPECT_EQ(SendMessageW(control(kId列表框来源), LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(text(kId标签4), L"共有 1 支股票");
}

TEST_F(EventsTest, ArrowKeysInAListSelectAndCount) {
    load(ui::Side::Source, "s.xml", {7, 8});
    SetFocus(control(kId列表框来源));
    PostMessageW(control(kId列表框来源), WM_KEYDOWN, VK_DOWN, 0);
    pump();
    PostMessageW(control(kId列表框来源), WM_KEYDOWN, VK_DOWN, 0);
    pump();
    EXPECT_EQ(SendMessageW(control(kId列表框来源), LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(text(kId标签4), L"共有 8 支股票");
}

TEST_F(EventsTest, ClearEmptiesTheListsAndFileLabelsOnly) {
    load(ui::Side::Source, "s.xml", {1});
    load(ui::Side::Target, "t.xml", {2});
    clickLine(kId列表框来源, 0);
    click(kId按钮2);
    EXPECT_EQ(SendMessageW(control(kId列表框来源), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(control(kId列表框目标), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(text(kId标签10), L"");
    EXPECT_EQ(text(kId标签11), L"");
    EXPECT_EQ(text(kId标签4), L"共有 1 支股票");
    EXPECT_EQ(text(kId标签2), L"目标文件OK");
}

TEST_F(EventsTest, ATransferRunsFromTheButtonAndRecountsTheTarget) {
    load(ui::Side::Source, "s.xml", {3});
    std::string target = load(ui::Side::Target, "t.xml", {2}, 1000);
    SendMessageW(control(kId组合框操作), CB_SETCURSEL, 1, 0);  // 追加
    clickLine(kId列表框来源, 0);
    clickLine(kId列表框目标, 0);
    click(kId按钮1);
    EXPECT_EQ(text(kId标签5), L"共有 5 支股票");
    EXPECT_EQ(text(kId按钮1), L"执行");
    EXPECT_TRUE(IsWindowEnabled(control(kId按钮1)));
    // Clicked, the button took the focus; it keeps it through being disabled, so the keys still work.
    EXPECT_EQ(GetFocus(), control(kId按钮1));
    EXPECT_NE(readBytes(target).find("600002"), std::string::npos);
}

// How the user closes the window: each ends it, and its end ends the message loop.
struct CloseWay {
    const char* name;
    void (*ask)(HWND main, HWND list);
};

const CloseWay kCloseWays[] = {
    {"close box", [](HWND main, HWND) { PostMessageW(main, WM_CLOSE, 0, 0); }},
    {"system menu", [](HWND main, HWND) { PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Esc in a list", [](HWND, HWND list) { PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0); }},
    {"Esc on the window", [](HWND main, HWND) { PostMessageW(main, WM_KEYDOWN, VK_ESCAPE, 0); }},
    {"Esc pressed with no control focused",
     [](HWND main, HWND) {
         SetForegroundWindow(main);
         SetFocus(nullptr);
         INPUT keys[2] = {};
         for (INPUT& k : keys) {
             k.type = INPUT_KEYBOARD;
             k.ki.wVk = VK_ESCAPE;
         }
         keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
         SendInput(2, keys, sizeof(INPUT));
     }},
};

TEST_F(EventsTest, EveryWayOfClosingEndsTheWindowAndTheLoop) {
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        if (!window->hwnd()) {
            drainMessages();
            window = std::make_unique<Win32MainWindow>(tables);
            ASSERT_TRUE(window->create());
            drainMessages();
            hwnd = window->hwnd();
        }
        way.ask(hwnd, control(kId列表框来源));
        // The loop ends on the quit that the closed window leaves behind; a window that stays open
        // ends it through the guard instead of hanging the test.
        UINT_PTR guard = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
        runMessageLoop(*window);
        KillTimer(nullptr, guard);
        EXPECT_EQ(window->hwnd(), nullptr);
        EXPECT_FALSE(IsWindow(hwnd));
    }
}

TEST_F(EventsTest, EscClosesAnOpenDropDownListNotTheWindow) {
    HWND box = control(kId组合框1);
    SetFocus(box);
    SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0));
    PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_NE(window->hwnd(), nullptr);
    SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(EventsTest, PendingEventsRunQueuedInputAndLeaveAQuitForTheLoop) {
    PostMessageW(control(kId按钮1), BM_CLICK, 0, 0);
    PostQuitMessage(7);
    pump();
    EXPECT_EQ(text(kId标签2), L"请 选中 两个表对应项！");
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(EventsTest, ACloseDuringATransferWaitsForItsEnd) {
    load(ui::Side::Source, "s.xml", {4});
    std::string target = load(ui::Side::Target, "t.xml", {1}, 1000);
    SendMessageW(control(kId组合框操作), CB_SETCURSEL, 1, 0);  // 追加
    clickLine(kId列表框来源, 0);
    clickLine(kId列表框目标, 0);
    // Queued before the click, so it arrives while the engine runs pending events.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    SendMessageW(control(kId按钮1), BM_CLICK, 0, 0);
    EXPECT_EQ(window->hwnd(), nullptr) << "closed once the transfer was over";
    std::string written = readBytes(target);
    for (const std::string& code : codes(4, 0)) {
        EXPECT_NE(written.find(code), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace tessivar::testing
