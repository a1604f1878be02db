// The history window on USER32 and the right-click on a list: the line under the mouse is selected
// before its menu opens, and 历史… opens one owned window per file whose 恢复 puts a version back.

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/pool_files.h"
#include "ui/texts.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;
namespace texts = ui::texts;
using ui::Side;

class HistoryWindowTest : public FileWindowTest {
protected:
    // A right-click at a point of a list, as the mouse gives it; the menu it opens is closed by Esc.
    void rightClick(int listId, POINT at) {
        HWND list = control(listId);
        LPARAM where = MAKELPARAM(at.x, at.y);
        PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, where);
        PostMessageW(list, WM_RBUTTONUP, 0, where);
        PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        window->runPendingEvents();
    }
    POINT lineMiddle(int listId, int index) {
        RECT item{};
        SendMessageW(control(listId), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        return POINT{item.left + 5, (item.top + item.bottom) / 2};
    }
    static std::wstring cell(HWND list, int row, int column) {
        wchar_t buffer[256] = {};
        ListView_GetItemText(list, row, column, buffer, 256);
        return buffer;
    }
    int selectedLine(int listId) { return static_cast<int>(SendMessageW(control(listId), LB_GETCURSEL, 0, 0)); }
};

TEST_F(HistoryWindowTest, ARightClickSelectsTheLineUnderTheMouseBeforeTheMenuActs) {
    drop(Side::Target,
         write("t.xml", tdxFile({tdxPool("1", kName短线, {"600000"}), tdxPool("2", kName观察, {"600000", "000001"})})));
    clickLine(kId列表框目标, 0);
    ASSERT_EQ(text(kId标签5), L"共有 1 支股票");

    rightClick(kId列表框目标, lineMiddle(kId列表框目标, 1));
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(selectedLine(kId列表框目标), 1);
    EXPECT_EQ(text(kId标签5), L"共有 2 支股票");
    // 导出… from that menu offers the line right-clicked.
    std::vector<std::string> suggested;
    window->controls().chooseSaveFile = [&](const std::string& name) {
        suggested.push_back(name);
        return std::string();
    };
    SendMessageW(hwnd, WM_COMMAND, kIdExportTarget, 0);
    EXPECT_EQ(suggested, std::vector<std::string>{"观察"});

    // Below the last line is no line: the selection stays.
    RECT client{};
    GetClientRect(control(kId列表框目标), &client);
    POINT below = lineMiddle(kId列表框目标, 1);
    below.y = client.bottom - 3;
    rightClick(kId列表框目标, below);
    EXPECT_EQ(selectedLine(kId列表框目标), 1);
}

TEST_F(HistoryWindowTest, HistoryOpensOneOwnedWindowPerFileAndItsRestorePutsAVersionBack) {
    drop(Side::Source, write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000", "600519", "601318"})})));
    std::string target = write("t.xml", tdxFile({tdxPool("2", kName短线, {"000001"})}));
    const std::string original = readBytes(target);
    drop(Side::Target, target);
    clickLine(kId列表框来源, 0);
    clickLine(kId列表框目标, 0);
    SendMessageW(control(kId按钮1), BM_CLICK, 0, 0);
    drainMessages();
    ASSERT_EQ(text(kId标签2), wide(texts::kTransferDone));

    for (Side side : {Side::Source, Side::Target}) {
        HMENU menu = GetSubMenu(window->contextMenu(side), 0);
        ASSERT_NE(menu, nullptr);
        int n = GetMenuItemCount(menu);
        ASSERT_GE(n, 2);
        wchar_t item[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(n - 2), item, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(item), wide(texts::kUndo));
        GetMenuStringW(menu, static_cast<UINT>(n - 1), item, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(item), wide(texts::kHistory));
    }

    SendMessageW(hwnd, WM_COMMAND, kIdHistoryTarget, 0);
    Win32HistoryWindow* history = window->historyWindow();
    ASSERT_NE(history, nullptr);
    HWND shown = history->hwnd();
    EXPECT_EQ(GetWindow(shown, GW_OWNER), hwnd);
    EXPECT_EQ(windowText(shown), L"t.xml 的历史");
    HWND list = history->list();
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list)), 4);
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(cell(list, 0, 1), L"覆盖");
    EXPECT_EQ(cell(list, 0, 2), L"短线");
    EXPECT_EQ(cell(list, 0, 3), L"1→3");
    // 恢复 waits for a selected version.
    EXPECT_FALSE(IsWindowEnabled(history->restoreButton()));
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(IsWindowEnabled(history->restoreButton()));

    // A second 历史… of the same file brings that window back rather than a second one.
    SendMessageW(hwnd, WM_COMMAND, kIdHistoryTarget, 0);
    EXPECT_EQ(window->historyWindow(), history);

    std::vector<std::string> asked;
    window->controls().confirm = [&](const std::string& question) {
        asked.push_back(question);
        return true;
    };
    SendMessageW(history->restoreButton(), BM_CLICK, 0, 0);
    drainMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("短线：3 → 1 支"), std::string::npos) << asked[0];
    EXPECT_EQ(readBytes(target), original);
    EXPECT_EQ(text(kId标签5), L"共有 1 支股票");
    EXPECT_EQ(windowText(history->summary()), text(kId标签2));
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(cell(list, 0, 1), L"恢复");

    // Esc closes it alone.
    PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    window->runPendingEvents();
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(window->historyWindow(), nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
}

}  // namespace
}  // namespace tessivar::testing
