// The main window's looks: its controls made, placed and sized for the window's DPI, their fonts,
// colours and icons.

#include "ui/win32/main_window_win.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "transfer/transfer.h"
#include "ui/texts.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/gui_font_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// One line, vertically centred, cut off with an ellipsis rather than wrapped; "&" is no mnemonic.
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS;

// The dropped-down part of a drop-down list: room for every entry. The closed box takes the height
// its font needs, whatever is given here.
constexpr int kDropDownHeight = 200;

// Looks an id up in both placement tables. An id found in neither gets the first entry's place, so
// a new control needs an entry of its own in one of them.
const Placement& placementOf(int id) {
    for (const Placement& p : kPlacements) {
        if (p.id == id) {
            return p;
        }
    }
    for (const Placement& p : kAddedPlacements) {
        if (p.id == id) {
            return p;
        }
    }
    return kPlacements[0];
}

std::string text(std::string_view s) {
    return std::string(s);
}

// Makes one child at its place in the tables, scaled for dpi, and gives it the font. For a child
// window the menu argument carries the control id, by which applyDpi finds it again and WM_COMMAND
// names it. The result is null when the window cannot be made.
HWND createChild(HWND parent, HFONT font, const wchar_t* className, DWORD style, DWORD exStyle, int id, int dpi) {
    const Placement& p = placementOf(id);
    bool dropDown = std::wstring_view(className) == L"COMBOBOX";
    HWND child = CreateWindowExW(exStyle, className, L"", style, scaled(p.left, dpi), scaled(p.top, dpi),
                                 scaled(p.width, dpi), scaled(dropDown ? kDropDownHeight : p.height, dpi), parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (child) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return child;
}

}  // namespace

// Each entry is an id, then left, top, width and height before scaling. The preview button starts
// 4 below 按钮1, whose lower edge is 20 + 32 = 52. The icon starts 4 to the right of 标签2, which ends
// at 24 + 456 = 480, and shares its vertical centre: 404 + 8 and 400 + 12 are both 412.
const Placement kAddedPlacements[2] = {{kId预览, 496, 56, 88, 26}, {kIdFailureIcon, 484, 404, 16, 16}};

// The right-hand column ends at 584 throughout: 336 + 248 for the target list and its heading, 496
// + 88 for 按钮1, 504 + 80 for 按钮2. A change to one of these widths or positions breaks that edge
// unless the others follow.
const Placement kPlacements[17] = {
    {kId标签1, 27, 25, 80, 24},          {kId组合框1, 67, 28, 152, 20},    {kId标签7, 338, 24, 53, 24},
    {kId组合框操作, 393, 27, 88, 24},    {kId按钮1, 496, 20, 88, 32},      {kId标签3, 26, 56, 342, 24},
    {kId合并点击1, 24, 87, 248, 16},     {kId合并点击2, 336, 88, 248, 16}, {kId列表框来源, 24, 108, 248, 260},
    {kId列表框目标, 336, 108, 248, 260}, {kId选择框1, 280, 344, 48, 24},   {kId标签4, 56, 376, 184, 16},
    {kId标签5, 364, 376, 184, 16},       {kId标签2, 24, 400, 456, 24},     {kId按钮2, 504, 392, 80, 32},
    {kId标签10, 24, 434, 552, 24},       {kId标签11, 24, 459, 552, 24},
};

