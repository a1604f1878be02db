// The window at work: honest messages, 类型 reading the files again, a long transfer that keeps the
// window responsive and shows its progress, opening files without dragging, long texts, the keys.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "ui/pool_files.h"
#include "ui/texts.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;
namespace texts = ui::texts;
using ui::Side;

// Drives a real window through Windows messages and judges it by what its controls then show:
// captions, list counts, cursor, focus. Files are written to a temporary folder and dropped or
// chosen, lines are clicked, and the status label and lists are read back. The window's controls
// also hold replaceable hooks for the clock, the file chooser and the running of pending events,
// which tests swap to fix time or to look in during a transfer. A derived fixture first loads both
// sides, selects a line in both lists and then executes.
class WorkTest : public FileWindowTest {
protected:
    // Keys as the user presses them: posted to the control, then the queue handled as the loop does.
    void key(HWND to, UINT message, WPARAM key, LPARAM flags = 0) {
        // Tab, Enter and similar keys are handled as messages leave the queue; SendMessageW would
        // go straight to the control's procedure and skip that step.
        PostMessageW(to, message, key, flags);
        window->runPendingEvents();
    }
    int lines(int listId) const { return static_cast<int>(SendMessageW(control(listId), LB_GETCOUNT, 0, 0)); }
};

TEST_F(WorkTest, ADropSaysWhatItFoundAndACountTellsALostFile) {
    struct Case {
        const char* name;
        std::string content;  // empty: no file at all
        std::string_view message;
        int lines;
    };
    // The cases share one window, so a count of 0 after the first case also proves that the old
    // line was cleared. In "<a><b></a>" the characters "<a><b>" fill columns 1 to 6, so the end
    // tag that does not match b starts at column 7, the place the message must name.
    const Case cases[] = {
        {"pool file", tdxFile({tdxPool("1", kName自选, {"1", "2"})}), texts::kSourceFileOk, 1},
        {"no pool of this layout", dzhFile({dzhPool("1", kName自选, {"A"})}), texts::kSourceNoPools, 0},
        {"does not parse", "<a><b></a>", "来源文件第 1 行第 7 列格式错误，无法读取", 0},
        {"has gone", "", texts::kSourceFileUnreadable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.content.empty() ? dir.file("gone.xml") : write("case.xml", c.content);
        drop(Side::Source, path);
        EXPECT_EQ(text(kId标签2), wide(c.message));
        EXPECT_EQ(lines(kId列表框来源), c.lines);
        // The path is shown for failed files too, so the user can see which file the message is
        // about.
        EXPECT_EQ(text(kId标签10), wide(path));
    }

    std::string path = write("count.xml", tdxFile({tdxPool("1", kName自选, {"1", "2"})}));
    drop(Side::Source, path);
    clickLine(kId列表框来源, 0);
    EXPECT_EQ(text(kId标签4), L"共有 2 支股票");
    // The line stays in the list after its file is gone, so only a second reading of the file at
    // the click can notice the loss.
    std::filesystem::remove(fromPathText(path));
    clickLine(kId列表框来源, 0);
    EXPECT_EQ(text(kId标签4), wide(texts::kCountFileLost));
}

TEST_F(WorkTest, PickingAnotherLayoutReadsTheDroppedFilesAgain) {
    std::string dzh = write("dzh.xml", dzhFile({dzhPool("5", kName短线, {"A"}), dzhPool("6", kName观察, {})}));
    drop(Side::Target, dzh);
    // The file must first fail under the starting layout, or the two lines found later would prove
    // nothing about the change of layout.
    ASSERT_EQ(text(kId标签2), wide(texts::kTargetNoPools));
    HWND box = control(kId组合框1);
    SetFocus(box);
    // A key is used because CB_SETCURSEL changes the selection without sending CBN_SELCHANGE, so
    // the window would not be told of the choice.
    key(box, WM_KEYDOWN, VK_DOWN);
    ASSERT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(lines(kId列表框目标), 2);
    EXPECT_EQ(text(kId标签2), wide(texts::kReloaded));
    EXPECT_EQ(listLine(control(kId列表框目标), 0), L"ID：5\t状态池 短线");
}

class TransferWork : public WorkTest {
protected:
    // A 追加 of n stocks into a pool of one, both lines selected.
    void prepare(int n) {
        drop(Side::Source, write("s.xml", tdxFile({tdxPool("1", kName自选, codes(n, 0))})));
        target = write("t.xml", tdxFile({tdxPool("2", kName短线, codes(1, 900000))}));
        drop(Side::Target, target);
        SendMessageW(control(kId组合框操作), CB_SETCURSEL, 1, 0);
        clickLine(kId列表框来源, 0);
        clickLine(kId列表框目标, 0);
    }
    // Counts the runs of pending events and looks at the window at each.
    void watch(std::function<void()> atRun) {
        ui::MainWindowControls& c = window->controls();
        // The capture copies the previous hook before the assignment replaces it, so the wrapper
        // still runs the real events. The count rises first, so atRun sees 1 on the first run. A
        // second call of watch would wrap the wrapper and count double.
        c.runPendingEvents = [this, atRun = std::move(atRun), run = c.runPendingEvents] {
            ++runs;
            atRun();
            run();
        };
    }
    void execute() {
        SendMessageW(control(kId按钮1), BM_CLICK, 0, 0);
        drainMessages();
    }
    std::string target;
    int runs = 0;
};

TEST_F(TransferWork, PendingEventsRunBySlicesOfTime) {
    prepare(20000);
    // With the clock standing still, the whole transfer is one slice.
    auto now = std::chrono::steady_clock::now();
    window->controls().now = [now] { return now; };
    watch([] {});
    execute();
    EXPECT_EQ(text(kId标签2), wide(texts::kTransferDone));
    EXPECT_EQ(runs, 1);

    // On the real clock: never more often than once per slice.
    window->controls().now = nullptr;
    // The counting hook from the first transfer is still in place, so only its count starts
    // afresh.
    runs = 0;
    auto start = std::chrono::steady_clock::now();
    execute();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(text(kId标签2), wide(texts::kTransferDone));
    EXPECT_GE(runs, 1);
    // The division drops the remainder and the 1 allows for a run at the start: 100 ms gives 6 + 1
    // = 7 runs at most. A slow machine raises the limit along with the time taken.
    EXPECT_LE(runs, elapsed / std::chrono::milliseconds(15) + 1);
}

TEST_F(TransferWork, ProgressAndTheWaitCursorShowWhileItRunsAndOpeningIsHeldBack) {
    prepare(2000);
    auto t = std::chrono::steady_clock::now();
    // Each look at the clock moves it on by 1 ms, so slices end after a number of looks and not
    // according to the speed of the machine.
    window->controls().now = [&t] { return t += std::chrono::milliseconds(1); };
    int chosen = 0;
    window->controls().chooseFile = [&](Side, const std::string&) {
        ++chosen;
        return target;
    };
    std::vector<std::wstring> shown;
    // Both flags are and-ed over the runs, so a single bad run leaves them false. They would stay
    // true with no run at all, which is why shown must not be empty below.
    bool waitCursor = true;
    bool menuGreyed = true;
    watch([&] {
        shown.push_back(text(kId标签2));
        // No mouse moves during the test, so the message that makes a window choose its cursor is
        // sent by hand.
        SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        waitCursor = waitCursor && GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
        // The menu as the user would open it (the menu key), closed again by Esc.
        if (runs == 1) {
            // Esc has to be queued first: the next call does not return while the menu is open,
            // and the menu's own loop takes the key from the queue. The -1 marks a menu asked for
            // by keyboard.
            PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control(kId列表框来源)), -1);
        }
        HMENU menu = GetSubMenu(window->contextMenu(Side::Source), 0);
        menuGreyed = menuGreyed && (GetMenuState(menu, kIdOpenSource, MF_BYCOMMAND) & MF_GRAYED);
        // Greying only stops a choice from the menu. The command sent directly checks that the
        // handler refuses as well, so chosen must stay 0.
        SendMessageW(hwnd, WM_COMMAND, kIdOpenSource, 0);
    });
    execute();

    ASSERT_FALSE(shown.empty());
    for (const std::wstring& caption : shown) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(caption.rfind(wide(texts::kProgressPrefix), 0), 0u) << wideToUtf8(caption);
    }
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(menuGreyed);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(text(kId标签2), wide(texts::kTransferDone));
    EXPECT_TRUE(IsWindow(hwnd)) << "the Esc went to the menu";
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
}

