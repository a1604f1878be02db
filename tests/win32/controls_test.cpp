// The controls as the window logic uses them: what code changes shows, reads back and never
// raises as an event.

#include <iterator>
#include <string>

#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;

// Works the real window's controls through the interfaces the window logic uses, and in many cases
// checks a result from both ends: what the wrapper returns and what the Win32 control holds. A
// CommandSpy lives as long as each test; tests of changes made from code drain the message queue
// and then expect it to have recorded no command. List lines go in as GBK bytes and label texts as
// UTF-8, and what is shown is compared as wide strings.
const std::string kPoolLine =
    "ID\xA3\xBA"
    "11\t\xD7\xB4\xCC\xAC\xB3\xD8 \xD7\xD4\xD1\xA1";  // ID：11 TAB 状态池 自选

class ControlsTest : public WindowTest {
protected:
    // The base class goes first because the spy is attached to hwnd; TearDown undoes the two in
    // reverse order.
    void SetUp() override {
        WindowTest::SetUp();
        spy = std::make_unique<CommandSpy>(hwnd);
    }
    void TearDown() override {
        spy.reset();
        WindowTest::TearDown();
    }
    // Empties the list before adding, so a test can call it repeatedly for different sizes; with 0
    // lines the list just ends up empty.
    void fill(ui::ListBox& list, int lines) {
        list.removeAllLines();
        for (int i = 0; i < lines; ++i) {
            list.appendLine("line " + std::to_string(i));
        }
    }
    std::unique_ptr<CommandSpy> spy;
};

struct GbkLine {
    std::string bytes;
    std::wstring shown;
};

TEST_F(ControlsTest, ListLinesAreShownFromGbkInTheOrderAdded) {
    // Some literals are split after a hex escape because the next character is a hex digit:
    // written as one, \xFF and a would be read as a single escape. In the last case \x80 and \xFF
    // each show as U+FFFD, \xD7\xD4 is 自, and the final \xD7 lacks its second byte.
    const GbkLine lines[] = {
        {kPoolLine, L"ID：11\t状态池 自选"},
        {"ID\xA3\xBA\t\xD7\xB4\xCC\xAC\xB3\xD8 ", L"ID：\t状态池 "},  // a pool without id and name
        {"plain ascii", L"plain ascii"},
        {"\xB6\xCC\xCF\xDF\xB9\xDB\xB2\xEC", L"短线观察"},
        {"", L""},
        // What is no GBK character shows as U+FFFD, the rest of the line as it is.
        {"\x80\xD7\xD4\xFF"
         "a\xD7",
         L"\xFFFD自\xFFFD"
         L"a\xFFFD"},
    };
    ui::ListBox& list = window->controls().列表框来源;
    for (const GbkLine& l : lines) {
        list.appendLine(l.bytes);
    }
    HWND h = control(kId列表框来源);
    // Stops the test on a wrong count, since the loop below uses the list's own count to index the
    // expected lines.
    ASSERT_EQ(list.lineCount(), static_cast<int>(std::size(lines)));
    for (int i = 0; i < list.lineCount(); ++i) {
        EXPECT_EQ(listLine(h, i), lines[i].shown) << i;
    }
}

struct Selection {
    int lines;
    int index;
    int selected;
};

TEST_F(ControlsTest, SettingAListSelectionClampsAndRaisesNoEvent) {
    // An index past the end takes the last line, so 5 of 3 lines gives 2 and 7 of 1 gives 0. -1
    // clears the selection, and an empty list stays at -1 whatever is asked.
    const Selection cases[] = {
        {3, 1, 1}, {3, 2, 2}, {3, 5, 2}, {3, -1, -1}, {0, 0, -1}, {0, 4, -1}, {1, 7, 0},
    };
    ui::ListBox& list = window->controls().列表框目标;
    for (const Selection& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lines << " lines, index " << c.index);
        fill(list, c.lines);
        // Gives the -1 case a selection to clear; without it the list would have none to begin
        // with.
        list.setSelectedIndex(1);  // some earlier selection, where there is a line for it
        list.setSelectedIndex(c.index);
        EXPECT_EQ(list.selectedIndex(), c.selected);
        EXPECT_EQ(SendMessageW(control(kId列表框目标), LB_GETCURSEL, 0, 0), c.selected < 0 ? LB_ERR : c.selected);
    }
    // Posted messages arrive only when the queue is run, so the spy is read after that.
    drainMessages();
    EXPECT_TRUE(spy->commands.empty());
}

