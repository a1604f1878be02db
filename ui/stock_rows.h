#pragma once
// The stock window's table as the trader reads it: code and name first, heads in Chinese where the field's
// meaning is plain, the market by its name, the rows in the order of the last click on a head and narrowed
// by the filter box; what Ctrl+C copies; and in a preview which cells a change touches.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pools/code_list.h"
#include "ui/stock_view.h"

namespace tessivar::ui {

// The head of a field's column: 市场 for setcode, 代码 for code and so on; any other field keeps its name.
std::string columnHead(PoolFormat format, std::string_view field);

// The market digit of a 通达信 entry as the trader names it (上海, 深圳, 北京, UTF-8); any other value as it is.
std::string marketName(std::string_view setcode);

// What a column of the table shows.
struct StockColumn {
    enum class Kind { Mark, Field, Name };
    Kind kind = Kind::Field;
    std::size_t field = 0;  // Field: its index in the listing's columns
    std::string head;       // UTF-8
    std::string tip;        // the head's tooltip (the field's own name); empty for none
};

// Between the file's texts (GBK) and the window's (UTF-8), false when a text does not convert. Empty
// functions take texts as they are.
struct StockTexts {
    FileTextToUtf8 toUtf8;
    std::function<bool(const std::string& utf8, std::string& fileText)> toFileText;
};

// The rows in the order the window shows them.
class StockRows {
public:
    explicit StockRows(StockListing listing, StockTexts texts = {});

    [[nodiscard]] const StockListing& listing() const { return listing_; }
    // Code, then name (where the install gives names), then the other fields in the format's order; a
    // preview's marks before them all.
    [[nodiscard]] const std::vector<StockColumn>& columns() const { return columns_; }
    // The rows the filter lets through; total() counts them all.
    [[nodiscard]] std::size_t size() const { return shown_.size(); }
    [[nodiscard]] std::size_t total() const { return order_.size(); }
    [[nodiscard]] const StockTexts& texts() const { return texts_; }
    // The listing's row a row shown is, past them outside the rows shown; every row in the order shown,
    // the filter aside (what 排序 makes the pool's order).
    [[nodiscard]] std::size_t rowAt(std::size_t viewRow) const {
        return viewRow < shown_.size() ? shown_[viewRow] : order_.size();
    }
    [[nodiscard]] const std::vector<std::size_t>& order() const { return order_; }

    // A cell as the window shows it (UTF-8); empty outside the rows and columns.
    [[nodiscard]] std::string cell(std::size_t viewRow, std::size_t column) const;
    [[nodiscard]] RowMark mark(std::size_t viewRow) const;
    // In a 改变 row, whether the cell's value differs from the pool's as it is; before then holds the
    // value as it is now, as shown.
    [[nodiscard]] bool changedCell(std::size_t viewRow, std::size_t column, std::string& before) const;

    // A click on a column head: ascending by that column; a second click on the same one reverses.
    // Equal values keep the order of the file. Values that are both plain numbers compare as numbers.
    // The marks' column does not sort.
    void sortBy(std::size_t column);
    [[nodiscard]] int sortColumn() const { return sortColumn_; }  // -1 before the first click
    [[nodiscard]] bool descending() const { return descending_; }

    // The filter box's text (UTF-8): digits keep the rows whose code starts with them, any other text
    // the rows whose name holds it (none when it has a character no name can hold); blanks around it do
    // not count, and nothing but blanks keeps all.
    void setFilter(const std::string& text);
    [[nodiscard]] bool filtering() const { return !filter_.empty() || matchesNone_; }
    // The first row shown whose code starts with typed (as typing in the list searches); -1 for none.
    [[nodiscard]] long findCode(std::string_view typed) const;

    // The listing changed in place (an edit in the stock window): its rows anew in the listing's order,
    // unsorted, the filter kept.
    void relist(const std::function<void(StockListing& listing)>& change);

    // The line above the rows: the listing's, and while filtering how many rows match.
    [[nodiscard]] std::string summary() const;

    // The heads, then the rows shown at viewRows (in the order given), their values as shown separated by
    // TAB, each line ended by CR LF; empty without a row. A TAB or line end inside a value becomes a blank.
    [[nodiscard]] std::string copyText(const std::vector<std::size_t>& viewRows) const;

private:
    [[nodiscard]] std::string rawValue(std::size_t row, const StockColumn& column) const;
    [[nodiscard]] std::string shownValue(const StockColumn& column, const std::string& raw) const;
    [[nodiscard]] std::string code(std::size_t row) const;
    [[nodiscard]] const std::string* name(std::size_t row) const;
    void applyFilter();
    void makeColumns();

    StockListing listing_;
    StockTexts texts_;
    std::vector<StockColumn> columns_;
    std::size_t codeField_ = 0;       // index in the listing's columns, or past them
    std::size_t marketField_ = 0;     // 通达信's setcode, or past them
    std::vector<std::size_t> order_;  // every row, sorted
    std::vector<std::size_t> shown_;  // the rows of order_ the filter lets through
    std::string filter_;              // trimmed; for a name, in the file's text
    bool filterByCode_ = false;
    bool matchesNone_ = false;  // the filter's text does not convert to the file's
    // Each row's name, looked up at the first filter by name so that further keys only compare.
    std::vector<const std::string*> rowNames_;
    int sortColumn_ = -1;
    bool descending_ = false;
};

}  // namespace tessivar::ui