TEST_F(WorkTest, TheOpenDialogsChoiceTakesTheWayOfADrop) {
    std::string pools = write("p.xml", tdxFile({tdxPool("7", kName观察, {"1"})}));
    std::vector<Side> asked;
    std::string answer = pools;
    // The answer is captured by reference, so a later assignment changes what the chooser returns
    // without a new hook.
    window->controls().chooseFile = [&](Side side, const std::string&) {
        asked.push_back(side);
        return answer;
    };
    HMENU menu = GetSubMenu(window->contextMenu(Side::Target), 0);
    ASSERT_NE(menu, nullptr);
    wchar_t item[64] = {};
    GetMenuStringW(menu, kIdOpenTarget, item, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(item), wide(texts::kOpenFile));

    SendMessageW(hwnd, WM_COMMAND, kIdOpenTarget, 0);
    EXPECT_EQ(asked, std::vector<Side>{Side::Target});
    EXPECT_EQ(text(kId标签11), wide(pools));
    EXPECT_EQ(text(kId标签2), wide(texts::kTargetFileOk));
    EXPECT_EQ(lines(kId列表框目标), 1);

    // A double-click on the empty source list opens too; on the filled target list it does not.
    answer = dir.file("x.doc");
    // No x.doc is ever written, yet the expected message is the one for a wrong file, not for an
    // unreadable one.
    key(control(kId列表框来源), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(text(kId标签2), wide(texts::kSourceFileWrong));
    // The height 5 lies on the list's first line, whereas in the empty list any point would do.
    key(control(kId列表框目标), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 5));
    EXPECT_EQ(asked.size(), 2u);
}