TEST_F(ControlsTest, RemovingAllLinesLeavesNoSelectionAndRaisesNoEvent) {
    ui::ListBox& list = window->controls().列表框来源;
    fill(list, 4);
    list.setSelectedIndex(3);
    list.removeAllLines();
    EXPECT_EQ(list.lineCount(), 0);
    EXPECT_EQ(list.selectedIndex(), -1);
    drainMessages();
    EXPECT_TRUE(spy->commands.empty());
}

TEST_F(ControlsTest, TickingAndPickingFromCodeRaiseNoEvent) {
    ui::MainWindowControls& c = window->controls();
    c.选择框1.setTicked(true);
    EXPECT_TRUE(c.选择框1.ticked());
    EXPECT_EQ(SendMessageW(control(kId选择框1), BM_GETCHECK, 0, 0), BST_CHECKED);
    c.选择框1.setTicked(false);
    EXPECT_FALSE(c.选择框1.ticked());

    c.组合框1.setSelectedIndex(1);
    EXPECT_EQ(c.组合框1.selectedIndex(), 1);
    EXPECT_EQ(windowText(control(kId组合框1)), L"大智慧状态池_转移");
    c.组合框操作.setSelectedIndex(2);
    EXPECT_EQ(c.组合框操作.selectedIndex(), 2);
    drainMessages();
    EXPECT_TRUE(spy->commands.empty());
}

TEST_F(ControlsTest, ItemValuesOfTheDropDownLists) {
    ui::MainWindowControls& c = window->controls();
    // A value is the index plus one: two layouts give 1 and 2, and the three modes below 1 to 3.
    // An index outside the entries gives -1 and no error.
    const std::pair<int, int> layouts[] = {{-1, -1}, {0, 1}, {1, 2}, {2, -1}};
    for (auto [index, value] : layouts) {
        EXPECT_EQ(c.组合框1.itemValue(index), value) << index;
    }
    const std::pair<int, int> modes[] = {{0, 1}, {1, 2}, {2, 3}, {3, -1}};
    for (auto [index, value] : modes) {
        EXPECT_EQ(c.组合框操作.itemValue(index), value) << index;
    }
}

TEST_F(ControlsTest, ALabelShowsAndReturnsExactlyTheTextSet) {
    const std::string paths[] = {
        "Z:\\tmp\\\xE7\x8A\xB6\xE6\x80\x81\xE6\xB1\xA0\\" + std::string(200, 'x') + ".xml",  // 状态池, far too long
        "C:\\a&b\\pools.xml",                                                                // "&" is no mnemonic
        "",
    };
    ui::Label& label = window->controls().标签10;
    for (const std::string& p : paths) {
        label.setCaption(p);
        EXPECT_EQ(label.caption(), p);
        // The control itself must hold the full text too, so a path too long for the label isn't
        // cut in what is stored.
        EXPECT_EQ(text(kId标签10), wide(p));
    }
}

TEST_F(ControlsTest, ADisabledButtonIgnoresClicksAndShowsItsCaption) {
    ui::Button& button = window->controls().按钮1;
    button.setCaption("执行中");
    button.setEnabled(false);
    EXPECT_EQ(text(kId按钮1), L"执行中");
    EXPECT_FALSE(IsWindowEnabled(control(kId按钮1)));

    // A click that still reaches the window, as the dialog keys can send it, is ignored too.
    SendMessageW(control(kId按钮1), BM_CLICK, 0, 0);
    // Sent straight to the parent, this passes by the button's own disabled state, so the window
    // has to check it. 标签2 still showing its starting text proves that neither click ran the
    // handler.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kId按钮1, BN_CLICKED), reinterpret_cast<LPARAM>(control(kId按钮1)));
    EXPECT_EQ(text(kId标签2), L"消息");

    button.setEnabled(true);
    // The same click now gets an answer, the request to select on both sides, so the silence
    // before was due to the disabled state.
    SendMessageW(control(kId按钮1), BM_CLICK, 0, 0);
    EXPECT_EQ(text(kId标签2), L"请 选中 两个表对应项！");
}

TEST_F(ControlsTest, NothingHappensOnceTheWindowIsGone) {
    ui::MainWindowControls& c = window->controls();
    c.closeWindow();
    EXPECT_EQ(window->hwnd(), nullptr);
    // A label still remembers its caption without a window, while a list drops the line and
    // reports 0 lines and no selection.
    c.标签2.setCaption("after");
    EXPECT_EQ(c.标签2.caption(), "after");
    c.列表框来源.appendLine("x");
    EXPECT_EQ(c.列表框来源.lineCount(), 0);
    EXPECT_EQ(c.列表框来源.selectedIndex(), -1);
    EXPECT_EQ(c.组合框1.itemValue(0), -1);
    // These calls have no result to check; running events and closing a second time must simply
    // return.
    c.runPendingEvents();
    c.closeWindow();
}

}  // namespace
}  // namespace tessivar::testing
