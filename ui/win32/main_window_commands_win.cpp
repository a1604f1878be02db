// The main window's commands: what a control, a menu item or a key sends, and the context menus that
// offer them.

#include <windowsx.h>

#include "ui/win32/dpi_win.h"
#include "ui/win32/main_window_win.h"

namespace tessivar::ui::win32 {

// Opens the menu of the list that was right-clicked, or that had the focus when the menu key was
// pressed. The order matters: the line under the mouse is selected first, then logic_ is asked
// which commands apply, then the menu is shown. The grey states are set on each opening and so
// need no upkeep in between. A handle other than the source list's counts as the target.
void Win32MainWindow::showContextMenu(HWND list, LPARAM at) {
    Side side = list == 列表框来源_.hwnd() ? Side::Source : Side::Target;
    HMENU menu = contextMenu(side);
    if (!menu) {
        return;
    }
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // WM_CONTEXTMENU gives -1, -1 when it comes from the keyboard. The signed macros above keep
    // that value, and also keep the negative coordinates of a monitor left of or above the primary
    // one.
    bool byKey = p.x == -1 && p.y == -1;
    if (!byKey) {
        // The line under the mouse is selected first, as a left click would, so the menu acts on it.
        POINT inList = p;
        ScreenToClient(list, &inList);
        // The list answers with the nearest line in the low word and 1 in the high word when the
        // point lies outside its client area. The message takes client coordinates, hence the
        // conversion before it.
        LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
        RECT item{};
        // Below the last line the nearest line is given: that is no click on a line.
        if (HIWORD(hit) == 0 &&
            SendMessageW(list, LB_GETITEMRECT, LOWORD(hit), reinterpret_cast<LPARAM>(&item)) != LB_ERR &&
            PtInRect(&item, inList)) {
            logic_.onListRightClicked(side, static_cast<int>(LOWORD(hit)));
        }
    }
    bool source = side == Side::Source;
    auto enable = [menu](int command, bool on) {
        EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    // A modal dialog inside a running transfer would stall it.
    enable(source ? kIdOpenSource : kIdOpenTarget, logic_.canOpenFile());
    enable(source ? kIdStocksSource : kIdStocksTarget, logic_.canShowStocks(side));
    enable(source ? kIdExportSource : kIdExportTarget, logic_.canExport(side));
    // The two undo ids are not named as a pair: kIdUndo belongs to the target.
    enable(source ? kIdUndoSource : kIdUndo, logic_.canUndo(side));
    enable(source ? kIdHistorySource : kIdHistoryTarget, logic_.canShowHistory(side));
    enable(source ? kIdOpenFolderSource : kIdOpenFolderTarget, logic_.canOpenFile());
    enable(source ? kIdNewBlockSource : kIdNewBlockTarget, logic_.canManageBlocks(side));
    enable(source ? kIdRenameBlockSource : kIdRenameBlockTarget, logic_.canManageBlocks(side));
    enable(source ? kIdDeleteBlockSource : kIdDeleteBlockTarget, logic_.canManageBlocks(side));
    enable(source ? kIdUndoBlockChangeSource : kIdUndoBlockChangeTarget, logic_.canUndoBlockChange(side));
    enable(source ? kIdExportToBlockSource : kIdExportToBlockTarget, logic_.canExportToBlock(side));
    fillRecentMenu(side);
    if (byKey) {
        // The menu key: at the selected line, or at the list's top corner.
        RECT item{};
        // Without a selection the list returns LB_ERR, which is -1, and the menu opens near the
        // list's corner.
        int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        if (selected < 0 || SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(selected),
                                         reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
            item = RECT{0, 0, 0, 0};
        }
        p = POINT{item.left + scaled(8, dpi_), item.top + scaled(8, dpi_)};
        ClientToScreen(list, &p);
    }
    // The stored menu is a bar with one popup in it, and TrackPopupMenu needs the popup. The
    // chosen item reaches hwnd_ as a WM_COMMAND carrying the item's id.
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd_, nullptr);
}

// The same steps for the execute button's menu: set the grey state, find the position, show the
// first popup. Without a stored menu nothing opens.
void Win32MainWindow::showExecuteMenu(LPARAM at) {
    if (!executeMenu_) {
        return;
    }
    EnableMenuItem(executeMenu_, kIdPreview, MF_BYCOMMAND | (logic_.canPreview() ? MF_ENABLED : MF_GRAYED));
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (p.x == -1 && p.y == -1) {
        // The menu key: below the button's top corner.
        p = POINT{scaled(8, dpi_), scaled(8, dpi_)};
        ClientToScreen(按钮1_.hwnd(), &p);
    }
    TrackPopupMenu(GetSubMenu(executeMenu_, 0), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd_,
                   nullptr);
}

// Turns the parts of a WM_COMMAND into one call on logic_. Cases for controls also check the code,
// because a control sends several notifications under one id; cases for menu items do not, since
// the id alone says what was chosen. Commands that exist for both lists have an id for each side,
// and the case derives the side from the id.
void Win32MainWindow::onCommand(int id, int code, HWND from) {
    switch (id) {
        case IDCANCEL:  // Esc through the dialog keyboard handling
            logic_.requestClose();
            return;
        case kId按钮1:
            // A disabled button ignores clicks, also a click that reaches it from the keyboard.
            if (code == BN_CLICKED && from && IsWindowEnabled(from)) {
                logic_.executeTransfer();
            }
            return;
        case kId按钮2:
            if (code == BN_CLICKED) {
                logic_.onClearClicked();
            }
            return;
        case kId选择框1:
            if (code == BN_CLICKED) {
                logic_.onSyncClicked();
            }
            return;
        case kId组合框1:
            // Sent for a choice made by the user, not for one set by CB_SETCURSEL, so a selection
            // made in code does not come back through here. The same holds for LBN_SELCHANGE of
            // the lists below.
            if (code == CBN_SELCHANGE) {
                logic_.onLayoutChanged();
            }
            return;
        case kId列表框来源:
            if (code == LBN_SELCHANGE) {
                logic_.onSourcePoolSelected();
            } else if (code == LBN_DBLCLK) {
                logic_.onListDoubleClicked(Side::Source);
            }
            return;
        case kId列表框目标:
            if (code == LBN_SELCHANGE) {
                logic_.onTargetPoolSelected();
            } else if (code == LBN_DBLCLK) {
                logic_.onListDoubleClicked(Side::Target);
            }
            return;
        case kIdStocksSource:
        case kIdStocksTarget:
            logic_.onShowStocks(id == kIdStocksSource ? Side::Source : Side::Target);
            return;
        case kId预览:
            if (code == BN_CLICKED) {
                logic_.onPreview();
            }
            return;
        // The menu item has an id of its own, apart from the button's, so it needs no check of the
        // notification code.
        case kIdPreview:
            logic_.onPreview();
            return;
        case kIdUndo:
        case kIdUndoSource:
            logic_.onUndo(id == kIdUndoSource ? Side::Source : Side::Target);
            return;
        case kIdHistorySource:
        case kIdHistoryTarget:
            logic_.onShowHistory(id == kIdHistorySource ? Side::Source : Side::Target);
            return;
        case kIdExportSource:
        case kIdExportTarget:
            logic_.onExportPool(id == kIdExportSource ? Side::Source : Side::Target);
            return;
        case kIdOpenSource:
            logic_.onOpenFile(Side::Source);
            return;
        case kIdOpenTarget:
            logic_.onOpenFile(Side::Target);
            return;
        case kIdOpenFolderSource:
        case kIdOpenFolderTarget:
            logic_.onOpenFolder(id == kIdOpenFolderSource ? Side::Source : Side::Target);
            return;
        case kIdNewBlockSource:
        case kIdNewBlockTarget:
            logic_.onNewBlock(id == kIdNewBlockSource ? Side::Source : Side::Target);
            return;
        case kIdRenameBlockSource:
        case kIdRenameBlockTarget:
            logic_.onRenameBlock(id == kIdRenameBlockSource ? Side::Source : Side::Target);
            return;
        case kIdDeleteBlockSource:
        case kIdDeleteBlockTarget:
            logic_.onDeleteBlock(id == kIdDeleteBlockSource ? Side::Source : Side::Target);
            return;
        case kIdUndoBlockChangeSource:
        case kIdUndoBlockChangeTarget:
            logic_.onUndoBlockChange(id == kIdUndoBlockChangeSource ? Side::Source : Side::Target);
            return;
        case kIdExportToBlockSource:
        case kIdExportToBlockTarget:
            logic_.onExportToBlock(id == kIdExportToBlockSource ? Side::Source : Side::Target);
            return;
        default:
            // The recent files use two runs of ids, the source's below the target's, and one range
            // check spans both. The source's run therefore has to end where the target's begins.
            // The distance from the start of the run is the index: kIdRecentTarget + 2 means the
            // target's entry 2, counted from 0.
            if (id >= kIdRecentSource && id < kIdRecentTarget + static_cast<int>(kRecentFilesKept)) {
                Side side = id < kIdRecentTarget ? Side::Source : Side::Target;
                auto index = static_cast<std::size_t>(id - (side == Side::Source ? kIdRecentSource : kIdRecentTarget));
                logic_.onOpenRecent(side, index);
            }
            return;
    }
}

}  // namespace tessivar::ui::win32
