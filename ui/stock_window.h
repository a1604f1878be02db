#pragma once
// The stock window's behaviour over its controls: the filter box and the summary line, the keys, typing
// in the list and the copy. The Windows front end supplies the controls; tests an in-memory double.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"
#include "ui/stock_rows.h"

namespace tessivar::ui {

// Changes made through these never raise the control's event.
struct StockWindowControls {
    Label& summary;
    // The filter box's text (UTF-8), set and read; and the focus put there.
    std::function<std::string()> filterText;
    std::function<void(const std::string& text)> setFilterText;
    std::function<void()> focusFilter;
    // The list shows rows anew: that many, none selected.
    std::function<void(std::size_t rows)> showRows;
    // The rows selected in the list, in the list's order.
    std::function<std::vector<std::size_t>()> selectedRows;
    // Puts the text (UTF-8) on the clipboard.
    std::function<void(const std::string& text)> copy;
    std::function<void()> close;
};

// The keys the window gives its handlers, and where the focus was.
enum class StockKey { Find, Escape, Copy };
enum class StockFocus { List, Filter };

class StockWindow {
public:
    StockWindow(StockWindowControls& controls, StockRows& rows) : controls_(controls), rows_(rows) {}

    // The window has been made: the summary shows.
    void onOpened();
    // The filter box's text changed (typed, pasted or deleted).
    void onFilterChanged();
    // A key in the window: true when it was the window's; false leaves it to the control with the focus
    // (Ctrl+C in the filter box copies the box's text, as Del there deletes it).
    bool onKey(StockKey key, StockFocus focus);
    // Typed in the list: the first row shown whose code starts with typed, -1 for none.
    [[nodiscard]] long onTyped(std::string_view typed) const;
    // A click on a column head sorts by it.
    void onHeadClicked(std::size_t column);
    // Ctrl+C in the list: the selected rows with the heads first.
    void copySelection();

private:
    StockWindowControls& controls_;
    StockRows& rows_;
};

}  // namespace tessivar::ui
