/*
 * Shows a stock listing in a window with a filter box, a summary line and a list that stores no
 * text of its own. The list asks for each cell through WM_NOTIFY and is answered from rows_, which
 * also supplies marks, heads and the sort state. What the user does goes to logic_, which acts on
 * the controls through the callbacks in controls_. WM_CREATE builds the controls first and then
 * gives them font and places. The handles are null before that and after windowGone, so the
 * methods that callbacks reach check them.
 */
#include "ui/win32/stock_window_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/code_prompt_win.h"
#include "ui/win32/dpi_win.h"
#include "ui/win32/gui_font_win.h"

namespace tessivar::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessivarStockWindow";
constexpr int kListId = 1;
constexpr int kFilterId = 2;

// At 96 DPI.
constexpr int kWidth = 560;
constexpr int kHeight = 560;
constexpr int kMargin = 8;
constexpr int kRowHeight = 22;
constexpr int kFilterWidth = 180;
constexpr int kColumnWidth = 80;

// The window's texts: shown with what does not convert replaced; the filter's text back to GBK.
StockTexts windowTexts() {
    StockTexts texts;
    // Always reports success: when the two-argument conversion refuses the text, the one-argument
    // form fills the result instead.
    texts.toUtf8 = [](std::string_view gbk, std::string& utf8) {
        if (!gbkToUtf8(gbk, utf8)) {
            utf8 = gbkToUtf8(gbk);
        }
        return true;
    };
    // Hands back utf8ToGbk's own result, so unlike toUtf8 it can report a failure.
    texts.toFileText = [](const std::string& utf8, std::string& gbk) { return utf8ToGbk(utf8, gbk); };
    return texts;
}

COLORREF markColour(RowMark mark) {
    switch (mark) {
        case RowMark::Added:
            return RGB(220, 245, 220);
        case RowMark::Removed:
            return RGB(250, 220, 220);
        case RowMark::Changed:
            return RGB(250, 245, 210);
        case RowMark::Moved:
            return RGB(220, 230, 250);
        case RowMark::None:
            break;
    }
    // CLR_DEFAULT leaves an unmarked row with the list's own background.
    return CLR_DEFAULT;
}

// The tip's key: which control, and which cell or head under the mouse (-1: none).
LPARAM tipKey(bool head, int row, int column) {
    // Adding 1 to the row keeps cells of row 0 apart from heads: head 3 gives 3, while row 0,
    // column 3 gives 65536 + 3 = 65539.
    return head ? column : ((static_cast<LPARAM>(row) + 1) << 16) | column;
}

}  // namespace

// The editor must be built from the listing before rows_ takes it by move, which rests on the
// order in which the members are declared. A listing without an origin gets no editor, and logic_
// then receives a null pointer. The callbacks capture this, so the object has to stay at one
// address.
Win32StockWindow::Win32StockWindow(StockListing listing, StockHost host)
    : editor_(listing.origin ? std::make_unique<StockEditor>(listing) : nullptr),
      rows_(std::move(listing), windowTexts()),
      controls_{
          .summary = summary_,
          .filterText =
              [this] {
                  // The buffer has room for the closing null, which GetWindowTextW writes but does
                  // not count. For "abc" it is 4 long and is then cut to the 3 characters
                  // returned.
                  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(filter_)) + 1, L'\0');
                  text.resize(
                      static_cast<std::size_t>(GetWindowTextW(filter_, text.data(), static_cast<int>(text.size()))));
                  return wideToUtf8(text);
              },
          .setFilterText = [this](const std::string& text) { SetWindowTextW(filter_, utf8ToWide(text).c_str()); },
          .focusFilter =
              [this] {
                  SetFocus(filter_);
                  // The range 0 to -1 selects the whole text, so typing replaces the old filter.
                  SendMessageW(filter_, EM_SETSEL, 0, -1);
              },
          .showRows = [this](std::size_t rows) { showRows(rows); },
          .selectedRows = [this] { return selectedRows(); },
          .copy = [this](const std::string& text) { copyToClipboard(text); },
          .close =
              [this] {
                  if (hwnd_) {
                      DestroyWindow(hwnd_);
                  }
              },
          .selectRows = [this](const std::vector<std::size_t>& viewRows) { selectRows(viewRows); },
          .pasteText = [this] { return pasteText(); },
          .askCodes =
              [this] { return askForCodes(hwnd_, std::string(texts::kStockAdd), std::string(texts::kStockAddPrompt)); },
          .askSave =
              [this](const std::string& question) {
                  const std::wstring text = utf8ToWide(question);
                  switch (MessageBoxW(hwnd_, text.c_str(), utf8ToWide(rows_.listing().title).c_str(),
                                      MB_YESNOCANCEL | MB_ICONQUESTION)) {
                      case IDYES:
                          return SaveAnswer::Save;
                      case IDNO:
                          return SaveAnswer::Discard;
                      // Closing the box counts as Cancel, and so does a failure to show it, so
                      // nothing is saved or discarded without a clear answer.
                      default:
                          return SaveAnswer::Cancel;
                  }
              },
          .tell =
              [this](const std::string& message) {
                  MessageBoxW(hwnd_, utf8ToWide(message).c_str(), utf8ToWide(rows_.listing().title).c_str(),
                              MB_OK | MB_ICONWARNING);
              }},
      logic_(controls_, rows_, editor_.get(), std::move(host)) {}