// The system's own open dialog, answered as the user would: a file name typed in and 打开 pressed.
TEST_F(WorkTest, TheSystemsOpenDialogHandsItsChoiceToTheList) {
    // A timer callback is a plain function pointer, so the lambda cannot capture, and what it
    // needs must be static. Both are set anew below because statics outlive a run of the test.
    static std::wstring typed;
    static int answered;
    typed = wide(write("chosen.xml", tdxFile({tdxPool("3", kName短线, {"1"})})));
    answered = 0;
    // The command below blocks while the dialog is open, so the answer must come from inside: the
    // dialog's own message loop dispatches this timer. It repeats every 200 ms until the dialog
    // exists.
    UINT_PTR answer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND dialog = FindWindowW(L"#32770", nullptr);
        // The timer can fire again while the dialog is closing; the count keeps it from answering
        // twice.
        if (!dialog || answered) {
            return;
        }
        ++answered;
        // The file name box: an edit inside the name combo box of the Explorer-style dialog.
        HWND name = GetDlgItem(dialog, 0x47C);
        HWND edit = name ? FindWindowExW(name, nullptr, L"Edit", nullptr) : GetDlgItem(dialog, 0x480);
        SetWindowTextW(edit ? edit : name, typed.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    // Ends the dialog if it cannot be answered, rather than hanging the tests.
    UINT_PTR guard = SetTimer(nullptr, 0, 15000, [](HWND, UINT, UINT_PTR, DWORD) {
        if (HWND dialog = FindWindowW(L"#32770", nullptr)) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    SendMessageW(hwnd, WM_COMMAND, kIdOpenSource, 0);
    // These timers belong to the thread and not to a window, so they would go on firing in later
    // tests.
    KillTimer(nullptr, answer);
    KillTimer(nullptr, guard);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(text(kId标签10), typed);
    EXPECT_EQ(text(kId标签2), wide(texts::kSourceFileOk));
    EXPECT_EQ(listLine(control(kId列表框来源), 0), L"ID：3\t状态池 短线");
}

TEST_F(WorkTest, LongTextsShowInFullInATooltipOrBySideScrolling) {
    std::string longName(120, 'x');
    std::string path =
        write(longName + ".xml",
              tdxFile({tdxPool("1", std::string(150, 'n') + "1", {}), tdxPool("2", std::string(150, 'n') + "2", {})}));
    drop(Side::Source, path);
    ASSERT_EQ(lines(kId列表框来源), 2);

    // TTM_GETTEXTW writes into the caller's buffer. The tool is found by its owner window together
    // with uId, here the label's handle.
    std::vector<wchar_t> tip(1024, L'\0');
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control(kId标签10));
    tool.lpszText = tip.data();
    SendMessageW(window->tooltip(), TTM_GETTEXTW, tip.size(), reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(tip.data()), wide(path));

    HWND list = control(kId列表框来源);
    RECT client;
    GetClientRect(list, &client);
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL);
    // A list box does not work out its horizontal extent from its texts; the window has to set it,
    // and scrolling is possible only when it exceeds the visible width.
    EXPECT_GT(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), client.right);
    // Both names, which differ only at their end, can be scrolled to.
    SendMessageW(list, WM_HSCROLL, SB_RIGHT, 0);
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_POS;
    GetScrollInfo(list, SB_HORZ, &scroll);
    EXPECT_GT(scroll.nPos, 0);
}

