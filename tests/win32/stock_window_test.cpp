// The stock window on USER32: opened from a pool line, owned by the main window, sorted by its column
// heads, filtered, searched by typing, copied with Ctrl+C, closed by Esc alone; and a code list dropped
// on the lists.

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/pool_files.h"
#include "ui/texts.h"
#include "ui/win32/code_prompt_win.h"
#include "ui/win32/dpi_win.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;
namespace texts = ui::texts;
using ui::Side;

class StockWindowTest : public FileWindowTest {
protected:
    // A click on a line, and with twice a double-click, as the mouse gives them.
    void clickLine(int listId, int index, bool twice = false) {
        HWND list = control(listId);
        RECT item;
        ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)),
                  LB_ERR);
        LPARAM at = MAKELPARAM(item.left + 5, (item.top + item.bottom) / 2);
        PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(list, WM_LBUTTONUP, 0, at);
        if (twice) {
            PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            PostMessageW(list, WM_LBUTTONUP, 0, at);
        }
        window->runPendingEvents();
    }
    static std::wstring cell(HWND list, int row, int column) {
        wchar_t buffer[256] = {};
        ListView_GetItemText(list, row, column, buffer, 256);
        return buffer;
    }
    // A click on a column head of the list.
    void clickHead(HWND list, int column) {
        HWND head = ListView_GetHeader(list);
        RECT r{};
        Header_GetItemRect(head, column, &r);
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageW(head, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(head, WM_LBUTTONUP, 0, at);
        window->runPendingEvents();
    }
    static std::wstring clipboardText() {
        std::wstring text;
        if (!OpenClipboard(nullptr)) {
            return L"<no clipboard>";
        }
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = p;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return text;
    }
};

TEST_F(StockWindowTest, ADoubleClickedPoolOpensAnOwnedWindowThatSortsCopiesAndClosesAlone) {
    drop(Side::Source, write("s.xml", tdxFile({tdxPool("1", kName自选, {"600519", "600000", "601318"})})));
    clickLine(kId列表框来源, 0, true);
    Win32StockWindow* stocks = window->stockWindow();
    ASSERT_NE(stocks, nullptr);
    HWND shown = stocks->hwnd();
    EXPECT_EQ(GetWindow(shown, GW_OWNER), hwnd);
    EXPECT_EQ(windowText(shown), L"自选 的股票");
    EXPECT_EQ(windowText(stocks->summary()), L"共 3 支");
    HWND list = stocks->list();
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_OWNERDATA);
    EXPECT_EQ(ListView_GetItemCount(list), 3);
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list)), 9);
    EXPECT_EQ(cell(list, 0, 0), L"600519");
    EXPECT_EQ(cell(list, 0, 1), L"上海");

    clickHead(list, 0);
    EXPECT_EQ(cell(list, 0, 0), L"600000");
    EXPECT_EQ(cell(list, 2, 0), L"601318");
    clickHead(list, 0);
    EXPECT_EQ(cell(list, 0, 0), L"601318");

    // Ctrl+C with the first two rows (as now sorted) selected.
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SetFocus(list);
    PostMessageW(list, WM_KEYDOWN, 'C', 0);
    window->runPendingEvents();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(clipboardText(),
              L"代码\t市场\t加入日期\t加入时间\t加入价\t收益\t现价\t涨幅\t成交量\r\n"
              L"601318\t上海\t20240102\t\t\t\t9.5\t\t\r\n600519\t上海\t20240102\t\t\t\t9.5\t\t\r\n");

    // Esc in the stock window closes it and leaves the main window open.
    PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    window->runPendingEvents();
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(window->stockWindow(), nullptr);
    EXPECT_TRUE(IsWindow(hwnd));

    // One left open goes with the main window.
    SendMessageW(hwnd, WM_COMMAND, kIdStocksSource, 0);
    ASSERT_NE(window->stockWindow(), nullptr);
    shown = window->stockWindow()->hwnd();
    DestroyWindow(hwnd);
    drainMessages();
    EXPECT_FALSE(IsWindow(shown));
}