// The window goes first, while the members that its last messages use are still alive and before
// the font its controls hold is deleted.
Win32StockWindow::~Win32StockWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
    if (font_) {
        DeleteObject(font_);
    }
}

bool Win32StockWindow::create(HWND owner, int dpi) {
    return open({kWindowClass, WS_EX_CONTROLPARENT, 32, kWidth, kHeight}, rows_.listing().title, owner, dpi);
}

// Drops the handles of controls that died with the window, so that the null checks in showRows,
// selectedRows, layout and the others hold.
void Win32StockWindow::windowGone() {
    list_ = nullptr;
    filter_ = nullptr;
    tooltip_ = nullptr;
    summary_.attach(nullptr);
}

// Creates the controls with no size, since layout places them later. Their order of creation is
// also the Tab order, from the filter box to the list. False makes WM_CREATE fail, and the window
// with it.
bool Win32StockWindow::createControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    filter_ =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0,
                        0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFilterId)), instance, nullptr);
    summary_.attach(CreateWindowExW(0, L"STATIC", nullptr,
                                    WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0, 0, hwnd_,
                                    nullptr, instance, nullptr));
    // LVS_OWNERDATA makes the list keep only a row count and ask for texts as it draws.
    // LVS_SHOWSELALWAYS keeps the selection visible while the filter box has the focus.
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0,
                            0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance, nullptr);
    if (!filter_ || !summary_.hwnd() || !list_) {
        return false;
    }
    const std::wstring hint = utf8ToWide(texts::kFilterHint);
    SendMessageW(filter_, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(hint.c_str()));
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    addColumns();
    ListView_SetItemCountEx(list_, static_cast<int>(rows_.size()), LVSICF_NOINVALIDATEALL);
    addTips();
    logic_.onOpened();
    return true;
}

// Inserts the columns in the order of rows_.columns(), so a subitem number from the list can be
// used directly as an index there. onNotify, tipAt and sortBy depend on this.
void Win32StockWindow::addColumns() {
    const std::vector<StockColumn>& columns = rows_.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A local copy, because pszText wants a writable buffer.
        std::wstring head = utf8ToWide(columns[i].head);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = head.data();
        column.cx = scaled(kColumnWidth, dpi_);
        column.iSubItem = static_cast<int>(i);
        ListView_InsertColumn(list_, static_cast<int>(i), &column);
    }
}

void Win32StockWindow::addTips() {
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!tooltip_) {
        return;  // the window works without tips
    }
    // Setting a maximum width also lets a long tip wrap and line breaks in it show.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(400, dpi_));
    for (HWND control : {ListView_GetHeader(list_), list_}) {
        if (!control) {
            continue;
        }
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The whole control is one tool, named by its handle, and the tooltip watches the mouse
        // there by itself. With the text left to a callback, it asks hwnd_ through
        // TTN_GETDISPINFOW each time it is about to show.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // The subclass holds a bare pointer to this object, so the controls must not outlive it;
        // the destructor sees to that.
        SetWindowSubclass(control, &Win32StockWindow::trackTips, 1, reinterpret_cast<DWORD_PTR>(this));
    }
}

