// The window's additions for daily use on USER32: 预览 beside 执行, the failure icon beside the message,
// the shortcuts as keys reach the loop, and 最近打开 in the lists' menus.

#include <string>
#include <vector>

#include "ui/pool_files.h"
#include "ui/settings.h"
#include "ui/texts.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;

// Drives the main window through messages and hooks, then reads back what USER32 shows:
// placements, captions, visibility, menu entries. The fixture tests send clicks, keys or dropped
// files, let the queue drain, and mostly judge the outcome by the message label kId标签2. The
// recent-files test builds its own window over a settings file instead. There the file must be
// written before it is loaded, and the window must be gone before the file is read back.
RECT placeIn(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class DesktopTest : public FileWindowTest {
protected:
    // A key pressed while control has the focus, as the message loop meets it.
    bool press(HWND control, WPARAM key, bool ctrl = false, bool repeat = false) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        // WM_KEYDOWN carries no modifier state, so Ctrl is set in the thread's key table, where
        // the high bit 0x80 means down.
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(keys);
        // Bit 30 of lParam says the key was already down, which is how USER32 marks auto-repeat.
        MSG msg{control, WM_KEYDOWN, key, repeat ? LPARAM(1) << 30 : 0, 0, {}};
        bool handled = window->preTranslate(msg);
        // Ctrl goes up before the queue is drained, or messages handled there and later presses
        // would still see it held.
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        drainMessages();
        return handled;
    }
};

TEST_F(DesktopTest, PreviewSitsBesideExecuteAndFollowsItInTheTabOrder) {
    HWND preview = window->previewButton();
    ASSERT_NE(preview, nullptr);
    RECT r = placeIn(hwnd, preview);
    EXPECT_EQ(r.left, 496);
    EXPECT_EQ(r.top, 56);
    EXPECT_EQ(r.right - r.left, 88);
    EXPECT_EQ(r.bottom - r.top, 26);
    EXPECT_EQ(windowText(preview), L"预览");
    // FALSE searches forward, so 预览 must be the very next tab stop after 执行.
    EXPECT_EQ(GetNextDlgTabItem(hwnd, control(kId按钮1), FALSE), preview);
    // 执行 keeps its caption: the button adds no text to it.
    EXPECT_EQ(text(kId按钮1), L"执行");

    SendMessageW(preview, BM_CLICK, 0, 0);
    drainMessages();
    EXPECT_EQ(text(kId标签2), wide(ui::texts::kSelectBoth)) << "the click is 预览's, with its own refusal";
}

TEST_F(DesktopTest, TheFailureIconShowsBesideTheMessageOnlyWhileItTellsOfAFailure) {
    HWND icon = window->failureIcon();
    ASSERT_NE(icon, nullptr);
    RECT r = placeIn(hwnd, icon);
    EXPECT_EQ(r.left, 484);
    EXPECT_EQ(r.top, 404);
    EXPECT_EQ(r.right - r.left, 16);
    EXPECT_EQ(r.bottom - r.top, 16);
    EXPECT_FALSE(IsWindowVisible(icon));
    // The icon must be loaded even while hidden, as visibility alone would not reveal an empty
    // static control.
    EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);

    drop(ui::Side::Source, write("notes.doc", "x"));
    EXPECT_EQ(text(kId标签2), wide(ui::texts::kSourceFileWrong));
    // IsWindowVisible also needs visible parents, so this shows that the earlier FALSE came from
    // the icon itself and not from a hidden main window.
    EXPECT_TRUE(IsWindowVisible(icon));
    drop(ui::Side::Source, write("a.xml", tdxFile({tdxPool("1", kName自选, {"600000"})})));
    EXPECT_EQ(text(kId标签2), wide(ui::texts::kSourceFileOk));
    EXPECT_FALSE(IsWindowVisible(icon));
}

