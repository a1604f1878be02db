// The main window as it comes up: frame, controls at their places with their texts, looks and
// initial state.

#include <string_view>

#include "tessivar_version.h"
#include "ui/texts.h"
#include "ui/win32/about_win.h"
#include "ui/win32/gui_font_win.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;
namespace texts = ui::texts;

// Sizes and styles are read back from the live window rather than from the values it was created
// with. 615 by 518 is the outer size, frame and title bar included, so a change of the client
// layout has to be weighed against it.
TEST_F(WindowTest, FrameIsFixedWithCloseBoxOnlyAndCentredOnTheWorkArea) {
    EXPECT_EQ(windowText(hwnd), L"Tessivar");
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.right - r.left, 615);
    EXPECT_EQ(r.bottom - r.top, 518);

    auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    EXPECT_TRUE(style & WS_SYSMENU);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps a
    // window with just a border from passing.
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The left and right gaps may differ by one pixel, because an odd remainder cannot be halved:
    // on a work area 1920 wide, 1920 - 615 = 1305 leaves 652 on one side and 653 on the other.
    EXPECT_LE(std::abs((r.left - work.left) - (work.right - r.right)), 1);
    EXPECT_LE(std::abs((r.top - work.top) - (work.bottom - r.bottom)), 1);

    // The tool's icon, in the sizes of the title bar and of Alt+Tab.
    for (WPARAM which : {ICON_BIG, ICON_SMALL}) {
        EXPECT_NE(SendMessageW(hwnd, WM_GETICON, which, 0), 0) << which;
    }

    // The class background is the dialog face.
    auto background = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
    // A class background given as a system colour is the colour's index plus one, cast to a brush
    // handle, so that index 0 is not taken for no brush. It is not a real GDI object.
    EXPECT_EQ(background, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

// Left and top are client coordinates of the main window, width and height the control's outer
// size, borders included. The text is UTF-8 and is widened for the comparison.
struct Placed {
    int id;
    const wchar_t* className;
    int left, top, width, height;  // height 0: the font decides (closed drop-down lists)
    std::string_view text;
};

// The font test walks this table too, so a row added here is checked for place, text and font
// together. A control without a row is covered by neither loop.
const Placed kPlaces[] = {
    {kId标签1, L"Static", 27, 25, 80, 24, "类型"},
    {kId组合框1, L"ComboBox", 67, 28, 152, 0, "通达信状态池_转移"},
    {kId标签7, L"Static", 338, 24, 53, 24, "操作方式"},
    {kId组合框操作, L"ComboBox", 393, 27, 88, 0, "覆盖"},
    {kId按钮1, L"Button", 496, 20, 88, 32, "执行"},
    {kId标签3, L"Static", 26, 56, 342, 24, "拖动文件到相应列表打开，注意文件格式，不自动检查"},
    {kId合并点击1, L"Static", 24, 87, 248, 16, " 来源"},
    {kId合并点击2, L"Static", 336, 88, 248, 16, " 目标"},
    {kId列表框来源, L"ListBox", 24, 108, 248, 260, ""},
    {kId列表框目标, L"ListBox", 336, 108, 248, 260, ""},
    {kId选择框1, L"Button", 280, 344, 48, 24, "同步"},
    {kId标签4, L"Static", 56, 376, 184, 16, "数量"},
    {kId标签5, L"Static", 364, 376, 184, 16, "数量"},
    {kId标签2, L"Static", 24, 400, 456, 24, "消息"},
    {kId按钮2, L"Button", 504, 392, 80, 32, "清空"},
    {kId标签10, L"Static", 24, 434, 552, 24, "来源文件"},
    {kId标签11, L"Static", 24, 459, 552, 24, "目标文件"},
};

TEST_F(WindowTest, EveryControlSitsAtItsPlaceWithItsText) {
    for (const Placed& p : kPlaces) {
        SCOPED_TRACE(p.id);
        HWND c = control(p.id);
        // A missing control ends the test here, since the calls below need a real window. The
        // other checks go on after a failure, and the trace tells which id they belong to.
        ASSERT_NE(c, nullptr);
        wchar_t className[64] = {};
        GetClassNameW(c, className, 64);
        // Window class names ignore case, and the system may report its own classes in another
        // case than the table.
        EXPECT_EQ(_wcsicmp(className, p.className), 0) << className;
        EXPECT_TRUE(IsWindowVisible(c));

        RECT r;
        GetWindowRect(c, &r);
        // A RECT is laid out as two POINTs, so both corners go from screen to client coordinates
        // in one call. The null source window stands for the screen.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, p.left);
        EXPECT_EQ(r.top, p.top);
        EXPECT_EQ(r.right - r.left, p.width);
        // The height a drop-down list is created with covers its opened list, while the window
        // rectangle of a closed one is just the edit line. That line depends on the font, so an
        // upper bound is tested instead of a number.
        if (p.height) {
            EXPECT_EQ(r.bottom - r.top, p.height);
        } else {
            EXPECT_LT(r.bottom - r.top, 40) << "a closed drop-down list is one line high";
        }
        EXPECT_EQ(windowText(c), wide(p.text));
    }
    // Everything fits inside the client area.
    RECT client;
    GetClientRect(hwnd, &client);
    RECT last;
    GetWindowRect(control(kId标签11), &last);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&last), 2);
    // This label has the lowest edge in kPlaces: 459 + 24 = 483. With an outer height of 518,
    // title bar and borders together may take at most 35 pixels.
    EXPECT_LE(last.bottom, client.bottom);
}

