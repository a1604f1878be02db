#include "ui/win32/stock_window_win.h"

#include <commctrl.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/gui_font_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessivarStockWindow";
constexpr int kListId = 1;

// At 96 DPI.
constexpr int kWidth = 520;
constexpr int kHeight = 560;
constexpr int kMargin = 8;
constexpr int kSummaryHeight = 20;
constexpr int kColumnWidth = 80;

std::wstring markText(RowMark mark) {
    switch (mark) {
        case RowMark::Added:
            return utf8ToWide(texts::kMarkAdded);
        case RowMark::Removed:
            return utf8ToWide(texts::kMarkRemoved);
        case RowMark::Changed:
            return utf8ToWide(texts::kMarkChanged);
        case RowMark::None:
            break;
    }
    return {};
}

}  // namespace

Win32StockWindow::Win32StockWindow(StockListing listing) : rows_(std::move(listing)) {
    marked_ = !rows_.listing().marks.empty();
}

Win32StockWindow::~Win32StockWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
    if (font_) {
        DeleteObject(font_);
    }
}

bool Win32StockWindow::create(HWND owner, int dpi) {
    return open({kWindowClass, 0, 32, kWidth, kHeight}, rows_.listing().title, owner, dpi);
}

void Win32StockWindow::windowGone() {
    list_ = nullptr;
    summary_ = nullptr;
}

LRESULT Win32StockWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            HINSTANCE instance = GetModuleHandleW(nullptr);
            summary_ = CreateWindowExW(0, L"STATIC", utf8ToWide(rows_.listing().summary).c_str(),
                                       WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0, 0,
                                       hwnd_, nullptr, instance, nullptr);
            list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                                    0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance,
                                    nullptr);
            if (!summary_ || !list_) {
                return -1;
            }
            ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
            std::vector<std::string> columns = rows_.listing().columns;
            if (marked_) {
                columns.insert(columns.begin(), std::string(texts::kMarkColumn));
            }
            for (std::size_t i = 0; i < columns.size(); ++i) {
                std::wstring name = utf8ToWide(columns[i]);
                LVCOLUMNW column{};
                column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
                column.pszText = name.data();
                column.cx = scaled(kColumnWidth, dpi_);
                column.iSubItem = static_cast<int>(i);
                ListView_InsertColumn(list_, static_cast<int>(i), &column);
            }
            ListView_SetItemCountEx(list_, static_cast<int>(rows_.size()), LVSICF_NOINVALIDATEALL);
            applyDpi(dpi_);
            return 0;
        }
        case WM_SIZE:
            layout();
            return 0;
        case WM_SETFOCUS:
            if (list_) {
                SetFocus(list_);
            }
            return 0;
        case WM_NOTIFY:
            return onNotify(reinterpret_cast<NMHDR*>(lParam));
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

LRESULT Win32StockWindow::onNotify(NMHDR* header) {
    if (!header || header->hwndFrom != list_) {
        return 0;
    }
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            if (info->item.mask & LVIF_TEXT) {
                auto row = static_cast<std::size_t>(info->item.iItem);
                int column = info->item.iSubItem - (marked_ ? 1 : 0);
                if (column < 0) {
                    cellText_ = markText(rows_.mark(row));
                } else {
                    cellText_ = utf8ToWide(gbkToUtf8(rows_.cell(row, static_cast<std::size_t>(column))));
                }
                info->item.pszText = cellText_.data();
            }
            return 0;
        }
        case NM_CUSTOMDRAW: {
            if (!marked_) {
                return CDRF_DODEFAULT;
            }
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
                return CDRF_NOTIFYITEMDRAW;
            }
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                switch (rows_.mark(static_cast<std::size_t>(draw->nmcd.dwItemSpec))) {
                    case RowMark::Added:
                        draw->clrTextBk = RGB(220, 245, 220);
                        break;
                    case RowMark::Removed:
                        draw->clrTextBk = RGB(250, 220, 220);
                        break;
                    case RowMark::Changed:
                        draw->clrTextBk = RGB(250, 245, 210);
                        break;
                    case RowMark::None:
                        break;
                }
            }
            return CDRF_DODEFAULT;
        }
        case LVN_COLUMNCLICK:
            sortBy(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
            return 0;
        case LVN_KEYDOWN: {
            auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
            bool ctrl = GetKeyState(VK_CONTROL) < 0;
            if (ctrl && key->wVKey == 'C') {
                copySelection();
            } else if (ctrl && key->wVKey == 'A') {
                ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
            }
            return 0;
        }
        default:
            return 0;
    }
}

