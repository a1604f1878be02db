// The window at the DPIs of today's screens: every place and size scaled from its 96-DPI value, the
// font with them, and no fixed caption cut off.

#include <string>
#include <string_view>

#include "ui/texts.h"
#include "ui/win32/dpi_win.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;
namespace texts = ui::texts;

// Applies a DPI to the live window and compares what USER32 and GDI then report with values
// computed from the 96-DPI layout. Placements and font are read back from the controls, and
// captions are measured in the control's current font against its client area. Tab columns are
// found by drawing the list into a bitmap and scanning its pixels. The DPI has to be applied
// before measuring, because the font, client size and tab width are all taken from the control as
// it stands.
const int kDpis[] = {96, 120, 144, 192};

RECT placeOf(HWND parent, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    // A RECT is passed as two POINTs, so both corners move from screen to parent coordinates, the
    // form in which the layout gives its places.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

SIZE textExtent(HWND control, std::wstring_view text) {
    HDC dc = GetDC(control);
    // A fresh DC holds the system font, so without this selection the extent would not be that of
    // the text the control draws.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

class DpiTest : public WindowTest {};

TEST_F(DpiTest, PlacesSizesAndFontScaleWithTheDpi) {
    LOGFONTW at96{};
    // The font at 96 DPI is the baseline for the later heights, so the test need not know which
    // font or size the window chose.
    window->applyDpi(96);
    ASSERT_TRUE(
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control(kId标签1), WM_GETFONT, 0, 0)), sizeof at96, &at96));
    for (int dpi : kDpis) {
        SCOPED_TRACE(dpi);
        window->applyDpi(dpi);
        EXPECT_EQ(window->dpi(), dpi);
        RECT outer;
        GetWindowRect(hwnd, &outer);
        EXPECT_GE(outer.right - outer.left, scaled(kWindowWidth, dpi));
        EXPECT_GE(outer.bottom - outer.top, scaled(kWindowHeight, dpi));
        // The width may exceed the scaled value by up to 8 pixels but never fall short; the height
        // has only the lower bound.
        EXPECT_LE(outer.right - outer.left, scaled(kWindowWidth, dpi) + 8);
        RECT client;
        GetClientRect(hwnd, &client);

        for (const Placement& p : kPlacements) {
            SCOPED_TRACE(p.id);
            HWND c = control(p.id);
            RECT r = placeOf(hwnd, c);
            EXPECT_EQ(r.left, scaled(p.left, dpi));
            EXPECT_EQ(r.top, scaled(p.top, dpi));
            EXPECT_EQ(r.right - r.left, scaled(p.width, dpi));
            // A drop-down combo box derives its closed height from its font, and the height it is
            // given covers the opened list, so only its place and width are compared.
            if (p.id != kId组合框1 && p.id != kId组合框操作) {
                EXPECT_EQ(r.bottom - r.top, scaled(p.height, dpi));
            }
            EXPECT_LE(r.bottom, client.bottom) << "inside the client area";
            EXPECT_LE(r.right, client.right);
        }
        LOGFONTW used{};
        ASSERT_TRUE(
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control(kId标签1), WM_GETFONT, 0, 0)), sizeof used, &used));
        // For example, an lfHeight of -12 at 96 DPI must become -18 at 144.
        EXPECT_EQ(used.lfHeight, MulDiv(at96.lfHeight, dpi, 96));
    }
}

// Each fixed caption, measured in its control's font, against the room the control leaves for it.
struct Caption {
    int id;
    // The kind decides how much of the client width is taken off for frame, check mark or arrow
    // before the text is compared.
    enum Kind { Label, Button, CheckBox, DropDown } kind;
    std::string_view text;
};

// A control whose text changes has a row for each text tested, such as the three modes of
// kId组合框操作. The texts are measured without being set, so the window need not be brought into the
// matching state.
const Caption kCaptions[] = {
    {kId标签1, Caption::Label, texts::k标签1},
    {kId组合框1, Caption::DropDown, texts::kLayoutTdx},
    {kId组合框1, Caption::DropDown, texts::kLayoutDzh},
    {kId标签7, Caption::Label, texts::k标签7},
    {kId组合框操作, Caption::DropDown, texts::kModeOverwrite},
    {kId组合框操作, Caption::DropDown, texts::kModeAppend},
    {kId组合框操作, Caption::DropDown, texts::kModeIntersect},
    {kId按钮1, Caption::Button, texts::k按钮1},
    {kId按钮1, Caption::Button, texts::k按钮1Busy},
    {kId标签3, Caption::Label, texts::k标签3},
    {kId合并点击1, Caption::Label, texts::k合并点击1},
    {kId合并点击2, Caption::Label, texts::k合并点击2},
    {kId选择框1, Caption::CheckBox, texts::k选择框1},
    {kId标签4, Caption::Label, texts::k标签4},
    {kId标签2, Caption::Label, texts::kSourceNoPools},
    {kId标签2, Caption::Label, messages::kTargetChangedMeanwhile},
    {kId按钮2, Caption::Button, texts::k按钮2},
    {kId标签10, Caption::Label, texts::k标签10},
    {kId标签4, Caption::Label, texts::kCountFileLost},
};