TEST_F(WindowTest, LabelsAreOneLineVerticallyCentredAndCutOff) {
    for (int id : {kId标签1, kId标签7, kId标签3, kId合并点击1, kId合并点击2, kId标签4, kId标签5, kId标签2, kId标签10,
                   kId标签11}) {
        SCOPED_TRACE(id);
        auto style = static_cast<DWORD>(GetWindowLongPtrW(control(id), GWL_STYLE));
        bool centred = id == kId标签4 || id == kId标签5;
        // SS_LEFT is 0 and cannot be tested as a bit, so the type is cut out with its mask and
        // compared. The two count labels under the lists are the centred ones.
        EXPECT_EQ(style & SS_TYPEMASK, static_cast<DWORD>(centred ? SS_CENTER : SS_LEFT));
        EXPECT_TRUE(style & SS_CENTERIMAGE);
        // The ellipsis styles share two bits, and SS_WORDELLIPSIS contains the bit of
        // SS_ENDELLIPSIS. A plain bit test would accept either.
        EXPECT_EQ(style & SS_ELLIPSISMASK, static_cast<DWORD>(SS_ENDELLIPSIS));
        EXPECT_FALSE(style & WS_BORDER);
    }
}

// What the window must answer when a control asks for its colours. The dialog face is a system
// colour that differs between desktops, so it is marked here and looked up during the test.
struct LabelColour {
    int id;
    COLORREF text;
    COLORREF background;  // CLR_INVALID: the dialog face
};

const LabelColour kColours[] = {
    {kId标签1, RGB(0, 0, 255), CLR_INVALID},
    {kId标签7, RGB(0, 0, 255), CLR_INVALID},
    {kId标签3, RGB(128, 0, 0), CLR_INVALID},
    {kId合并点击1, RGB(255, 255, 255), RGB(255, 0, 255)},
    {kId合并点击2, RGB(255, 255, 255), RGB(255, 0, 0)},
    {kId标签4, RGB(0, 0, 0), CLR_INVALID},
    {kId标签5, RGB(0, 0, 0), CLR_INVALID},
    {kId标签2, RGB(0, 0, 255), CLR_INVALID},
    {kId标签10, RGB(255, 0, 255), CLR_INVALID},
    {kId标签11, RGB(255, 0, 0), CLR_INVALID},
    {kId选择框1, GetSysColor(COLOR_BTNTEXT), CLR_INVALID},
};

TEST_F(WindowTest, LabelsAndCheckBoxTakeTheirColours) {
    HDC dc = CreateCompatibleDC(nullptr);
    for (const LabelColour& c : kColours) {
        SCOPED_TRACE(c.id);
        // The test asks as the control does before it paints: the window sets text and background
        // colour on the DC and returns the brush for the rest. A memory DC is enough because
        // nothing is drawn. Check boxes send this same message, which is why one stands among the
        // labels.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(control(c.id))));
        ASSERT_NE(brush, nullptr);
        LOGBRUSH fill{};
        ASSERT_TRUE(GetObjectW(brush, sizeof fill, &fill));
        COLORREF background = c.background == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : c.background;
        EXPECT_EQ(fill.lbColor, background);
        // The brush fills the area around the text and the DC's background colour the cells behind
        // the glyphs. If they differed, text drawn opaque would stand in a box of another colour.
        EXPECT_EQ(GetBkColor(dc), background);
        EXPECT_EQ(GetTextColor(dc), c.text);
    }
    DeleteDC(dc);
}

