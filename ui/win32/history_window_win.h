#pragma once
// The history window: a file's versions in a report-view list (时间, 操作, 状态池, 执行前→执行后), newest
// first, with 恢复 for the selected one; owned by the main window, one per file, Esc closes it.

#include <windows.h>

#include <functional>
#include <string>

#include "ui/history_view.h"
#include "ui/win32/tool_window_win.h"

namespace tessivar::ui::win32 {

class Win32HistoryWindow final : public ToolWindow {
public:
    // 恢复 of the version at versionPath of file; the logic renews the window through show.
    using Restore = std::function<void(const std::string& file, const std::string& versionPath)>;

    Win32HistoryWindow(HistoryListing listing, Restore restore);
    ~Win32HistoryWindow() override;
    Win32HistoryWindow(const Win32HistoryWindow&) = delete;
    Win32HistoryWindow& operator=(const Win32HistoryWindow&) = delete;

    // Creates and shows the window, owned by owner, laid out for dpi. False when it cannot be made.
    bool create(HWND owner, int dpi);
    // The listing renewed: rows, summary and title; the row of the version selected before stays
    // selected. Brings the window to the front.
    void show(HistoryListing listing);
    // What 恢复 does: the selected row's version put back; nothing without a selection.
    void restoreSelected();

    [[nodiscard]] HWND list() const override { return list_; }
    [[nodiscard]] HWND summary() const { return summary_; }
    [[nodiscard]] HWND restoreButton() const { return button_; }
    [[nodiscard]] const HistoryListing& listing() const { return listing_; }
    // While 恢复 runs (its box open), the object must outlive the window.
    [[nodiscard]] bool restoring() const { return restoring_; }
    void applyDpi(int dpi) override;
    // Esc closes this window alone; Tab moves between its controls. True when the message has been handled.
    bool preTranslate(MSG& msg);

private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    void fillRows(const std::string& selectVersion);
    [[nodiscard]] int selectedRow() const;
    void updateButton();
    void layout();

    HistoryListing listing_;
    Restore restore_;
    HWND list_ = nullptr;
    HWND summary_ = nullptr;
    HWND button_ = nullptr;
    HFONT font_ = nullptr;
    bool restoring_ = false;
};

}  // namespace tessivar::ui::win32
