#pragma once
// The stock window: a pool's stocks in a report-view list (virtual, so that 100,000 rows cost nothing
// to show) under a filter box and the summary line, owned by the main window. Its behaviour is
// ui/stock_window.h's; here are the controls, the drawing and the keys as USER32 gives them.

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ui/stock_editor.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"
#include "ui/stock_window.h"
#include "ui/win32/controls_win.h"
#include "ui/win32/tool_window_win.h"

namespace tessivar::ui::win32 {

class Win32StockWindow final : public ToolWindow {
public:
    // A listing with an origin is editable in place; host is the main window it reports to.
    explicit Win32StockWindow(StockListing listing, StockHost host = {});
    ~Win32StockWindow() override;
    Win32StockWindow(const Win32StockWindow&) = delete;
    Win32StockWindow& operator=(const Win32StockWindow&) = delete;

    // Creates and shows the window, owned by owner, laid out for dpi. False when it cannot be made.
    bool create(HWND owner, int dpi);
    [[nodiscard]] HWND list() const override { return list_; }
    [[nodiscard]] HWND summary() const { return summary_.hwnd(); }
    [[nodiscard]] HWND filterBox() const { return filter_; }
    [[nodiscard]] const StockRows& rows() const { return rows_; }

    // What a click on a column head and Ctrl+C in the list do; column counts the list's columns.
    void sortBy(int column);
    void copySelection();
    // Before the main window closes: 保存 / 不保存 / 取消 when edits are not saved; false keeps it open.
    bool settle() { return logic_.settle(); }
    // The tooltip's text over a point of the list's head or of the list (client coordinates): a head's
    // field name, a changed cell's value before; empty for none.
    [[nodiscard]] std::wstring tipAt(HWND control, POINT at) const;
    void applyDpi(int dpi) override;
    // The window's keys: Esc, Ctrl+F, Ctrl+C, Tab, and in an editable one Del, Alt+↑ / Alt+↓, Ctrl+V,
    // Ctrl+Z and Ctrl+S. True when the message has been handled.
    bool preTranslate(MSG& msg);

private:
    enum MenuId : UINT_PTR {
        kMenuRemove = 101,
        kMenuMoveUp,
        kMenuMoveDown,
        kMenuAdd,
        kMenuPaste,
        kMenuSort,
        kMenuUndo,
        kMenuSave,
        kMenuSend,
        kMenuSendPreview,
    };

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    bool createControls();
    LRESULT onNotify(NMHDR* header);
    LRESULT onCustomDraw(NMLVCUSTOMDRAW* draw);
    void showRows(std::size_t rows);
    [[nodiscard]] std::vector<std::size_t> selectedRows() const;
    void copyToClipboard(const std::string& utf8);
    void addColumns();
    void addTips();
    // Moving from one cell or head to another: the tip asks for its text anew.
    static LRESULT CALLBACK trackTips(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
    void layout();
    void showMenu(POINT at);
    void command(int id);
    void selectRows(const std::vector<std::size_t>& viewRows);
    [[nodiscard]] std::string pasteText() const;

    std::unique_ptr<StockEditor> editor_;
    StockRows rows_;
    Win32Label summary_;
    StockWindowControls controls_;
    StockWindow logic_;
    HWND list_ = nullptr;
    HWND filter_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring cellText_;  // what the list shows of the cell it asked for last
    std::wstring tipText_;   // what the tooltip shows now
    LPARAM lastTipAt_ = -1;  // the control and cell or head the tip was asked for last
};

}  // namespace tessivar::ui::win32