TEST_F(WindowTest, ListsAreBlackOnWhite) {
    HDC dc = CreateCompatibleDC(nullptr);
    for (int id : {kId列表框来源, kId列表框目标}) {
        // List boxes ask with a message of their own, so the label test says nothing about them.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(control(id))));
        LOGBRUSH fill{};
        ASSERT_TRUE(GetObjectW(brush, sizeof fill, &fill));
        EXPECT_EQ(fill.lbColor, RGB(255, 255, 255));
        EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    }
    DeleteDC(dc);
}

TEST_F(WindowTest, ControlsShareTheGuiFontInAFaceWithEveryGlyph) {
    LOGFONTW standard{};
    ASSERT_TRUE(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof standard, &standard));
    auto font = reinterpret_cast<HFONT>(SendMessageW(control(kId标签1), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW used{};
    ASSERT_TRUE(GetObjectW(font, sizeof used, &used));
    // Height and weight must match the stock font, but the face is not compared: it may be another
    // one if that has the glyphs.
    EXPECT_EQ(used.lfHeight, standard.lfHeight);
    EXPECT_EQ(used.lfWeight, standard.lfWeight);
    for (const Placed& p : kPlaces) {
        // The handles themselves are compared, so an equal font created separately for one control
        // would fail.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control(p.id), WM_GETFONT, 0, 0)), font) << p.id;
    }
    // What the window shows comes out as characters, not as empty boxes.
    EXPECT_TRUE(fontCovers(font, wide(texts::k标签3) + wide(texts::kLayoutTdx) + wide(texts::kSourceFileOk) +
                                     wide(texts::kSelectBoth) + L"C:\\pools\\a-1_b.xml"));
}

// One line of a drop-down list: the text shown and the number stored with it as item data.
struct Entry {
    std::string_view text;
    LRESULT value;
};

TEST_F(WindowTest, DropDownListsOnlyPickFromUnsortedEntriesWithValues) {
    const std::vector<Entry> layouts{{"通达信状态池_转移", 1}, {"大智慧状态池_转移", 2}};
    const std::vector<Entry> modes{{"覆盖", 1}, {"追加", 2}, {"交集", 3}};
    for (auto [id, entries] : {std::pair{kId组合框1, layouts}, std::pair{kId组合框操作, modes}}) {
        SCOPED_TRACE(id);
        HWND box = control(id);
        auto style = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE));
        // The combo box type fills the low two bits and CBS_DROPDOWNLIST is 3, both of them set.
        // CBS_DROPDOWN, which lets the user type, is 2 and would pass a test for non-zero.
        EXPECT_EQ(style & 3, static_cast<DWORD>(CBS_DROPDOWNLIST));
        EXPECT_FALSE(style & CBS_SORT);
        // The loop below indexes entries and box alike, so differing counts stop the test first.
        ASSERT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            wchar_t entry[64] = {};
            // CB_GETLBTEXT takes no buffer size, so the buffer must hold the longest entry and its
            // terminator. The longest here has 9 characters.
            SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
            EXPECT_EQ(std::wstring(entry), wide(entries[i].text));
            // The stored values count from 1 while the positions count from 0: 追加 is at position 1
            // with value 2. Sorting or reordering the entries would break code that selects by
            // position.
            EXPECT_EQ(SendMessageW(box, CB_GETITEMDATA, i, 0), entries[i].value);
        }
        // The window-created handler has picked the first entry.
        EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 0);
    }
}