TEST_F(StockWindowTest, TheMenusOfferStocksAndExportForASelectedLineAndTheWindowFollowsTheDpi) {
    drop(Side::Target, write("t.xml", tdxFile({tdxPool("1", kName观察, {"600000", "000001"})})));
    HMENU menu = GetSubMenu(window->contextMenu(Side::Target), 0);
    ASSERT_NE(menu, nullptr);
    std::vector<std::wstring> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t item[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), item, 64, MF_BYPOSITION);
        items.push_back(item);
    }
    EXPECT_EQ(items,
              (std::vector<std::wstring>{wide(texts::kOpenFile), wide(texts::kRecentFiles), wide(texts::kOpenFolder),
                                         wide(texts::kShowStocks), wide(texts::kExport), wide(texts::kExportToBlock),
                                         wide(texts::kNewBlock), wide(texts::kRenameBlock), wide(texts::kDeleteBlock),
                                         wide(texts::kUndoBlockChange), wide(texts::kUndo), wide(texts::kHistory)}));

    auto greyed = [&](int id) {
        // The menu key opens it; Esc closes it again.
        PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control(kId列表框目标)), -1);
        return (GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(greyed(kIdStocksTarget));
    EXPECT_TRUE(greyed(kIdExportTarget));
    EXPECT_TRUE(greyed(kIdUndoBlockChangeTarget));  // a pool file is no block folder
    clickLine(kId列表框目标, 0);
    EXPECT_FALSE(greyed(kIdStocksTarget));
    EXPECT_FALSE(greyed(kIdExportTarget));

    // 导出… through the menu command: the save dialog is offered the pool's name, the CSV opens in Excel.
    std::vector<std::string> suggested;
    std::string out = dir.file("观察.csv");
    window->controls().chooseSaveFile = [&](const std::string& name) {
        suggested.push_back(name);
        return out;
    };
    SendMessageW(hwnd, WM_COMMAND, kIdExportTarget, 0);
    EXPECT_EQ(suggested, std::vector<std::string>{"观察"});
    EXPECT_EQ(text(kId标签2), L"已将 观察 导出到 观察.csv，共 2 支股票");
    EXPECT_EQ(readBytes(out).substr(0, 3), "\xEF\xBB\xBF");

    window->applyDpi(144);
    SendMessageW(hwnd, WM_COMMAND, kIdStocksTarget, 0);
    Win32StockWindow* stocks = window->stockWindow();
    ASSERT_NE(stocks, nullptr);
    // Made at the main window's DPI, then laid out for the monitor it is on, as WM_DPICHANGED does later.
    RECT outer{};
    GetWindowRect(stocks->hwnd(), &outer);
    EXPECT_EQ(outer.right - outer.left, scaled(560, 144));
    EXPECT_EQ(stocks->dpi(), windowDpi(stocks->hwnd()));
    stocks->applyDpi(144);
    EXPECT_EQ(ListView_GetColumnWidth(stocks->list(), 2), scaled(80, 144));
    RECT list{};
    GetWindowRect(stocks->list(), &list);
    RECT client{};
    GetClientRect(stocks->hwnd(), &client);
    EXPECT_EQ(list.right - list.left, client.right - 2 * scaled(8, 144));
    EXPECT_EQ(cell(stocks->list(), 1, 0), L"000001");
}

// Keys act in the control that has the focus: a key pressed there, as the keyboard gives it.
TEST_F(StockWindowTest, TheFilterBoxNarrowsTheRowsAndEscClearsItBeforeClosingTheWindow) {
    drop(Side::Source, write("s.xml", tdxFile({tdxPool("1", kName自选, {"600519", "000001", "600000"})})));
    clickLine(kId列表框来源, 0);
    SendMessageW(hwnd, WM_COMMAND, kIdStocksSource, 0);
    Win32StockWindow* stocks = window->stockWindow();
    ASSERT_NE(stocks, nullptr);
    HWND shown = stocks->hwnd();
    HWND list = stocks->list();
    HWND filter = stocks->filterBox();
    auto press = [&](HWND at, WPARAM key, bool ctrl = false) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(keys);
        SetFocus(at);
        PostMessageW(at, WM_KEYDOWN, key, 0);
        window->runPendingEvents();
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    };

    press(list, 'F', true);
    EXPECT_EQ(GetFocus(), filter);
    SetWindowTextW(filter, L"600");  // raises EN_CHANGE, as typing does
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(windowText(stocks->summary()), L"共 3 支，符合 2 支");
    // Del in the box deletes its text, it does not reach the list.
    SendMessageW(filter, EM_SETSEL, 2, 3);
    press(filter, VK_DELETE);
    EXPECT_EQ(windowText(filter), L"60");
    EXPECT_EQ(ListView_GetItemCount(list), 2);

    press(filter, VK_ESCAPE);
    EXPECT_TRUE(IsWindow(shown));
    EXPECT_EQ(windowText(filter), L"");
    EXPECT_EQ(ListView_GetItemCount(list), 3);
    EXPECT_EQ(windowText(stocks->summary()), L"共 3 支");

    // Typing in the list finds the first code that starts with what was typed.
    LVFINDINFOW find{};
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = L"0000";
    EXPECT_EQ(ListView_FindItem(list, -1, &find), 1);
    find.psz = L"9";
    EXPECT_EQ(ListView_FindItem(list, -1, &find), -1);

    // The head's tooltip names the field.
    HWND head = ListView_GetHeader(list);
    RECT r{};
    Header_GetItemRect(head, 1, &r);
    EXPECT_EQ(stocks->tipAt(head, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), L"setcode");

    press(list, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(shown));
}

