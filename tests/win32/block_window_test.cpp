// Blocks in the real window: a blocknew folder's lines as the list draws them, the block commands in
// the lists' menus, and the name and 继续 / 取消 boxes as the user answers them.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "ui/texts.h"
#include "ui/win32/block_dialogs_win.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;
namespace texts = ui::texts;
using ui::Side;

// A modal box of ours, found from a timer inside its loop: its texts read, then answered.
struct BoxAnswer {
    static inline std::wstring typed;               // put into the box's edit line first, when it has one
    static inline int button = IDCANCEL;            // then this is pressed
    static inline std::vector<std::wstring> texts;  // every child's text, in order
    static BOOL CALLBACK child(HWND control, LPARAM) {
        texts.push_back(windowText(control));
        return TRUE;
    }
    static BOOL CALLBACK found(HWND window, LPARAM) {
        wchar_t className[16]{};
        GetClassNameW(window, className, 16);
        if (std::wstring_view(className) != L"#32770" || !IsWindowVisible(window)) {
            return TRUE;
        }
        texts.clear();
        EnumChildWindows(window, child, 0);
        if (HWND edit = GetDlgItem(window, 100); edit != nullptr && !typed.empty()) {
            SetWindowTextW(edit, typed.c_str());
        }
        PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(button), 0);
        return FALSE;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), found, 0); }
    static void answer(std::wstring text, int pressed) {
        typed = std::move(text);
        button = pressed;
        texts.clear();
    }
};

bool holds(const std::vector<std::wstring>& all, const std::wstring& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

class BlockWindowTest : public FileWindowTest {};

// The buttons read 继续 and 取消 whatever the system's language, and only 继续 lets the write go on.
TEST_F(BlockWindowTest, ContinueBoxNamesItsButtonsAndCancelRefuses) {
    for (int pressed : {IDCANCEL, IDOK}) {
        BoxAnswer::answer(L"", pressed);
        UINT_PTR timer = SetTimer(nullptr, 0, 50, &BoxAnswer::tick);
        bool went = askContinueBox(hwnd, std::string(texts::kTdxRunning));
        KillTimer(nullptr, timer);
        EXPECT_EQ(went, pressed == IDOK);
        EXPECT_TRUE(holds(BoxAnswer::texts, L"继续"));
        EXPECT_TRUE(holds(BoxAnswer::texts, L"取消"));
        EXPECT_TRUE(holds(BoxAnswer::texts, wide(texts::kTdxRunning)));
    }
}

// The name box shows its prompt and the name to start from, gives what was typed, and nothing on 取消.
TEST_F(BlockWindowTest, NameBoxGivesTheTypedNameOrNothing) {
    BoxAnswer::answer(L"长线二", IDOK);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &BoxAnswer::tick);
    std::string name = askTextBox(hwnd, std::string(texts::kRenameBlockPrompt), "长线");
    KillTimer(nullptr, timer);
    EXPECT_EQ(name, "长线二");
    EXPECT_TRUE(holds(BoxAnswer::texts, wide(texts::kRenameBlockPrompt)));
    EXPECT_TRUE(holds(BoxAnswer::texts, L"长线"));

    BoxAnswer::answer(L"x", IDCANCEL);
    timer = SetTimer(nullptr, 0, 50, &BoxAnswer::tick);
    name = askTextBox(hwnd, std::string(texts::kNewBlockPrompt), "");
    KillTimer(nullptr, timer);
    EXPECT_EQ(name, "");
}

// A dropped blocknew folder draws 板块 <名称> from the cfg's GBK, and both menus offer the block commands.
TEST_F(BlockWindowTest, FolderListsItsBlocksAndTheMenusOfferTheCommands) {
    std::filesystem::create_directories(fromPathText(dir.file("blocknew")));
    write("blocknew/zxg.blk", "\r\n1600000");
    std::string record(120, '\0');
    record.replace(0, 4, "\xB3\xA4\xCF\xDF");  // 长线
    record.replace(50, 3, "ZX1");
    write("blocknew/ZX1.blk", "");
    std::string cfg = write("blocknew/blocknew.cfg", record);
    drop(Side::Target, cfg);
    EXPECT_EQ(text(kId标签2), wide(texts::kTargetBlocksOk));
    EXPECT_EQ(listLine(control(kId列表框目标), 0), L"板块 自选股");
    EXPECT_EQ(listLine(control(kId列表框目标), 1), L"板块 长线");
    clickLine(kId列表框目标, 0);
    EXPECT_EQ(text(kId标签5), L"共有 1 支股票");
    EXPECT_TRUE(window->logic().canManageBlocks(Side::Target));
    EXPECT_FALSE(window->logic().canManageBlocks(Side::Source));

    for (Side side : {Side::Source, Side::Target}) {
        HMENU popup = GetSubMenu(window->contextMenu(side), 0);
        ASSERT_NE(popup, nullptr);
        EXPECT_NE(GetSubMenu(popup, 1), nullptr);  // 最近打开 stays second
        int step = side == Side::Source ? 0 : 1;
        for (auto [id, caption] :
             {std::pair{kIdOpenFolderSource, texts::kOpenFolder}, std::pair{kIdNewBlockSource, texts::kNewBlock},
              std::pair{kIdRenameBlockSource, texts::kRenameBlock},
              std::pair{kIdDeleteBlockSource, texts::kDeleteBlock},
              std::pair{kIdExportToBlockSource, texts::kExportToBlock}}) {
            wchar_t item[32]{};
            ASSERT_GT(GetMenuStringW(popup, static_cast<UINT>(id + step), item, 32, MF_BYCOMMAND), 0) << caption;
            EXPECT_EQ(std::wstring(item), wide(caption));
        }
    }
}

}  // namespace
}  // namespace tessivar::testing
