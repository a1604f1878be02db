/*
 * Shows the stored versions of one file in a list and lets the user put the selected one back. The
 * listing held by the object is the source of the rows: the window is filled from it on creation
 * and again whenever a renewed listing arrives, and item numbers in the control serve as indexes
 * into its rows. The button follows the selection and is off while a restore runs. The restore
 * itself is a callback, which may renew the listing before it returns.
 */
#include "ui/win32/history_window_win.h"

#include <commctrl.h>

#include <array>
#include <cstddef>
#include <utility>

#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/gui_font_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessivarHistoryWindow";
constexpr int kListId = 1;
constexpr int kRestoreId = 2;

// At 96 DPI.
constexpr int kWidth = 560;
constexpr int kHeight = 420;
constexpr int kMargin = 8;
constexpr int kSummaryHeight = 34;  // two lines: a restore's message can be long
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr std::array<int, 4> kColumnWidths = {140, 80, 160, 110};

}  // namespace

Win32HistoryWindow::Win32HistoryWindow(HistoryListing listing, Restore restore)
    : listing_(std::move(listing)), restore_(std::move(restore)) {}

// The window goes before the font, because its controls still hold the font handle given to them
// by applyDpi.
Win32HistoryWindow::~Win32HistoryWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
    if (font_) {
        DeleteObject(font_);
    }
}

bool Win32HistoryWindow::create(HWND owner, int dpi) {
    return open({kWindowClass, WS_EX_CONTROLPARENT, 48, kWidth, kHeight}, listing_.title, owner, dpi);
}

// The child windows die with their parent, so their handles are dropped here. After that fillRows,
// updateButton and layout return without doing anything, while listing_ and font_ stay with the
// object.
void Win32HistoryWindow::windowGone() {
    list_ = nullptr;
    summary_ = nullptr;
    button_ = nullptr;
}

LRESULT Win32HistoryWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The three children are made with no size or font; applyDpi at the end of this case gives
        // them both.
        case WM_CREATE: {
            HINSTANCE instance = GetModuleHandleW(nullptr);
            summary_ = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                       hwnd_, nullptr, instance, nullptr);
            list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                    0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance,
                                    nullptr);
            button_ =
                CreateWindowExW(0, L"BUTTON", utf8ToWide(texts::kRestore).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0, 0, 0, 0, hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRestoreId)), instance, nullptr);
            // Returning -1 from WM_CREATE makes Windows destroy the window and the creating call
            // return null.
            if (!summary_ || !list_ || !button_) {
                return -1;
            }
            ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
            const std::array<std::string_view, 4> heads = {texts::kHistoryTime, texts::kHistoryAction,
                                                           texts::kHistoryPool, texts::kHistoryCounts};
            // The columns have to exist before fillRows sets the texts of columns 1 to 3.
            for (std::size_t i = 0; i < heads.size(); ++i) {
                std::wstring name = utf8ToWide(heads[i]);
                LVCOLUMNW column{};
                column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
                column.pszText = name.data();
                column.cx = scaled(kColumnWidths[i], dpi_);
                column.iSubItem = static_cast<int>(i);
                ListView_InsertColumn(list_, static_cast<int>(i), &column);
            }
            SetWindowTextW(summary_, utf8ToWide(listing_.summary).c_str());
            // With no version to look for, nothing is selected, so the restore button stays
            // disabled until the user picks a row.
            fillRows({});
            applyDpi(dpi_);
            return 0;
        }
        case WM_SIZE:
            layout();
            return 0;
        // Focus given to the frame itself is passed to the list, so the arrow keys work at once.
        case WM_SETFOCUS:
            if (list_) {
                SetFocus(list_);
            }
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kRestoreId && HIWORD(wParam) == BN_CLICKED) {
                restoreSelected();
            }
            return 0;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // This also arrives while fillRows inserts or selects items; updateButton works the
            // state out afresh each time, so extra calls do no harm.
            if (header && header->hwndFrom == list_ && header->code == LVN_ITEMCHANGED) {
                updateButton();
            }
            return 0;
        }
        case WM_DPICHANGED:
            followDpiChange(wParam, lParam);
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd_);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Rebuilds the whole list from listing_ and selects the row whose version path equals
// selectVersion. Rows are inserted in order and the list has no sort style, so item r shows
// listing_.rows[r], which selectedRow and restoreSelected rely on.
void Win32HistoryWindow::fillRows(const std::string& selectVersion) {
    if (!list_) {
        return;
    }
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list_);
    int selected = -1;
    for (std::size_t r = 0; r < listing_.rows.size(); ++r) {
        const HistoryRow& row = listing_.rows[r];
        const std::array<const std::string*, 4> cells = {&row.time, &row.action, &row.pool, &row.counts};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(r);
        // The control's structure wants a writable buffer, hence a named string and not a
        // temporary. The list copies the text, so the string may end with this pass of the loop.
        std::wstring first = utf8ToWide(*cells[0]);
        item.pszText = first.data();
        int at = ListView_InsertItem(list_, &item);
        for (std::size_t c = 1; c < cells.size(); ++c) {
            std::wstring cell = utf8ToWide(*cells[c]);
            ListView_SetItemText(list_, at, static_cast<int>(c), cell.data());
        }
        if (!selectVersion.empty() && row.versionPath == selectVersion) {
            selected = at;
        }
    }
    if (selected >= 0) {
        ListView_SetItemState(list_, selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(list_, selected, FALSE);
    }
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
    // Needed even when no row was selected again, since the button may still be enabled from the
    // former selection.
    updateButton();
}