TEST_F(DesktopTest, ShortcutsActInTheMainWindowOnceAndAddNoText) {
    std::vector<ui::Side> asked;
    // The replacement records the side and returns at once, so the length of asked counts how
    // often Ctrl+O really ran.
    window->controls().chooseFile = [&](ui::Side side, const std::string&) {
        asked.push_back(side);
        return std::string();
    };
    EXPECT_TRUE(press(control(kId列表框来源), 'O', true));
    EXPECT_TRUE(press(control(kId列表框来源), 'O', true, true)) << "a held key is swallowed, not run again";
    EXPECT_EQ(asked, (std::vector<ui::Side>{ui::Side::Source}));

    drop(ui::Side::Source, write("a.xml", tdxFile({tdxPool("1", kName自选, {"600000"})})));
    // LB_SETCURSEL sends no selection notice to the parent, so Enter has to work from the list's
    // current line alone.
    SendMessageW(control(kId列表框来源), LB_SETCURSEL, 0, 0);
    EXPECT_TRUE(press(control(kId列表框来源), VK_RETURN));
    ASSERT_NE(window->stockWindow(), nullptr) << "Enter on a pool line is 查看股票";
    HWND stocks = window->stockWindow()->hwnd();
    // The stock window's keys are its own: Ctrl+O there opens nothing in the main window.
    EXPECT_FALSE(press(stocks, 'O', true));
    EXPECT_EQ(asked.size(), 1u);

    // The target list has no selection yet, so the preview can only answer with its refusal, which
    // is enough to tell that it was reached.
    EXPECT_TRUE(press(control(kId按钮2), 'P', true));
    EXPECT_EQ(text(kId标签2), wide(ui::texts::kSelectBoth)) << "Ctrl+P is 预览";
    for (int id : {kId按钮1, kId按钮2, kId标签1, kId标签7}) {
        EXPECT_EQ(windowText(control(id)).find(L"Ctrl"), std::wstring::npos);
    }
}

TEST(DesktopRecent, TheListsMenusOfferTheirRecentFilesAndAGoneOneIsDropped) {
    // This test has no fixture, and registering drop targets requires OLE to be initialised on the
    // thread.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    TempDir dir;
    const std::string kept = dir.write("kept.xml", tdxFile({tdxPool("1", kName自选, {"600000"})}));
    ui::Settings before;
    // gone.xml is never written, and it stands first so that entry 0 is the missing file.
    before.sourceRecent = {dir.file("gone.xml"), kept};
    writeBytes(dir.file("tessivar.ini"), ui::formatSettings(before));
    ui::SettingsFile settings(dir.file("tessivar.ini"));
    settings.load();
    ui::ToolTables tables;
    {
        Win32MainWindow window(tables, &settings);
        ASSERT_TRUE(window.create(SW_SHOWNORMAL));
        drainMessages();
        HMENU popup = GetSubMenu(window.contextMenu(ui::Side::Source), 0);
        ASSERT_NE(popup, nullptr);
        wchar_t name[64] = {};
        GetMenuStringW(popup, 1, name, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(name), L"最近打开");
        EXPECT_NE(GetSubMenu(popup, 1), nullptr);

        // A menu choice arrives as WM_COMMAND with the entry's id in the low word; kIdRecentSource
        // is the first recent file.
        SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(kIdRecentSource, 0), 0);
        drainMessages();
        EXPECT_EQ(windowText(GetDlgItem(window.hwnd(), kId标签2)), wide(ui::texts::kRecentFileGone));
        // The same id now opens the other file: {gone, kept} has shrunk to {kept}, so kept moved
        // up to entry 0.
        SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(kIdRecentSource, 0), 0);
        drainMessages();
        EXPECT_EQ(windowText(GetDlgItem(window.hwnd(), kId标签10)), wide(kept));
        EXPECT_EQ(SendMessageW(GetDlgItem(window.hwnd(), kId列表框来源), LB_GETCOUNT, 0, 0), 1);
    }
    drainMessages();
    std::optional<ui::Settings> after = ui::parseSettings(readBytes(dir.file("tessivar.ini")));
    ASSERT_TRUE(after.has_value());
    // Opening kept again must not list it twice.
    EXPECT_EQ(after->sourceRecent, (std::vector<std::string>{kept}));
    EXPECT_TRUE(after->place.has_value()) << "the place is kept as the window closes";
    OleUninitialize();
}

}  // namespace
}  // namespace tessivar::testing