// Since a tool covers a whole control, the tooltip would not notice the mouse moving from one cell
// to the next. This watches the moves and hides the tip when the cell or head changes, so that the
// next one asks for fresh text.
LRESULT CALLBACK Win32StockWindow::trackTips(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR self) {
    auto* window = reinterpret_cast<Win32StockWindow*>(self);
    if (message == WM_MOUSEMOVE && window->tooltip_) {
        // The casts to short keep the sign, as the mouse can be left of or above the control while
        // it is captured: 0xFFFB becomes -5.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        LPARAM key = -1;
        if (control == window->list_) {
            LVHITTESTINFO hit{};
            hit.pt = at;
            key = ListView_SubItemHitTest(control, &hit) >= 0 ? tipKey(false, hit.iItem, hit.iSubItem) : -1;
        } else {
            HDHITTESTINFO hit{};
            hit.pt = at;
            SendMessageW(control, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            key = hit.iItem >= 0 ? tipKey(true, 0, hit.iItem) : -1;
        }
        // Moving from row 0, column 1 to column 2 changes the key from 65537 to 65538 and hides
        // the tip; moves within one cell leave it alone.
        if (key != window->lastTipAt_) {
            window->lastTipAt_ = key;
            SendMessageW(window->tooltip_, TTM_POP, 0, 0);
        }
    } else if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a control gets, so the subclass has to be removed here.
        RemoveWindowSubclass(control, &Win32StockWindow::trackTips, 1);
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

// Finds the tip for a point in the control's own client coordinates. A changed cell gives its
// earlier text, a head its column's tip, and anything else an empty string, for which no tip
// appears.
std::wstring Win32StockWindow::tipAt(HWND control, POINT at) const {
    if (!list_ || !control) {
        return {};
    }
    if (control == list_) {
        LVHITTESTINFO hit{};
        hit.pt = at;
        std::string before;
        if (ListView_SubItemHitTest(list_, &hit) >= 0 && hit.iItem >= 0 && hit.iSubItem >= 0 &&
            rows_.changedCell(static_cast<std::size_t>(hit.iItem), static_cast<std::size_t>(hit.iSubItem), before)) {
            return utf8ToWide(before);
        }
        return {};
    }
    if (control == ListView_GetHeader(list_)) {
        HDHITTESTINFO hit{};
        hit.pt = at;
        SendMessageW(control, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem >= 0 && static_cast<std::size_t>(hit.iItem) < rows_.columns().size()) {
            return utf8ToWide(rows_.columns()[static_cast<std::size_t>(hit.iItem)].tip);
        }
    }
    return {};
}

LRESULT Win32StockWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if (!createControls()) {
                // Returning -1 from WM_CREATE makes the system destroy the window and the creating
                // call return null.
                return -1;
            }
            // Comes after the controls exist, because it gives them their font and then lays them
            // out.
            applyDpi(dpi_);
            return 0;
        case WM_SIZE:
            layout();
            return 0;
        case WM_SETFOCUS:
            // The frame has no use for the keyboard, so the focus is passed on to the list.
            if (list_) {
                SetFocus(list_);
            }
            return 0;
        case WM_COMMAND:
            // A single-line edit box sends EN_CHANGE for SetWindowTextW as well, so a text set
            // through setFilterText arrives here just like typing.
            if (LOWORD(wParam) == kFilterId && HIWORD(wParam) == EN_CHANGE) {
                logic_.onFilterChanged();
            } else if (lParam == 0 && HIWORD(wParam) == 0) {
                // A zero lParam and high word mark a menu choice rather than a control's notice.
                command(LOWORD(wParam));
            }
            return 0;
        case WM_NOTIFY:
            return onNotify(reinterpret_cast<NMHDR*>(lParam));
        case WM_DPICHANGED:
            followDpiChange(wParam, lParam);
            return 0;
        case WM_CLOSE:
            // Nothing is destroyed here: logic_ decides, and its close callback destroys the
            // window.
            logic_.requestClose();
            return 0;
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) == list_ && logic_.canEdit()) {
                POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                // A menu asked for from the keyboard comes with -1, -1 instead of a mouse
                // position, so it opens at the list's top left corner.
                if (at.x == -1 && at.y == -1) {
                    RECT r{};
                    GetWindowRect(list_, &r);
                    at = {r.left, r.top};
                }
                showMenu(at);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT Win32StockWindow::onNotify(NMHDR* header) {
    if (!header) {
        return 0;
    }
    if (header->hwndFrom == tooltip_ && header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        auto control = reinterpret_cast<HWND>(info->hdr.idFrom);
        POINT at{};
        // The notification carries no mouse position, so the cursor's present place is used,
        // turned into the control's coordinates for tipAt.
        GetCursorPos(&at);
        ScreenToClient(control, &at);
        // Kept in a member because the tooltip reads the text through the pointer after this
        // method has returned.
        tipText_ = tipAt(control, at);
        info->lpszText = tipText_.data();
        return 0;
    }
    if (header->hwndFrom != list_) {
        return 0;
    }
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            if (info->item.mask & LVIF_TEXT) {
                // The list reads the text after the return too, so it also lives in a member. Each
                // request overwrites the last one.
                cellText_ = utf8ToWide(rows_.cell(static_cast<std::size_t>(info->item.iItem),
                                                  static_cast<std::size_t>(info->item.iSubItem)));
                info->item.pszText = cellText_.data();
            }
            return 0;
        }
        case LVN_ODFINDITEMW: {
            // Typing in the list: the first code shown that starts with what was typed.
            auto* find = reinterpret_cast<NMLVFINDITEMW*>(header);
            // A list without texts cannot search itself and asks here. The answer is a row index,
            // and -1 says that none matches, as for a search that is not by text.
            if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz) {
                return -1;
            }
            return logic_.onTyped(wideToUtf8(find->lvfi.psz));
        }
        case NM_CUSTOMDRAW:
            return onCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
        case LVN_COLUMNCLICK:
            sortBy(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
            return 0;
        case LVN_KEYDOWN: {
            auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
            if (GetKeyState(VK_CONTROL) < 0 && key->wVKey == 'A') {
                ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
            }
            return 0;
        }
        default:
            return 0;
    }
}