void Win32StockWindow::sortBy(int column) {
    int field = column - (marked_ ? 1 : 0);
    if (!list_ || field < 0 || field >= static_cast<int>(rows_.listing().columns.size())) {
        return;
    }
    rows_.sortBy(static_cast<std::size_t>(field));
    // The selection was of rows at their old places.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    HWND head = ListView_GetHeader(list_);
    int count = Header_GetItemCount(head);
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(head, i, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) {
            item.fmt |= rows_.descending() ? HDF_SORTDOWN : HDF_SORTUP;
        }
        Header_SetItem(head, i, &item);
    }
    InvalidateRect(list_, nullptr, FALSE);
}

void Win32StockWindow::copySelection() {
    if (!list_) {
        return;
    }
    std::vector<std::size_t> selected;
    auto count = static_cast<std::size_t>(ListView_GetItemCount(list_));
    auto chosen = static_cast<std::size_t>(ListView_GetSelectedCount(list_));
    if (chosen == 0) {
        return;
    }
    selected.reserve(chosen);
    if (chosen == count) {
        // Ctrl+A: asking the list row by row costs far more than the copy itself.
        for (std::size_t i = 0; i < count; ++i) {
            selected.push_back(i);
        }
    } else {
        for (int i = ListView_GetNextItem(list_, -1, LVNI_SELECTED); i >= 0;
             i = ListView_GetNextItem(list_, i, LVNI_SELECTED)) {
            selected.push_back(static_cast<std::size_t>(i));
        }
    }
    // The values are GBK and the separators ASCII, so the whole text converts in one go.
    std::wstring text = utf8ToWide(gbkToUtf8(rows_.copyText(selected, {})));
    if (!OpenClipboard(hwnd_)) {
        return;
    }
    EmptyClipboard();
    std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(memory)) {
            CopyMemory(p, text.c_str(), bytes);
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_UNICODETEXT, memory)) {
                GlobalFree(memory);
            }
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void Win32StockWindow::applyDpi(int dpi) {
    dpi_ = dpi;
    HFONT font = createGuiFont(dpi_);
    if (font) {
        for (HWND control : {summary_, list_}) {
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
        int count = static_cast<int>(rows_.listing().columns.size()) + (marked_ ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            ListView_SetColumnWidth(list_, i, scaled(kColumnWidth, dpi_));
        }
    }
    layout();
}

void Win32StockWindow::layout() {
    if (!hwnd_ || !list_ || !summary_) {
        return;
    }
    RECT client{};
    GetClientRect(hwnd_, &client);
    int margin = scaled(kMargin, dpi_);
    int summaryHeight = scaled(kSummaryHeight, dpi_);
    int width = client.right - 2 * margin;
    MoveWindow(summary_, margin, margin, width > 0 ? width : 0, summaryHeight, TRUE);
    int top = margin + summaryHeight + margin;
    int height = client.bottom - top - margin;
    MoveWindow(list_, margin, top, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
}

bool Win32StockWindow::preTranslate(MSG& msg) {
    if (!hwnd_ || !msg.hwnd || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) {
        return false;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        DestroyWindow(hwnd_);
        return true;
    }
    return false;
}

}  // namespace tessivar::ui::win32
