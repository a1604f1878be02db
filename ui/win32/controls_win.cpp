/*
 * Carries out the controls' operations by sending window messages to the native handles. While a
 * handle is null, setters send nothing and getters give a fallback such as -1, 0 or false. Texts
 * come in as UTF-8, except list box lines, which are GBK; both are converted to UTF-16 here. The
 * list box also tracks its widest line in widest_, and each change of its content or font has to
 * keep that in step with the horizontal scroll range.
 */
#include "ui/win32/controls_win.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/text.h"

namespace tessivar::ui::win32 {

namespace {

// Identifies the tool by the label's own handle within its parent, so adding the tip and updating
// it later name the same tool. TTF_SUBCLASS lets the tooltip watch the label's mouse messages
// itself.
TTTOOLINFOW toolFor(HWND label, wchar_t* text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(label);
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = text;
    return tool;
}

}  // namespace

void Win32Label::showCaptionAsTooltip(HWND tooltip) {
    if (!hwnd_ || !tooltip) {
        return;
    }
    std::wstring text = utf8ToWide(text_);
    TTTOOLINFOW tool = toolFor(hwnd_, text.data());
    // The tooltip is remembered only when the tool was added, so setCaption does not update a tip
    // that does not exist.
    if (SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        tooltip_ = tooltip;
    }
}

void Win32Label::setCaption(const std::string& text) {
    // Stored even without a window, so that showCaptionAsTooltip can use the text once there is
    // one.
    text_ = text;
    if (!hwnd_) {
        return;
    }
    std::wstring wide = utf8ToWide(text);
    SetWindowTextW(hwnd_, wide.c_str());
    if (tooltip_) {
        TTTOOLINFOW tool = toolFor(hwnd_, wide.data());
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // Shown at once, also in the middle of a long transfer that only now and then runs events.
    UpdateWindow(hwnd_);
}

void Win32Button::setCaption(const std::string& text) {
    if (!hwnd_) {
        return;
    }
    SetWindowTextW(hwnd_, utf8ToWide(text).c_str());
    UpdateWindow(hwnd_);
}

void Win32Button::setEnabled(bool enabled) {
    if (!hwnd_) {
        return;
    }
    // Disabling the focused button leaves no control focused, and the keys (Esc, Tab) then reach
    // no control; so the focus comes back with the button unless it went elsewhere meanwhile.
    if (!enabled && GetFocus() == hwnd_) {
        focusOnEnable_ = true;
    }
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
    if (enabled && focusOnEnable_) {
        focusOnEnable_ = false;
        HWND focus = GetFocus();
        // Focus on the parent window counts as nowhere; focus on another control is the user's
        // choice and is left alone.
        if (!focus || focus == GetParent(hwnd_)) {
            SetFocus(hwnd_);
        }
    }
    UpdateWindow(hwnd_);
}

bool Win32CheckBox::ticked() const {
    // A third, indeterminate state would read as not ticked.
    return hwnd_ && SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32CheckBox::setTicked(bool ticked) {
    if (hwnd_) {
        SendMessageW(hwnd_, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void Win32DropDownList::addEntry(const std::string& text, int value) {
    if (!hwnd_) {
        return;
    }
    // Without CBS_SORT, CB_ADDSTRING appends.
    auto index = SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utf8ToWide(text).c_str()));
    // CB_ERR and CB_ERRSPACE are both negative; without a new entry there is no index to attach
    // the value to.
    if (index >= 0) {
        SendMessageW(hwnd_, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
    }
}

int Win32DropDownList::selectedIndex() const {
    if (!hwnd_) {
        return -1;
    }
    auto index = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32DropDownList::setSelectedIndex(int index) {
    if (hwnd_) {
        // An index of -1 clears the selection, and other negative values are brought to it.
        SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index < 0 ? -1 : index), 0);
    }
}

int Win32DropDownList::itemValue(int index) const {
    if (!hwnd_ || index < 0) {
        return -1;
    }
    auto count = SendMessageW(hwnd_, CB_GETCOUNT, 0, 0);
    // Checked beforehand because CB_GETITEMDATA reports an error as -1, which an entry's value
    // could equal too.
    if (count == CB_ERR || index >= count) {
        return -1;
    }
    return static_cast<int>(SendMessageW(hwnd_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void Win32ListBox::removeAllLines() {
    if (!hwnd_) {
        return;
    }
    SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
    // widenFor only ever raises the width, so it must be reset here or the old scroll range would
    // come back with the next lines.
    widest_ = 0;
    SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, 0, 0);
}

void Win32ListBox::appendLine(const std::string& line) {
    if (!hwnd_) {
        return;
    }
    std::vector<std::wstring> shown{utf8ToWide(gbkToUtf8(line))};
    // Without LBS_SORT, LB_ADDSTRING appends.
    SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown[0].c_str()));
    widenFor(shown);
}

void Win32ListBox::setLines(const std::vector<std::string>& lines) {
    if (!hwnd_) {
        return;
    }
    std::vector<std::wstring> shown;
    shown.reserve(lines.size());
    std::size_t characters = 0;
    for (const std::string& line : lines) {
        shown.push_back(utf8ToWide(gbkToUtf8(line)));
        // Counts the terminator as well: a line of two characters adds 3, which is 6 bytes of
        // storage.
        characters += shown.back().size() + 1;
    }
    // One redraw for the whole list, and its storage taken at once rather than line by line.
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
    SendMessageW(hwnd_, LB_INITSTORAGE, shown.size(), characters * sizeof(wchar_t));
    for (const std::wstring& line : shown) {
        SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    widest_ = 0;
    SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, 0, 0);
    widenFor(shown);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not paint what was changed meanwhile, so the whole list is
    // invalidated.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Call this after the list has its new font, as both the tab stop and the widths are measured with
// it. The lines are read back from the control, because the class keeps no copy of them.
void Win32ListBox::fontChanged() {
    if (!hwnd_) {
        return;
    }
    // Every eight average character widths of the list's own font; the list converts on setting.
    INT tabStop = 32;
    SendMessageW(hwnd_, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    std::vector<std::wstring> shown;
    int count = lineCount();
    shown.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A failed read gives a negative length; the line then counts as empty instead of
        // producing a huge buffer size.
        auto n = SendMessageW(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, L'\0');
        if (n > 0) {
            SendMessageW(hwnd_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        }
        text.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        shown.push_back(std::move(text));
    }
    widest_ = 0;
    SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, 0, 0);
    widenFor(shown);
}

// Raises the horizontal scroll range to fit the given lines and never lowers it. Callers that
// replace or remeasure everything therefore set widest_ to 0 first, while appendLine passes just
// its new line.
void Win32ListBox::widenFor(const std::vector<std::wstring>& lines) {
    if (lines.empty()) {
        return;
    }
    HDC dc = GetDC(hwnd_);
    if (!dc) {
        return;
    }
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    // A fresh device context has the system font selected, so the list's own font has to be put in
    // before measuring.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE average{};
    GetTextExtentPoint32W(dc, L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 52, &average);
    // Average letter width, rounded, times eight. If the 52 letters measure 364 pixels, 364 / 26
    // is 14, (14 + 1) / 2 is 7, and the tab stop lies at 56.
    INT tabStop = 8 * ((average.cx / 26 + 1) / 2);
    int widest = widest_;
    for (const std::wstring& line : lines) {
        // The low word of the result is the width and the high word the height. With a single stop
        // given, later tabs go to its multiples.
        DWORD extent = GetTabbedTextExtentW(dc, line.c_str(), static_cast<int>(line.size()), 1, &tabStop);
        widest = std::max(widest, static_cast<int>(LOWORD(extent)));
    }
    // The previous font goes back before the context is released, so the list's font does not stay
    // selected in it.
    if (old) {
        SelectObject(dc, old);
    }
    ReleaseDC(hwnd_, dc);
    if (widest > widest_) {
        widest_ = widest;
        // Room for the item's margins on both sides.
        SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest_ + 2 * metrics.tmAveCharWidth), 0);
    }
}

int Win32ListBox::lineCount() const {
    if (!hwnd_) {
        return 0;
    }
    auto count = SendMessageW(hwnd_, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : static_cast<int>(count);
}

int Win32ListBox::selectedIndex() const {
    if (!hwnd_) {
        return -1;
    }
    auto index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
}

void Win32ListBox::setSelectedIndex(int index) {
    if (!hwnd_) {
        return;
    }
    int count = lineCount();
    // Brings the index into range: with 10 lines, 12 becomes 9 and -3 becomes -1, and an empty
    // list also gives -1. Sending -1 clears the selection.
    if (count == 0 || index < 0) {
        index = -1;
    } else if (index >= count) {
        index = count - 1;
    }
    SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

}  // namespace tessivar::ui::win32
