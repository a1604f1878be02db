#include "ui/win32/controls_win.h"

#include "ui/win32/text_win.h"

namespace tessivar::ui::win32 {

void Win32Label::setCaption(const std::string& text) {
    text_ = text;
    if (!hwnd_)
        return;
    SetWindowTextW(hwnd_, utf8ToWide(text).c_str());
    // Shown at once, also in the middle of a long transfer that only now and then runs events.
    UpdateWindow(hwnd_);
}

void Win32Button::setCaption(const std::string& text) {
    if (!hwnd_)
        return;
    SetWindowTextW(hwnd_, utf8ToWide(text).c_str());
    UpdateWindow(hwnd_);
}

void Win32Button::setEnabled(bool enabled) {
    if (!hwnd_)
        return;
    // Disabling the focused button leaves no control focused, and the keys (Esc, Tab) then reach
    // no control; so the focus comes back with the button unless it went elsewhere meanwhile.
    if (!enabled && GetFocus() == hwnd_)
        focusOnEnable_ = true;
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
    if (enabled && focusOnEnable_) {
        focusOnEnable_ = false;
        HWND focus = GetFocus();
        if (!focus || focus == GetParent(hwnd_))
            SetFocus(hwnd_);
    }
    UpdateWindow(hwnd_);
}

bool Win32CheckBox::ticked() const {
    return hwnd_ && SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32CheckBox::setTicked(bool ticked) {
    if (hwnd_)
        SendMessageW(hwnd_, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32DropDownList::addEntry(const std::string& text, int value) {
    if (!hwnd_)
        return;
    // Without CBS_SORT, CB_ADDSTRING appends.
    auto index = SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utf8ToWide(text).c_str()));
    if (index >= 0)
        SendMessageW(hwnd_, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
}

int Win32DropDownList::selectedIndex() const {
    if (!hwnd_)
        return -1;
    auto index = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32DropDownList::setSelectedIndex(int index) {
    if (hwnd_)
        SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index < 0 ? -1 : index), 0);
}

int Win32DropDownList::itemValue(int index) const {
    if (!hwnd_ || index < 0)
        return -1;
    auto count = SendMessageW(hwnd_, CB_GETCOUNT, 0, 0);
    if (count == CB_ERR || index >= count)
        return -1;
    return static_cast<int>(SendMessageW(hwnd_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void Win32ListBox::removeAllLines() {
    if (hwnd_)
        SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
}

void Win32ListBox::appendLine(const std::string& line) {
    // Without LBS_SORT, LB_ADDSTRING appends.
    if (hwnd_)
        SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gbkToWide(line).c_str()));
}

int Win32ListBox::lineCount() const {
    if (!hwnd_)
        return 0;
    auto count = SendMessageW(hwnd_, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : static_cast<int>(count);
}

int Win32ListBox::selectedIndex() const {
    if (!hwnd_)
        return -1;
    auto index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
}

void Win32ListBox::setSelectedIndex(int index) {
    if (!hwnd_)
        return;
    int count = lineCount();
    if (count == 0 || index < 0)
        index = -1;
    else if (index >= count)
        index = count - 1;
    SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

}  // namespace tessivar::ui::win32