TEST_F(WorkTest, TabFollowsTheLayoutAndEnterInAListNeitherExecutesNorCloses) {
    // 预览 comes right after 执行, the one it previews.
    const int order[] = {kId组合框1,    kId组合框操作, kId按钮1,   kId预览,
                         kId列表框来源, kId列表框目标, kId选择框1, kId按钮2};
    SetFocus(control(order[0]));
    // The loop runs one step past the last entry: with 8 controls, i = 8 gives order[0], so Tab
    // must also wrap round to the start.
    for (std::size_t i = 1; i <= std::size(order); ++i) {
        key(GetFocus(), WM_KEYDOWN, VK_TAB);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), order[i % std::size(order)]) << i;
    }

    drop(Side::Source, write("s.xml", tdxFile({tdxPool("1", kName自选, {"1"})})));
    drop(Side::Target, write("t.xml", tdxFile({tdxPool("2", kName自选, {"2"})})));
    // With both files loaded and both lines selected, a transfer is ready to go, so an Enter that
    // reached 执行 would replace the marker caption set below.
    clickLine(kId列表框来源, 0);
    clickLine(kId列表框目标, 0);
    SetWindowTextW(control(kId标签2), L"");
    window->controls().标签2.setCaption("before");
    SetFocus(control(kId列表框目标));
    key(control(kId列表框目标), WM_KEYDOWN, VK_RETURN);
    key(control(kId列表框目标), WM_CHAR, VK_RETURN);
    EXPECT_EQ(text(kId标签2), L"before");
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_NE(window->stockWindow(), nullptr) << "Enter on a pool line is 查看股票";
}

TEST_F(WorkTest, AltF4ClosesWhicheverControlHasTheFocus) {
    for (int id : {kId组合框1, kId列表框来源, kId按钮2}) {
        SCOPED_TRACE(id);
        // The previous round closed the window, so all but the first need a new one. Leftover
        // messages are drained before the old object is destroyed, and hwnd must follow the new
        // window.
        if (!window->hwnd()) {
            drainMessages();
            window = std::make_unique<Win32MainWindow>(tables);
            ASSERT_TRUE(window->create());
            drainMessages();
            hwnd = window->hwnd();
        }
        HWND focus = control(id);
        SetFocus(focus);
        // Bit 29 says that Alt is held down, as it is in a real Alt+F4.
        key(focus, WM_SYSKEYDOWN, VK_F4, 1 << 29);
        EXPECT_EQ(window->hwnd(), nullptr);
    }
}

}  // namespace
}  // namespace tessivar::testing
