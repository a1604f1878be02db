#pragma once
// The stock window: a pool's stocks in a report-view list (virtual, so that 100,000 rows cost nothing
// to show), owned by the main window. A click on a column head sorts, Ctrl+C copies the selected rows,
// Esc closes it.

#include <windows.h>

#include <string>

#include "ui/stock_view.h"
#include "ui/win32/tool_window_win.h"

namespace tessivar::ui::win32 {

class Win32StockWindow final : public ToolWindow {
public:
    explicit Win32StockWindow(StockListing listing);
    ~Win32StockWindow() override;
    Win32StockWindow(const Win32StockWindow&) = delete;
    Win32StockWindow& operator=(const Win32StockWindow&) = delete;

    // Creates and shows the window, owned by owner, laid out for dpi. False when it cannot be made.
    bool create(HWND owner, int dpi);
    [[nodiscard]] HWND list() const override { return list_; }
    [[nodiscard]] HWND summary() const { return summary_; }
    [[nodiscard]] const StockRows& rows() const { return rows_; }

    // What a click on a column head and Ctrl+C do; column counts the list's columns, the marks of a
    // preview first.
    void sortBy(int column);
    void copySelection();
    void applyDpi(int dpi) override;
    // Esc in this window closes it alone. True when the message has been handled.
    bool preTranslate(MSG& msg);

private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    LRESULT onNotify(NMHDR* header);
    void layout();

    StockRows rows_;
    HWND list_ = nullptr;
    HWND summary_ = nullptr;
    HFONT font_ = nullptr;
    bool marked_ = false;    // a preview: the first column holds the marks
    std::wstring cellText_;  // what the list shows of the cell it asked for last
};

}  // namespace tessivar::ui::win32