// Refits the whole window to a DPI: fonts and places of the children, the tooltip, the outer size
// and the icons. Places are computed from the unscaled tables each time, so rounding does not add
// up over several changes. Before the window exists, or for a DPI of 0 or less, nothing happens.
void Win32MainWindow::applyDpi(int dpi) {
    if (!hwnd_ || dpi <= 0) {
        return;
    }
    dpi_ = dpi;
    HFONT font = createGuiFont(dpi);
    // The moves are collected and carried out together, so the controls do not shift one after
    // another on screen. The number is a first size, 17 + 2 = 19 entries.
    HDWP moves = BeginDeferWindowPos(static_cast<int>(std::size(kPlacements) + std::size(kAddedPlacements)));
    std::vector<Placement> all(std::begin(kPlacements), std::end(kPlacements));
    all.insert(all.end(), std::begin(kAddedPlacements), std::end(kAddedPlacements));
    for (const Placement& p : all) {
        HWND child = GetDlgItem(hwnd_, p.id);
        // createControls succeeds without the preview button or the failure icon, so a child may
        // be missing here.
        if (!child) {
            continue;
        }
        if (font) {
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        wchar_t className[16] = {};
        // Windows reports the class as "ComboBox" while createChild is given "COMBOBOX", so this
        // comparison ignores case. The height set for a drop-down list is that of its opened part.
        GetClassNameW(child, className, 16);
        bool dropDown = _wcsicmp(className, L"ComboBox") == 0;
        int height = scaled(dropDown ? kDropDownHeight : p.height, dpi);
        if (moves) {
            // The call may return a different handle, so moves is replaced every time.
            moves = DeferWindowPos(moves, child, nullptr, scaled(p.left, dpi), scaled(p.top, dpi), scaled(p.width, dpi),
                                   height, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            SetWindowPos(child, nullptr, scaled(p.left, dpi), scaled(p.top, dpi), scaled(p.width, dpi), height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (moves) {
        EndDeferWindowPos(moves);
    }
    // Only now is the old font deleted, when the placed children already have the new one. If no
    // font could be made, font_ keeps the old one and the controls go on using it.
    if (font) {
        if (font_) {
            DeleteObject(font_);
        }
        font_ = font;
    }
    列表框来源_.fontChanged();
    列表框目标_.fontChanged();
    setFailureIconSize();
    if (tooltip_) {
        // The tooltip is a popup and not in the placement tables, so the loop above does not reach
        // it. It gets font_, which is still the old font when no new one was made.
        SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(kWindowWidth, dpi));
    }

    // The outer size scales. Only a frame far thicker than the layout allows for makes the window
    // taller: enough to show the lowest label's text (centred in its box, which may lose a few pixels
    // of its lower margin under the frame).
    int width = scaled(kWindowWidth, dpi);
    int height = scaled(kWindowHeight, dpi);
    // Unscaled, the client area must reach 24 + 552 = 576 to the right and 459 + 24 - 4 = 479
    // down.
    const Placement& lowest = placementOf(kId标签11);
    RECT needed = outerRectForDpi(
        RECT{0, 0, scaled(lowest.left + lowest.width, dpi), scaled(lowest.top + lowest.height - 4, dpi)}, kWindowStyle,
        kWindowExStyle, dpi);
    // The size is right minus left and bottom minus top, because the frame pushes the outer
    // rectangle's left and top below zero.
    width = std::max<int>(width, needed.right - needed.left);
    height = std::max<int>(height, needed.bottom - needed.top);
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    setIcons();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Loads both icons at the sizes that fit dpi_ and swaps them in. The window is given the new icon
// before the old one is destroyed, so it does not hold a dead handle. A size that fails to load
// keeps its former icon.
void Win32MainWindow::setIcons() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto load = [&](int metric) {
        int size = metricForDpi(metric, dpi_);
        // Loaded without LR_SHARED, so the icons belong to this object, which has to destroy them
        // itself.
        return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, size, size, 0));
    };
    HICON big = load(SM_CXICON);
    HICON small = load(SM_CXSMICON);
    if (big) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (small) {
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
    // Pairs each new icon with the member that owns it, so both sizes follow the same rule for
    // replacement.
    for (auto [fresh, kept] : {std::pair{big, &bigIcon_}, std::pair{small, &smallIcon_}}) {
        if (!fresh) {
            continue;
        }
        if (*kept) {
            DestroyIcon(*kept);
        }
        *kept = fresh;
    }
}

// Creates the children, their captions and entries, the tooltip and the menus. False comes back
// when a label, a list, a drop-down list, the check box, 按钮1 or 按钮2 is missing. The preview
// button, the failure icon, the tooltip and the menus are not part of that check, so code that
// uses them has to allow for a null handle.
bool Win32MainWindow::createControls() {
    font_ = createGuiFont(dpi_);
    // labelColours uses these two as the fill of the list headings and reads the text background
    // from them.
    sourceHeadingBrush_ = CreateSolidBrush(kMagenta);
    targetHeadingBrush_ = CreateSolidBrush(kRed);

    struct LabelSpec {
        Win32Label& label;
        int id;
        std::string_view caption;
        bool centred;
    };
    // The calls below pick these entries by number, from labels[0] to labels[9], with other
    // controls created in between. A line added or moved here shifts the numbers and with them the
    // tab order.
    const std::array<LabelSpec, 10> labels{{
        {标签1_, kId标签1, texts::k标签1, false},
        {标签7_, kId标签7, texts::k标签7, false},
        {标签3_, kId标签3, texts::k标签3, false},
        {合并点击1_, kId合并点击1, texts::k合并点击1, false},
        {合并点击2_, kId合并点击2, texts::k合并点击2, false},
        {标签4_, kId标签4, texts::k标签4, true},
        {标签5_, kId标签5, texts::k标签5, true},
        {标签2_, kId标签2, texts::k标签2, false},
        {标签10_, kId标签10, texts::k标签10, false},
        {标签11_, kId标签11, texts::k标签11, false},
    }};

    constexpr DWORD dropDownStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    constexpr DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // Lines stay in the order added; tabs expand; no integral height, so the list keeps its size; a
    // line wider than the list scrolls sideways.
    constexpr DWORD listStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                                LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT;

    // Creates one label from its entry, ties it to the member object and sets its caption. The
    // result goes into ok with &=, which does not cut evaluation short, so the remaining controls
    // are still attempted after a failure.
    auto label = [&](const LabelSpec& s) {
        DWORD style = kLabelStyle | (s.centred ? SS_CENTER : SS_LEFT);
        // The file labels take the mouse, for the tooltip with the whole path.
        if (s.id == kId标签10 || s.id == kId标签11) {
            style |= SS_NOTIFY;
        }
        HWND h = createChild(hwnd_, font_, L"STATIC", style, 0, s.id, dpi_);
        s.label.attach(h);
        s.label.setCaption(text(s.caption));
        return h != nullptr;
    };
    bool ok = true;
    // Created in the order of the table: it is the tab order too.
    ok &= label(labels[0]);
    组合框1_.attach(createChild(hwnd_, font_, L"COMBOBOX", dropDownStyle, 0, kId组合框1, dpi_));
    ok &= label(labels[1]);
    组合框操作_.attach(createChild(hwnd_, font_, L"COMBOBOX", dropDownStyle, 0, kId组合框操作, dpi_));
    按钮1_.attach(createChild(hwnd_, font_, L"BUTTON", buttonStyle, 0, kId按钮1, dpi_));
    // Right after 执行 in the tab order; its caption is the menu's.
    预览_.attach(createChild(hwnd_, font_, L"BUTTON", buttonStyle, 0, kId预览, dpi_));
    ok &= label(labels[2]);
    ok &= label(labels[3]);
    ok &= label(labels[4]);
    列表框来源_.attach(createChild(hwnd_, font_, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, kId列表框来源, dpi_));
    列表框目标_.attach(createChild(hwnd_, font_, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, kId列表框目标, dpi_));
    选择框1_.attach(createChild(hwnd_, font_, L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                                kId选择框1, dpi_));
    ok &= label(labels[5]);
    ok &= label(labels[6]);
    ok &= label(labels[7]);
    // Hidden until 标签2 tells of a failure; no tab stop, it is no control to use.
    failureIcon_.attach(
        createChild(hwnd_, font_, L"STATIC", WS_CHILD | SS_ICON | SS_REALSIZECONTROL, 0, kIdFailureIcon, dpi_));
    按钮2_.attach(createChild(hwnd_, font_, L"BUTTON", buttonStyle, 0, kId按钮2, dpi_));
    ok &= label(labels[8]);
    ok &= label(labels[9]);

    // The labels have already been counted in ok one by one; this adds the seven other controls
    // the window cannot do without.
    ok &= 组合框1_.hwnd() && 组合框操作_.hwnd() && 按钮1_.hwnd() && 按钮2_.hwnd() && 列表框来源_.hwnd() &&
          列表框目标_.hwnd() && 选择框1_.hwnd();
    if (!ok) {
        return false;
    }

    按钮1_.setCaption(text(texts::k按钮1));
    预览_.setCaption(text(texts::kPreview));
    setFailureIconSize();
    按钮2_.setCaption(text(texts::k按钮2));
    SetWindowTextW(选择框1_.hwnd(), utf8ToWide(texts::k选择框1).c_str());
    组合框1_.addEntry(text(texts::kLayoutTdx), static_cast<int>(PoolFormat::Tdx));
    组合框1_.addEntry(text(texts::kLayoutDzh), static_cast<int>(PoolFormat::Dzh));
    组合框操作_.addEntry(text(texts::kModeOverwrite), static_cast<int>(MergeMode::Overwrite));
    组合框操作_.addEntry(text(texts::kModeAppend), static_cast<int>(MergeMode::Append));
    组合框操作_.addEntry(text(texts::kModeIntersect), static_cast<int>(MergeMode::Intersect));
    列表框来源_.fontChanged();
    列表框目标_.fontChanged();

    // The file labels cut a long path off; the tooltip shows all of it.
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0,
                               0, 0, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tooltip_) {
        SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // A maximum width also makes the tooltip break long text into lines; without one it would
        // stay on a single line.
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(kWindowWidth, dpi_));
        标签10_.showCaptionAsTooltip(tooltip_);
        标签11_.showCaptionAsTooltip(tooltip_);
    }

    // One context menu per list.
    std::wstring open = utf8ToWide(texts::kOpenFile);
    std::wstring stocks = utf8ToWide(texts::kShowStocks);
    std::wstring exportPool = utf8ToWide(texts::kExport);
    std::wstring undo = utf8ToWide(texts::kUndo);
    std::wstring history = utf8ToWide(texts::kHistory);
    // One row per list: where the menu handle is stored and the ids that its five basic items
    // send.
    struct Items {
        HMENU* menu;
        int open, stocks, exportPool, undo, history;
    };
    // Each stored menu is a bar that holds the real popup as its only item, which is why
    // showContextMenu takes submenu 0. Once appended, the popup belongs to the bar and is
    // destroyed along with it.
    for (Items items :
         {Items{&sourceMenu_, kIdOpenSource, kIdStocksSource, kIdExportSource, kIdUndoSource, kIdHistorySource},
          Items{&targetMenu_, kIdOpenTarget, kIdStocksTarget, kIdExportTarget, kIdUndo, kIdHistoryTarget}}) {
        *items.menu = CreateMenu();
        HMENU popup = CreatePopupMenu();
        if (!*items.menu || !popup) {
            continue;
        }
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(items.open), open.c_str());
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(items.stocks), stocks.c_str());
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(items.exportPool), exportPool.c_str());
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(items.undo), undo.c_str());
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(items.history), history.c_str());
        AppendMenuW(*items.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"");
    }
    // The block commands: 打开文件夹… after 打开文件…, the rest before 撤销上次执行, which with 历史… stays last.
    for (auto [menu, step] : {std::pair{sourceMenu_, 0}, std::pair{targetMenu_, 1}}) {
        HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
        if (!popup) {
            continue;
        }
        auto id = [step](ControlId sourceId) { return static_cast<UINT_PTR>(static_cast<int>(sourceId) + step); };
        // Position 1 is the second place, right after the open command.
        InsertMenuW(popup, 1, MF_BYPOSITION | MF_STRING, id(kIdOpenFolderSource),
                    utf8ToWide(texts::kOpenFolder).c_str());
        const UINT undoId = step == 0 ? kIdUndoSource : kIdUndo;
        // Each command is inserted directly before undo, so they end up in the order written here:
        // the first one is pushed up by the next, and the last one stands next to undo.
        for (auto [command, caption] :
             {std::pair{kIdExportToBlockSource, texts::kExportToBlock}, std::pair{kIdNewBlockSource, texts::kNewBlock},
              std::pair{kIdRenameBlockSource, texts::kRenameBlock},
              std::pair{kIdDeleteBlockSource, texts::kDeleteBlock},
              std::pair{kIdUndoBlockChangeSource, texts::kUndoBlockChange}}) {
            InsertMenuW(popup, undoId, MF_BYCOMMAND | MF_STRING, id(command), utf8ToWide(caption).c_str());
        }
    }
    // 最近打开 after 打开文件…, filled each time the menu opens.
    for (auto [menu, recent] :
         {std::pair{sourceMenu_, &sourceRecentMenu_}, std::pair{targetMenu_, &targetRecentMenu_}}) {
        HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
        *recent = popup ? CreatePopupMenu() : nullptr;
        // After a successful insert the parent menu owns the submenu, and the kept handle is there
        // just for filling it. After a failed one nobody owns it, so it is destroyed here and the
        // handle is cleared.
        if (*recent && !InsertMenuW(popup, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(*recent),
                                    utf8ToWide(texts::kRecentFiles).c_str())) {
            DestroyMenu(*recent);
            *recent = nullptr;
        }
    }
    // Built like the list menus, a bar around one popup, because showExecuteMenu also opens
    // submenu 0.
    executeMenu_ = CreateMenu();
    if (HMENU popup = executeMenu_ ? CreatePopupMenu() : nullptr) {
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(kIdPreview), utf8ToWide(texts::kPreview).c_str());
        AppendMenuW(executeMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"");
    }
    return true;
}