// The range check matters during show: listing_ is replaced before the list is refilled, so an old
// item can lie beyond the new rows for a moment. Such an item counts as no selection.
int Win32HistoryWindow::selectedRow() const {
    if (!list_) {
        return -1;
    }
    int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
    return row >= 0 && static_cast<std::size_t>(row) < listing_.rows.size() ? row : -1;
}

void Win32HistoryWindow::updateButton() {
    if (button_) {
        EnableWindow(button_, selectedRow() >= 0 && !restoring_);
    }
}

void Win32HistoryWindow::show(HistoryListing listing) {
    // The selection is remembered by version path, not by number, and read before listing_ is
    // replaced. If a newer version is added on top, the version that was row 0 becomes row 1 and
    // is still found.
    int row = selectedRow();
    std::string keep = row >= 0 ? listing_.rows[static_cast<std::size_t>(row)].versionPath : std::string();
    listing_ = std::move(listing);
    if (!hwnd_) {
        return;
    }
    SetWindowTextW(hwnd_, utf8ToWide(listing_.title).c_str());
    if (summary_) {
        SetWindowTextW(summary_, utf8ToWide(listing_.summary).c_str());
    }
    fillRows(keep);
    // Activating a minimized window does not open it, so it is restored first.
    if (IsIconic(hwnd_)) {
        ShowWindow(hwnd_, SW_RESTORE);
    }
    SetActiveWindow(hwnd_);
}

// Runs the callback for the selected version. restoring_ turns away a second call that comes in
// through messages handled while the first still runs. The guard object touches this window after
// the callback returns, so the object must not be destroyed during the call.
void Win32HistoryWindow::restoreSelected() {
    int row = selectedRow();
    if (row < 0 || restoring_ || !restore_) {
        return;
    }
    // Copied: the logic renews the listing while it runs.
    const std::string file = listing_.file;
    const std::string version = listing_.rows[static_cast<std::size_t>(row)].versionPath;
    // Reset however restore_ ends: a failure goes on to the window procedure's rule.
    struct Restoring {
        Win32HistoryWindow& window;
        ~Restoring() {
            window.restoring_ = false;
            window.updateButton();
        }
    };
    restoring_ = true;
    updateButton();
    const Restoring reset{*this};
    restore_(file, version);
}

// The controls get the new font before the old one is deleted, so none is left with a dead handle.
// If no font can be made, the old one stays in use and the sizes still change.
void Win32HistoryWindow::applyDpi(int dpi) {
    dpi_ = dpi;
    if (HFONT font = createGuiFont(dpi_)) {
        for (HWND control : {summary_, list_, button_}) {
            if (control) {
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            }
        }
        if (font_) {
            DeleteObject(font_);
        }
        font_ = font;
    }
    if (list_) {
        // Column widths are set from the table again, so widths the user dragged are lost when the
        // DPI changes.
        for (std::size_t i = 0; i < kColumnWidths.size(); ++i) {
            ListView_SetColumnWidth(list_, static_cast<int>(i), scaled(kColumnWidths[i], dpi_));
        }
    }
    layout();
}

// Stacks summary, list and button, and the list takes the height left over. At 96 DPI with a
// client height of 380, the list starts at 8 + 34 + 8 = 50, the button at 380 - 8 - 26 = 346, and
// the list is 346 - 8 - 50 = 288 high. In a very small window the width and the list's height stop
// at 0.
void Win32HistoryWindow::layout() {
    if (!hwnd_ || !list_ || !summary_ || !button_) {
        return;
    }
    RECT client{};
    GetClientRect(hwnd_, &client);
    int margin = scaled(kMargin, dpi_);
    int summaryHeight = scaled(kSummaryHeight, dpi_);
    int buttonWidth = scaled(kButtonWidth, dpi_);
    int buttonHeight = scaled(kButtonHeight, dpi_);
    int width = client.right - 2 * margin;
    if (width < 0) {
        width = 0;
    }
    MoveWindow(summary_, margin, margin, width, summaryHeight, TRUE);
    int top = margin + summaryHeight + margin;
    int buttonTop = client.bottom - margin - buttonHeight;
    int height = buttonTop - margin - top;
    MoveWindow(list_, margin, top, width, height > 0 ? height : 0, TRUE);
    MoveWindow(button_, client.right - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight, TRUE);
}

bool Win32HistoryWindow::preTranslate(MSG& msg) {
    // Messages for other windows are left to the caller's loop.
    if (!hwnd_ || !msg.hwnd || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) {
        return false;
    }
    // Esc has to be caught before IsDialogMessageW, which turns it into a WM_COMMAND with
    // IDCANCEL. That id is 2, the same as kRestoreId, and its notification code 0 equals
    // BN_CLICKED, so with the button enabled Esc would start a restore.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        DestroyWindow(hwnd_);
        return true;
    }
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        return IsDialogMessageW(hwnd_, &msg) != 0;
    }
    return false;
}

}  // namespace tessivar::ui::win32
