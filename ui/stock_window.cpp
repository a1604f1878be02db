#include "ui/stock_window.h"

namespace tessivar::ui {

void StockWindow::onOpened() {
    controls_.summary.setCaption(rows_.summary());
}

void StockWindow::onFilterChanged() {
    rows_.setFilter(controls_.filterText ? controls_.filterText() : std::string());
    if (controls_.showRows) {
        controls_.showRows(rows_.size());
    }
    controls_.summary.setCaption(rows_.summary());
}

bool StockWindow::onKey(StockKey key, StockFocus focus) {
    switch (key) {
        case StockKey::Find:
            if (controls_.focusFilter) {
                controls_.focusFilter();
            }
            return true;
        case StockKey::Escape:
            // A filter is cleared first; only Esc on an empty box closes the window.
            if (controls_.filterText && !controls_.filterText().empty()) {
                controls_.setFilterText({});
                onFilterChanged();
                return true;
            }
            if (controls_.close) {
                controls_.close();
            }
            return true;
        case StockKey::Copy:
            if (focus != StockFocus::List) {
                return false;
            }
            copySelection();
            return true;
    }
    return false;
}

long StockWindow::onTyped(std::string_view typed) const {
    return rows_.findCode(typed);
}

void StockWindow::onHeadClicked(std::size_t column) {
    rows_.sortBy(column);
    if (controls_.showRows) {
        controls_.showRows(rows_.size());
    }
}

void StockWindow::copySelection() {
    if (!controls_.selectedRows || !controls_.copy) {
        return;
    }
    const std::string text = rows_.copyText(controls_.selectedRows());
    if (!text.empty()) {
        controls_.copy(text);
    }
}

}  // namespace tessivar::ui