// Colours the rows in stages, each asked for by the return value of the one before: the list, then
// each row, then the cells of changed rows only. A listing without marks stops at the first stage
// and is drawn as usual.
LRESULT Win32StockWindow::onCustomDraw(NMLVCUSTOMDRAW* draw) {
    if (rows_.listing().marks.empty()) {
        return CDRF_DODEFAULT;
    }
    const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            draw->clrTextBk = markColour(rows_.mark(row));
            // A changed row's cells are drawn one by one, so that the changed ones stand out.
            return rows_.mark(row) == RowMark::Changed ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            std::string before;
            const bool changed = rows_.changedCell(row, static_cast<std::size_t>(draw->iSubItem), before);
            // Both colours are set for every cell, changed or not, because those set for one cell
            // would otherwise carry over to the next in the row.
            draw->clrTextBk = changed ? RGB(255, 210, 120) : markColour(RowMark::Changed);
            draw->clrText = changed ? RGB(150, 0, 0) : GetSysColor(COLOR_WINDOWTEXT);
            return CDRF_DODEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

// Takes the number of rows now in view. As the list holds no rows, a new count and a repaint are
// enough to show another filter result or order.
void Win32StockWindow::showRows(std::size_t rows) {
    if (!list_) {
        return;
    }
    // The selection and focus were of rows at their old places.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // The first edit brings the marks' column, the last one taken back or saved takes it away.
    if (static_cast<std::size_t>(Header_GetItemCount(ListView_GetHeader(list_))) != rows_.columns().size()) {
        // Deletes the first column until that fails because none is left. Going from 5 columns to
        // 6 takes all 5 away and inserts 6, so heads and indexes match again wherever the new
        // column stands.
        while (ListView_DeleteColumn(list_, 0)) {
        }
        addColumns();
    }
    ListView_SetItemCountEx(list_, static_cast<int>(rows), 0);
    // Cells can differ although the count is the same, as after a sort, so the whole list is
    // repainted.
    InvalidateRect(list_, nullptr, FALSE);
}

// A click on the marks' column or beyond the last one is ignored.
void Win32StockWindow::sortBy(int column) {
    // -1: no click, the arrows shown anew (an edit shows the pool's order, unsorted).
    if (!list_ || column < -1 ||
        (column >= 0 && (static_cast<std::size_t>(column) >= rows_.columns().size() ||
                         rows_.columns()[static_cast<std::size_t>(column)].kind == StockColumn::Kind::Mark))) {
        return;
    }
    if (column >= 0) {
        logic_.onHeadClicked(static_cast<std::size_t>(column));
    }
    // The column is read back rather than taken from the click, so the arrow shows the sort that
    // rows_ really has, or none when it is -1.
    column = rows_.sortColumn();
    HWND head = ListView_GetHeader(list_);
    int count = Header_GetItemCount(head);
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(head, i, &item);
        // The format is read first and only the arrow bits change, which keeps alignment and text
        // flags. With column 2 sorted descending, head 2 gets the down arrow and every other head
        // loses its own.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) {
            item.fmt |= rows_.descending() ? HDF_SORTDOWN : HDF_SORTUP;
        }
        Header_SetItem(head, i, &item);
    }
}