// Picks text colour, text background and fill brush for a static control that is about to be
// painted. The label is found by its window handle; a control not in the table gets the system's
// button colours. The returned brush is not deleted by Windows, so the same member brush or system
// brush can be returned for every repaint.
LRESULT Win32MainWindow::labelColours(HDC dc, HWND control) {
    struct Colours {
        const Win32Label& label;
        COLORREF text;
        HBRUSH fill;  // null: the dialog face
    };
    const std::array<Colours, 10> colours{{
        {标签1_, kBlue, nullptr},
        {标签7_, kBlue, nullptr},
        {标签3_, kDarkRed, nullptr},
        {合并点击1_, kWhite, sourceHeadingBrush_},
        {合并点击2_, kWhite, targetHeadingBrush_},
        {标签4_, kBlack, nullptr},
        {标签5_, kBlack, nullptr},
        {标签2_, kBlue, nullptr},
        {标签10_, kMagenta, nullptr},
        {标签11_, kRed, nullptr},
    }};
    for (const Colours& c : colours) {
        if (c.label.hwnd() != control) {
            continue;
        }
        SetTextColor(dc, c.text);
        if (c.fill) {
            // The colour behind the letters has to equal the fill, or the text would stand in a
            // box of another colour. Reading it from the brush means the heading colours are given
            // once, in createControls.
            LOGBRUSH brush{};
            GetObjectW(c.fill, sizeof brush, &brush);
            SetBkColor(dc, brush.lbColor);
            return reinterpret_cast<LRESULT>(c.fill);
        }
        // Without a fill of its own, a label takes the dialog face for both the brush and the text
        // background, so it blends into the window.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // The check box sends this too: it sits on the dialog face.
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace tessivar::ui::win32