TEST_F(DpiTest, NoFixedCaptionIsCutOff) {
    for (int dpi : kDpis) {
        window->applyDpi(dpi);
        for (const Caption& c : kCaptions) {
            SCOPED_TRACE(::testing::Message() << dpi << " DPI, " << wideToUtf8(wide(c.text)));
            HWND h = control(c.id);
            RECT client;
            GetClientRect(h, &client);
            SIZE text = textExtent(h, wide(c.text));
            int room = client.right - client.left;
            switch (c.kind) {
                case Caption::Label:
                    break;
                case Caption::Button:
                    // At 144 DPI this takes off 12 pixels, 6 on either side.
                    room -= 2 * scaled(4, dpi);  // the frame and the focus rectangle
                    break;
                case Caption::CheckBox:
                    // The check mark's width comes from the system metric for that DPI, and the
                    // gap before the text is scaled separately.
                    room -= metricForDpi(SM_CXMENUCHECK, dpi) + scaled(4, dpi);
                    break;
                case Caption::DropDown:
                    // The arrow is taken to be as wide as a vertical scroll bar, with a small
                    // margin on both sides of the text.
                    room -= metricForDpi(SM_CXVSCROLL, dpi) + 2 * scaled(3, dpi);
                    break;
            }
            EXPECT_LE(text.cx, room);
            // The extent is that of a single line, so a caption that fits only when wrapped fails
            // the width check above.
            EXPECT_LE(text.cy, client.bottom - client.top);
        }
    }
}

TEST_F(DpiTest, MovingToAMonitorOfAnotherDpiLaysTheWindowOutAgain) {
    // WM_DPICHANGED brings the new DPI in both words of wParam and, in lParam, the window
    // rectangle Windows proposes, which the window has to adopt.
    RECT suggested{40, 30, 40 + scaled(kWindowWidth, 144), 30 + scaled(kWindowHeight, 144)};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window->dpi(), 144);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    RECT list = placeOf(hwnd, control(kId列表框目标));
    // At 144 DPI the list starts at 504 and is 372 wide, one and a half times 336 and 248.
    EXPECT_EQ(list.left, scaled(336, 144));
    EXPECT_EQ(list.right - list.left, scaled(248, 144));

    // Back on a 96-DPI monitor, everything is as laid out.
    suggested = RECT{10, 10, 10 + kWindowWidth, 10 + kWindowHeight};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    list = placeOf(hwnd, control(kId列表框目标));
    // The exact 96-DPI values must return, which would fail if rounding from the earlier change
    // were carried into the new layout.
    EXPECT_EQ(list.left, 336);
    EXPECT_EQ(list.right - list.left, 248);
}

// Where the text after the TAB starts in a line of the list as drawn: the first inked column after a
// gap of at least minGap pixels that follows the line's head.
int columnAfterTab(HWND list, int index, int minGap) {
    RECT item;
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    RECT client;
    GetClientRect(list, &client);
    HDC screen = GetDC(list);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome one, which
    // would lose the grey of smoothed glyphs.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The list draws itself into the bitmap, so the result does not depend on other windows
    // covering it on screen.
    SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    auto dark = [&](int x) {
        for (int y = item.top; y < item.bottom; ++y) {
            // The three channels of white add up to 765. GetPixel returns CLR_INVALID outside the
            // bitmap, which also adds up to 765, so an item reaching below the client area reads
            // as blank there.
            COLORREF c = GetPixel(dc, x, y);
            // Any ink: smoothed glyphs of a thin font are grey.
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 600) {
                return true;
            }
        }
        return false;
    };
    int x = 0;
    // Skips the blank margin, which would otherwise count as a gap.
    while (x < client.right && !dark(x)) {
        ++x;
    }
    // Stays -1 when no gap of minGap columns is followed by ink, and the caller's check for a
    // positive column catches that.
    int found = -1;
    for (int gap = 0; x < client.right; ++x) {
        if (!dark(x)) {
            ++gap;
        } else if (gap >= minGap) {
            found = x;
            break;
        } else {
            // A narrower gap lies between glyphs of the head, so counting starts afresh. With
            // minGap 14, the 2 blank columns between two digits are dropped, while 30 before the W
            // end the search at its first inked column.
            gap = 0;
        }
    }
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(list, screen);
    return found;
}

// Eight average character widths of a font, the average as the list takes it.
int tabWidth(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE all{};
    GetTextExtentPoint32W(dc, L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 52, &all);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    // Dividing by 26, adding 1 and halving gives the average of the 52 letters, rounded. If they
    // are 364 pixels wide, 364 / 26 is 14, (14 + 1) / 2 is 7, and the tab is 56 pixels.
    return 8 * ((all.cx / 26 + 1) / 2);
}

TEST_F(DpiTest, TheTextAfterATabStartsAtATabColumnOfTheScaledFont) {
    ui::ListBox& list = window->controls().列表框来源;
    HWND h = control(kId列表框来源);
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        window->applyDpi(dpi);
        // Heads of different widths, all short of the first tab column.
        list.setLines({"1\tW", "12\tW", "123\tW"});
        int tab = tabWidth(h);
        // A quarter of the tab is two average characters: wider than the space between digits, yet
        // narrower than the blank that even the head 123 leaves before the tab column.
        int column = columnAfterTab(h, 0, tab / 4);
        ASSERT_GT(column, 0);
        EXPECT_EQ(columnAfterTab(h, 1, tab / 4), column);
        EXPECT_EQ(columnAfterTab(h, 2, tab / 4), column);
        // The item's margin, then one tab width.
        EXPECT_NEAR(column, tab, scaled(4, dpi));
    }
}

}  // namespace
}  // namespace tessivar::testing
