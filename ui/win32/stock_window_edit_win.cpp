// The stock window's keys, the list's menu of edits in place, the rows selected again after an edit, and
// the clipboard both ways, on USER32.

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/stock_window_win.h"

namespace tessivar::ui::win32 {

// Builds the menu anew for each showing, so that the greyed items match the selection, clipboard,
// sort and undo state of that moment. The point is in screen coordinates.
void Win32StockWindow::showMenu(POINT at) {
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return;
    }
    const bool selected = list_ && ListView_GetSelectedCount(list_) > 0;
    auto add = [&](UINT_PTR id, std::string_view label, bool enabled) {
        AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, utf8ToWide(label).c_str());
    };
    add(kMenuRemove, texts::kStockRemove, selected);
    add(kMenuMoveUp, texts::kStockMoveUp, selected);
    add(kMenuMoveDown, texts::kStockMoveDown, selected);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kMenuAdd, texts::kStockAdd, true);
    add(kMenuPaste, texts::kStockPaste, IsClipboardFormatAvailable(CF_UNICODETEXT) != 0);
    add(kMenuSort, texts::kStockSortIntoEdit, rows_.sortColumn() >= 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kMenuUndo, texts::kStockUndo, editor_ && editor_->edits().canUndo());
    add(kMenuSave, texts::kStockSave, logic_.canSave());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kMenuSend, texts::kStockSend, selected);
    add(kMenuSendPreview, texts::kStockSendPreview, selected);
    // TPM_RETURNCMD hands back the chosen id instead of posting WM_COMMAND, and 0 when the menu is
    // dismissed. The command therefore runs after the menu is destroyed.
    const auto chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    if (chosen != 0) {
        command(chosen);
    }
}

void Win32StockWindow::command(int id) {
    switch (id) {
        case kMenuRemove:
            logic_.onRemove();
            break;
        case kMenuMoveUp:
            logic_.onMoveUp();
            break;
        case kMenuMoveDown:
            logic_.onMoveDown();
            break;
        case kMenuAdd:
            logic_.onAdd();
            break;
        case kMenuPaste:
            logic_.onPaste();
            break;
        case kMenuSort:
            logic_.onSortIntoEdit();
            break;
        case kMenuUndo:
            logic_.onUndo();
            break;
        case kMenuSave:
            logic_.onSave();
            break;
        case kMenuSend:
            // Sending is not an edit, so both sends return before the arrows on the heads are
            // refreshed.
            logic_.onSend(false);
            return;
        case kMenuSendPreview:
            logic_.onSend(true);
            return;
        default:
            return;
    }
    sortBy(-1);  // an edit shows the pool's order: no arrow on a head
}

// Takes rows as indexes into the view, not into the pool. With {4, 5, 6}, three rows are selected,
// and row 4 gets the focus and is scrolled into view; an empty vector just clears the selection.
void Win32StockWindow::selectRows(const std::vector<std::size_t>& viewRows) {
    if (!list_) {
        return;
    }
    // Index -1 addresses every row at once, so nothing of the old selection is left to mix with
    // the new one.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (const std::size_t row : viewRows) {
        ListView_SetItemState(list_, static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
    }
    if (!viewRows.empty()) {
        ListView_SetItemState(list_, static_cast<int>(viewRows.front()), LVIS_FOCUSED, LVIS_FOCUSED);
        ListView_EnsureVisible(list_, static_cast<int>(viewRows.front()), FALSE);
    }
}

// Gives an empty string when the clipboard holds no text, cannot be opened or cannot be locked, so
// callers cannot tell these apart.
std::string Win32StockWindow::pasteText() const {
    std::string text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(hwnd_)) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The length is bounded by the block's size, as another program may have left out the
            // closing null: a block of 12 bytes yields at most 6 characters.
            text = wideToUtf8(std::wstring_view(p, wcsnlen(p, GlobalSize(data) / sizeof(wchar_t))));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void Win32StockWindow::copyToClipboard(const std::string& utf8) {
    const std::wstring text = utf8ToWide(utf8);
    if (!OpenClipboard(hwnd_)) {
        return;
    }
    // Emptying the clipboard also makes this window its owner, which has to happen before
    // SetClipboardData.
    EmptyClipboard();
    // One character more for the closing null: 3 characters take 8 bytes.
    std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(memory)) {
            CopyMemory(p, text.c_str(), bytes);
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the system owns the block and it must not be freed
            // here; only after a failure is it still ours.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) {
                GlobalFree(memory);
            }
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// Returns true when the key was used up here. Messages for windows other than this one and its
// children are refused at once, and a key that logic_ turns down goes on to the control that has
// the focus.
bool Win32StockWindow::preTranslate(MSG& msg) {
    if (!hwnd_ || !msg.hwnd || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) {
        return false;
    }
    if (msg.message == WM_KEYDOWN) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        // Whatever has the focus other than the filter box counts as the list.
        const StockFocus focus = GetFocus() == filter_ ? StockFocus::Filter : StockFocus::List;
        if (msg.wParam == VK_ESCAPE) {
            return logic_.onKey(StockKey::Escape, focus);
        }
        if (ctrl && msg.wParam == 'F') {
            return logic_.onKey(StockKey::Find, focus);
        }
        // Copy is taken only while the list has the focus, so that Ctrl+C in the filter box still
        // copies the box's own text.
        if (ctrl && msg.wParam == 'C' && GetFocus() == list_) {
            return logic_.onKey(StockKey::Copy, focus);
        }
        // Noted before the key is handled, because an edit can drop the sort. If column 2 was
        // sorted before and sortColumn() is -1 after, sortBy(-1) below takes the stale arrow off
        // the head.
        const bool hadSort = rows_.sortColumn() >= 0;
        bool handled = false;
        if (!ctrl && msg.wParam == VK_DELETE) {
            handled = logic_.onKey(StockKey::Delete, focus);
        } else if (ctrl && msg.wParam == 'Z') {
            handled = logic_.onKey(StockKey::Undo, focus);
        } else if (ctrl && msg.wParam == 'V') {
            handled = logic_.onKey(StockKey::Paste, focus);
        } else if (ctrl && msg.wParam == 'S') {
            handled = logic_.onKey(StockKey::Save, focus);
        }
        if (handled && hadSort && rows_.sortColumn() < 0) {
            sortBy(-1);
        }
        if (handled) {
            return true;
        }
    }
    // With Alt held, the arrow keys arrive as WM_SYSKEYDOWN, so the branch above does not see
    // them.
    if (msg.message == WM_SYSKEYDOWN && (msg.wParam == VK_UP || msg.wParam == VK_DOWN)) {
        const StockFocus focus = GetFocus() == filter_ ? StockFocus::Filter : StockFocus::List;
        const bool hadSort = rows_.sortColumn() >= 0;
        if (logic_.onKey(msg.wParam == VK_UP ? StockKey::MoveUp : StockKey::MoveDown, focus)) {
            if (hadSort && rows_.sortColumn() < 0) {
                sortBy(-1);
            }
            return true;
        }
    }
    // Tab between the filter box and the list; every other key to the control that has the focus.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
        // Only Tab is passed to IsDialogMessageW, which would otherwise also act on Enter and the
        // arrow keys.
        return IsDialogMessageW(hwnd_, &msg) != 0;
    }
    return false;
}

}  // namespace tessivar::ui::win32