TEST_F(WindowTest, ListsAreUnsortedSingleSelectionSunkenAndScroll) {
    for (int id : {kId列表框来源, kId列表框目标}) {
        SCOPED_TRACE(id);
        HWND list = control(id);
        auto style = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE));
        auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_EXSTYLE));
        EXPECT_FALSE(style & LBS_SORT);
        EXPECT_FALSE(style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
        // Tab stops let one line show columns, its parts separated by tab characters. LBS_NOTIFY
        // makes the list tell its parent about selection changes and double-clicks.
        EXPECT_TRUE(style & LBS_USETABSTOPS);
        EXPECT_TRUE(style & LBS_NOTIFY);
        EXPECT_TRUE(exStyle & WS_EX_CLIENTEDGE);
        EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);

        // The scroll bar comes when the lines no longer fit.
        for (int i = 0; i < 60; ++i) {
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"line"));
        }
        SCROLLINFO scroll{};
        scroll.cbSize = sizeof scroll;
        scroll.fMask = SIF_RANGE | SIF_PAGE;
        ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &scroll));
        // The range counts lines and the page counts the lines that fit: 60 lines give 0 to 59, so
        // 59 - 0 + 1 = 60 must exceed the page.
        EXPECT_GT(scroll.nMax - scroll.nMin + 1, static_cast<int>(scroll.nPage));
        EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
    }
}

TEST_F(WindowTest, ButtonsStartEnabledAndTheCheckBoxUnticked) {
    EXPECT_TRUE(IsWindowEnabled(control(kId按钮1)));
    EXPECT_TRUE(IsWindowEnabled(control(kId按钮2)));
    HWND box = control(kId选择框1);
    auto style = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE));
    // The button type is a number in the low bits, not a flag, hence the mask. An auto check box
    // toggles itself when clicked; a plain BS_CHECKBOX would leave that to the parent.
    EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_AUTOCHECKBOX));
    EXPECT_FALSE(style & BS_LEFTTEXT) << "the box is left of its caption";
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(WindowTest, BothListsAreRegisteredDropTargets) {
    EXPECT_NE(window->dropTarget(ui::Side::Source), nullptr);
    EXPECT_NE(window->dropTarget(ui::Side::Target), nullptr);
    // Each receiver must hold its own list's handle, which shows up source and target being
    // swapped.
    EXPECT_EQ(window->controls().sourceReceiver.window, control(kId列表框来源));
    EXPECT_EQ(window->controls().targetReceiver.window, control(kId列表框目标));
    // Registered already: a second registration of the same list fails.
    EXPECT_EQ(RegisterDragDrop(control(kId列表框来源), window->dropTarget(ui::Side::Source)),
              DRAGDROP_E_ALREADYREGISTERED);
}

// The about box is modal: a timer inside its loop reads it and closes it.
struct AboutBoxReader {
    // The callbacks are plain functions without a pointer to the test, so they hand over what they
    // read through these statics. They stay empty if no box was found, and the comparisons then
    // fail.
    static inline std::wstring title;
    static inline std::wstring text;
    // Called for one top-level window of the thread after another; TRUE goes on to the next and
    // FALSE ends the search. A box not yet visible is passed over and found by a later tick.
    static BOOL CALLBACK found(HWND window, LPARAM) {
        wchar_t className[16]{};
        GetClassNameW(window, className, 16);
        if (std::wstring_view(className) != L"#32770" || !IsWindowVisible(window)) {
            return TRUE;
        }
        title = windowText(window);
        text = windowText(GetDlgItem(window, 0xFFFF));  // a message box's text
        // Posted, not sent, so the callback returns before the box handles its OK button and goes
        // away. Its texts have been read by then.
        PostMessageW(window, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), found, 0); }
};

TEST_F(WindowTest, AboutInTheSystemMenuNamesTheVersionAndTheCommit) {
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    wchar_t item[32]{};
    ASSERT_GT(GetMenuStringW(menu, kIdAbout, item, 32, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::wstring(item), L"关于");

    // A timer without a window gets its id from the system, and KillTimer needs that returned id.
    // The message box's own loop dispatches the ticks.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &AboutBoxReader::tick);
    // This call does not return until the box is closed, so the timer has to be running
    // beforehand.
    SendMessageW(hwnd, WM_SYSCOMMAND, kIdAbout, 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(AboutBoxReader::title, L"关于");
    EXPECT_EQ(AboutBoxReader::text,
              L"Tessivar " + wide(TESSIVAR_PROJECT_VERSION) + L"（提交 " + wide(TESSIVAR_COMMIT_TEXT) + L"）");
    const std::wstring_view commit = wide(TESSIVAR_COMMIT_TEXT);
    EXPECT_TRUE(commit == L"unknown" ||
                (commit.size() >= 7 && commit.find_first_not_of(L"0123456789abcdef") == std::wstring_view::npos))
        << TESSIVAR_COMMIT_TEXT;
}

}  // namespace
}  // namespace tessivar::testing