// A kept stock whose price the source changes: its row marked 改变, the price's cell tells its value before.
TEST_F(StockWindowTest, APreviewsChangedCellShowsItsValueBeforeInItsTooltip) {
    const std::string pool = "<cell id=\"1\" type=\"8\" text=\"" + kName短线 +
                             "\"><head n=\"1\"/><stk setcode=\"1\" code=\"600519\" now=\"9\"/></cell>";
    drop(Side::Source, write("s.xml", tdxFile({tdxPool("1", kName自选, {"600519"})})));
    drop(Side::Target, write("t.xml", tdxFile({pool})));
    clickLine(kId列表框来源, 0);
    clickLine(kId列表框目标, 0);
    SendMessageW(control(kId组合框操作), CB_SETCURSEL, 1, 0);  // 追加
    SendMessageW(hwnd, WM_COMMAND, kIdPreview, 0);
    Win32StockWindow* preview = window->stockWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(windowText(preview->summary()), L"执行前 1 支，执行后 1 支，新增 0 支，移除 0 支，改变 1 支");
    HWND list = preview->list();
    EXPECT_EQ(cell(list, 0, 0), L"改变");
    // 变化 代码 市场 加入日期 加入时间 加入价 收益 现价: the columns before the price narrowed so that it shows.
    for (int c = 3; c < 7; ++c) {
        ListView_SetColumnWidth(list, c, 10);
    }
    auto tipOver = [&](int column) {
        RECT r{};
        ListView_GetSubItemRect(list, 0, column, LVIR_BOUNDS, &r);
        return preview->tipAt(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    EXPECT_EQ(tipOver(7), L"9");
    EXPECT_EQ(tipOver(1), L"");  // the code stays
}

// A byte that is no GBK character: the stock window's title shows what it can, and the export, like
// the command line's, refuses to write a CSV that would not hold the pool's text.
TEST_F(StockWindowTest, TextsThatDoNotConvertAreShownReplacedButNotExported) {
    const std::string pool = "<cell id=\"1\" type=\"8\" text=\"" + kName观察 +
                             "\x80\"><head n=\"1\"/><stk setcode=\"1\" code=\"600000\" now=\"9\x80\"/></cell>";
    drop(Side::Target, write("t.xml", tdxFile({pool})));
    clickLine(kId列表框目标, 0);
    const std::string out = dir.file("o.csv");
    window->controls().chooseSaveFile = [&](const std::string&) { return out; };
    SendMessageW(hwnd, WM_COMMAND, kIdExportTarget, 0);
    EXPECT_EQ(text(kId标签2), L"有 1 支股票的内容无法转换为 UTF-8，未导出：第 1 支“1 600000”");
    EXPECT_FALSE(std::filesystem::exists(fromPathText(out)));

    SendMessageW(hwnd, WM_COMMAND, kIdStocksTarget, 0);
    ASSERT_NE(window->stockWindow(), nullptr);
    EXPECT_EQ(windowText(window->stockWindow()->hwnd()), L"观察\xFFFD" + wide(texts::kStocksTitleSuffix));
}

TEST_F(StockWindowTest, ACodeListIsASourceLineAndIsRefusedAsATarget) {
    std::string list = write("自选股.blk", "1600000\n0000001\r\n\r\n2430047\r\n");
    drop(Side::Source, list);
    EXPECT_EQ(text(kId标签2), wide(texts::kCodeListOk));
    EXPECT_EQ(text(kId标签10), wide(list));
    HWND source = control(kId列表框来源);
    ASSERT_EQ(SendMessageW(source, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(listLine(source, 0), L"代码列表\t3 支 自选股.blk");
    clickLine(kId列表框来源, 0);
    EXPECT_EQ(text(kId标签4), L"共有 3 支股票");

    std::string pools = write("t.xml", tdxFile({tdxPool("1", kName自选, {"600000"})}));
    drop(Side::Target, pools);
    drop(Side::Target, list);
    EXPECT_EQ(text(kId标签2), wide(texts::kTargetTakesNoCodeList));
    EXPECT_EQ(text(kId标签11), wide(pools));
    EXPECT_EQ(SendMessageW(control(kId列表框目标), LB_GETCOUNT, 0, 0), 1);

    // 执行 from the list (追加) puts its stocks into the target pool.
    clickLine(kId列表框目标, 0);
    SendMessageW(control(kId组合框操作), CB_SETCURSEL, 1, 0);
    SendMessageW(control(kId按钮1), BM_CLICK, 0, 0);
    drainMessages();
    EXPECT_EQ(text(kId标签2), wide(texts::kTransferDone));
    EXPECT_EQ(text(kId标签5), L"共有 3 支股票");
}

TEST_F(StockWindowTest, PreviewFromTheMenuOfExecuteAndUndoFromTheTargetsMenu) {
    drop(Side::Source, write("s.xml", tdxFile({tdxPool("1", kName自选, {"600000", "600519"})})));
    std::string target = write("t.xml", tdxFile({tdxPool("2", kName短线, {"600519", "601318"})}));
    const std::string original = readBytes(target);
    drop(Side::Target, target);
    clickLine(kId列表框来源, 0);
    clickLine(kId列表框目标, 0);

    // The menu key on 执行 opens its menu; Esc closes it.
    PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control(kId按钮1)), -1);
    HMENU menu = GetSubMenu(window->executeMenu(), 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(GetMenuState(menu, kIdPreview, MF_BYCOMMAND) & MF_GRAYED);
    ASSERT_TRUE(IsWindow(hwnd));

    SendMessageW(hwnd, WM_COMMAND, kIdPreview, 0);  // 覆盖
    Win32StockWindow* preview = window->stockWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(windowText(preview->hwnd()), L"覆盖 自选 → 短线（预览）");
    EXPECT_EQ(windowText(preview->summary()), L"执行前 2 支，执行后 2 支，新增 1 支，移除 1 支，改变 0 支");
    HWND list = preview->list();
    EXPECT_EQ(ListView_GetItemCount(list), 3);
    // The source's order, the removed row behind the one it followed.
    EXPECT_EQ(cell(list, 0, 0), L"新增");
    EXPECT_EQ(cell(list, 0, 1), L"600000");
    EXPECT_EQ(cell(list, 2, 0), L"移除");
    EXPECT_EQ(cell(list, 2, 1), L"601318");
    EXPECT_EQ(readBytes(target), original);
    // Sorting by the code column, downwards, leaves the marks with their rows.
    clickHead(list, 1);
    clickHead(list, 1);
    EXPECT_EQ(cell(list, 0, 1), L"601318");
    EXPECT_EQ(cell(list, 0, 0), L"移除");
    DestroyWindow(preview->hwnd());

    SendMessageW(control(kId按钮1), BM_CLICK, 0, 0);
    drainMessages();
    ASSERT_EQ(text(kId标签2), wide(texts::kTransferDone));
    const std::string transferred = readBytes(target);
    EXPECT_NE(transferred, original);

    HMENU targetMenu = GetSubMenu(window->contextMenu(Side::Target), 0);
    PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control(kId列表框目标)), -1);
    EXPECT_FALSE(GetMenuState(targetMenu, kIdUndo, MF_BYCOMMAND) & MF_GRAYED);
    ASSERT_TRUE(IsWindow(hwnd));
    SendMessageW(hwnd, WM_COMMAND, kIdUndo, 0);
    EXPECT_TRUE(text(kId标签2).starts_with(L"已将 t.xml 恢复到 ")) << wideToUtf8(text(kId标签2));
    EXPECT_EQ(readBytes(target), original);
    EXPECT_EQ(readBytes(target + ".bak"), transferred);
    EXPECT_EQ(text(kId标签5), L"共有 2 支股票");
}

// The message box that is up next gets answer, as a click on that button would.
WPARAM boxAnswer = IDCANCEL;
void CALLBACK answerBox(HWND, UINT, UINT_PTR id, DWORD) {
    if (HWND box = FindWindowW(L"#32770", nullptr)) {
        KillTimer(nullptr, id);
        PostMessageW(box, WM_COMMAND, boxAnswer, 0);
    }
}

TEST_F(StockWindowTest, APoolsStocksAreEditedInPlaceWithTheKeysAndAClosedWindowAsksFirst) {
    const std::string path = write("s.xml", tdxFile({tdxPool("1", kName自选, {"600519", "600000", "601318"})}));
    drop(Side::Source, path);
    clickLine(kId列表框来源, 0);
    SendMessageW(hwnd, WM_COMMAND, kIdStocksSource, 0);
    Win32StockWindow* stocks = window->stockWindow();
    ASSERT_NE(stocks, nullptr);
    HWND shown = stocks->hwnd();
    HWND list = stocks->list();
    HWND head = ListView_GetHeader(list);
    auto press = [&](UINT message, WPARAM key, bool ctrl = false) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(keys);
        SetFocus(list);
        PostMessageW(list, message, key, 0);
        window->runPendingEvents();
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    };
    auto selectOnly = [&](int row) {
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
    };

    // Del marks the row; the marks' column comes with the first edit and goes with the last undone.
    selectOnly(0);
    press(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(Header_GetItemCount(head), 10);
    EXPECT_EQ(cell(list, 0, 0), L"移除");
    EXPECT_EQ(cell(list, 0, 1), L"600519");
    press(WM_KEYDOWN, 'Z', true);
    EXPECT_EQ(Header_GetItemCount(head), 9);
    EXPECT_EQ(cell(list, 0, 0), L"600519");

    // Alt+↓ moves the row, still selected; Ctrl+S writes it and the side is counted again.
    selectOnly(0);
    press(WM_SYSKEYDOWN, VK_DOWN);
    EXPECT_EQ(Header_GetItemCount(head), 10);
    EXPECT_EQ(cell(list, 0, 0) + cell(list, 1, 0), L"移动");  // one of the two that swapped places
    EXPECT_EQ(cell(list, 1, 1), L"600519");
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 1);
    press(WM_KEYDOWN, 'S', true);
    EXPECT_EQ(Header_GetItemCount(head), 9);
    EXPECT_EQ(cell(list, 0, 0), L"600000");
    EXPECT_NE(readBytes(path).find("code=\"600000\""), std::string::npos);
    EXPECT_LT(readBytes(path).find("code=\"600000\""), readBytes(path).find("code=\"600519\""));
    EXPECT_TRUE(std::filesystem::exists(fromPathText(path + ".bak")));

    // An edit not saved: closing either window asks; 取消 keeps both open, 不保存 closes the stock window.
    selectOnly(2);
    press(WM_KEYDOWN, VK_DELETE);
    const std::string saved = readBytes(path);
    boxAnswer = IDCANCEL;
    SetTimer(nullptr, 0, 50, &answerBox);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    drainMessages();
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindow(shown));
    boxAnswer = IDNO;
    SetTimer(nullptr, 0, 50, &answerBox);
    SendMessageW(shown, WM_CLOSE, 0, 0);
    drainMessages();
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(readBytes(path), saved);
}

// 添加…'s box: what is typed in its field comes back on 确定, nothing on 取消.
void CALLBACK typeCodes(HWND, UINT, UINT_PTR id, DWORD) {
    if (HWND box = FindWindowW(L"#32770", nullptr)) {
        KillTimer(nullptr, id);
        SetWindowTextW(FindWindowExW(box, nullptr, L"Edit", nullptr), L"600000\r\nSZ000001");
        PostMessageW(box, WM_COMMAND, boxAnswer, 0);
    }
}

TEST_F(StockWindowTest, TheAddBoxGivesBackTheCodesTyped) {
    boxAnswer = IDOK;
    SetTimer(nullptr, 0, 50, &typeCodes);
    EXPECT_EQ(askForCodes(hwnd, "添加", "代码"), "600000\r\nSZ000001");
    boxAnswer = IDCANCEL;
    SetTimer(nullptr, 0, 50, &typeCodes);
    EXPECT_EQ(askForCodes(hwnd, "添加", "代码"), "");
}

}  // namespace
}  // namespace tessivar::testing