// Gives the selected view rows in ascending order, or nothing once the list is gone.
std::vector<std::size_t> Win32StockWindow::selectedRows() const {
    std::vector<std::size_t> selected;
    if (!list_) {
        return selected;
    }
    auto count = static_cast<std::size_t>(ListView_GetItemCount(list_));
    auto chosen = static_cast<std::size_t>(ListView_GetSelectedCount(list_));
    selected.reserve(chosen);
    // An empty list also lands here, with 0 equal to 0, and gives an empty result.
    if (chosen == count) {
        // Ctrl+A: asking the list row by row costs far more than the copy itself.
        for (std::size_t i = 0; i < count; ++i) {
            selected.push_back(i);
        }
        return selected;
    }
    // The search begins after the index given, so -1 takes in row 0. With rows 2 and 5 selected it
    // yields 2, then 5, then -1, which ends the loop.
    for (int i = ListView_GetNextItem(list_, -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(list_, i, LVNI_SELECTED)) {
        selected.push_back(static_cast<std::size_t>(i));
    }
    return selected;
}

void Win32StockWindow::copySelection() {
    logic_.copySelection();
}

void Win32StockWindow::applyDpi(int dpi) {
    dpi_ = dpi;
    HFONT font = createGuiFont(dpi_);
    if (font) {
        for (HWND control : {summary_.hwnd(), filter_, list_}) {
            if (control) {
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            }
        }
        // The old font is deleted only after the controls have switched to the new one. If no new
        // font could be made, the old one stays in use.
        if (font_) {
            DeleteObject(font_);
        }
        font_ = font;
    }
    if (list_) {
        // Every column goes back to the standard width at the new DPI, including those the user
        // has resized.
        for (std::size_t i = 0; i < rows_.columns().size(); ++i) {
            ListView_SetColumnWidth(list_, static_cast<int>(i), scaled(kColumnWidth, dpi_));
        }
    }
    layout();
}

// Does nothing until all three controls exist, as a size message may come without them.
void Win32StockWindow::layout() {
    if (!hwnd_ || !list_ || !filter_ || !summary_.hwnd()) {
        return;
    }
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int margin = scaled(kMargin, dpi_);
    const int rowHeight = scaled(kRowHeight, dpi_);
    const int filterWidth = scaled(kFilterWidth, dpi_);
    // At 96 DPI a client area of 500 by 400 gives a width of 484, the summary at 196 with width
    // 296, and the list at top 38 with height 354. The limits at 0 keep a very small window from
    // producing negative sizes.
    const int width = std::max(0, static_cast<int>(client.right) - 2 * margin);
    MoveWindow(filter_, margin, margin, std::min(filterWidth, width), rowHeight, TRUE);
    const int summaryLeft = margin + filterWidth + margin;
    MoveWindow(summary_.hwnd(), summaryLeft, margin, std::max(0, static_cast<int>(client.right) - summaryLeft - margin),
               rowHeight, TRUE);
    const int top = margin + rowHeight + margin;
    MoveWindow(list_, margin, top, width, std::max(0, static_cast<int>(client.bottom) - top - margin), TRUE);
}

}  // namespace tessivar::ui::win32
