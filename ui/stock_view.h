#pragma once
// What the stock window shows: a pool's entries as rows with one column per field of the format, their
// order after a click on a column head, and the text that Ctrl+C copies. Values are the file's bytes
// (GBK); only the copied text is UTF-8.

#include <cstddef>
#include <string>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_entries.h"
#include "pools/pool_format.h"
#include "transfer/transfer_plan.h"
#include "xml/xml_tree.h"

namespace tessivar::ui {

// How a row of a preview differs from the pool as it is; None in a plain listing.
enum class RowMark { None, Added, Removed, Changed };

// The rows are entries of a document, read only when a row is shown, sorted or copied: a pool of
// 100,000 stocks opens without a string made for any of them.
struct StockListing {
    std::string title;                 // UTF-8, the window's title
    std::string summary;               // UTF-8, the line above the rows
    std::vector<std::string> columns;  // attribute names, the format's field list
    XmlTree document;                  // holds the entries
    std::vector<NodeId> entries;       // one per row
    std::vector<RowMark> marks;        // empty, or one per row

    [[nodiscard]] std::size_t rows() const { return entries.size(); }
    // The value of the row's first attribute named as the column, unescaped; empty when it has none, and
    // outside the rows and columns.
    [[nodiscard]] std::string cell(std::size_t row, std::size_t column) const;
    [[nodiscard]] std::vector<std::string> row(std::size_t row) const;
};

// The format's field list as column names; empty for an unknown format.
std::vector<std::string> fieldColumns(PoolFormat format);

// One row per entry, in the order given, one column per field of the format (entries made from a code
// list, or by a test).
void fillRows(PoolFormat format, const std::vector<EntryRecord>& entries, StockListing& listing);

// One row per stock entry of the pool at poolPath in the file as it is on disk now. False (listing
// untouched) when the file does not read or no longer holds that pool.
bool listPoolFromFile(PoolFormat format, const std::string& filePath, const std::string& poolPath,
                      StockListing& listing);

// The target pool as the plan's transfer would leave it: its entries in their order after the
// transfer, the added and changed ones marked, and the removed ones marked where they stood, behind
// the nearest entry before them that stays. The listing takes the plan's document.
void fillPreviewRows(PoolFormat format, TransferPlan& plan, StockListing& listing);

// The entries of the pool at poolPath in the file as it is on disk now. False (entries untouched)
// when the file does not read or no longer holds that pool.
bool readPoolEntriesFromFile(PoolFormat format, const std::string& filePath, const std::string& poolPath,
                             std::vector<EntryRecord>& entries);

// The rows in the order the window shows them.
class StockRows {
public:
    explicit StockRows(StockListing listing);

    [[nodiscard]] const StockListing& listing() const { return listing_; }
    [[nodiscard]] std::size_t size() const { return order_.size(); }
    // A cell of the row shown at viewRow; the empty text outside the rows and columns.
    [[nodiscard]] std::string cell(std::size_t viewRow, std::size_t column) const;
    [[nodiscard]] RowMark mark(std::size_t viewRow) const;

    // A click on a column head: ascending by that column; a second click on the same one reverses.
    // Equal values keep the order of the file. Values that are both plain numbers compare as numbers.
    void sortBy(std::size_t column);
    [[nodiscard]] int sortColumn() const { return sortColumn_; }  // -1 before the first click
    [[nodiscard]] bool descending() const { return descending_; }

    // The rows shown at viewRows (in the order given), their values separated by TAB, each row ended by
    // CR LF, turned into UTF-8 with toUtf8 (a value that does not convert is kept as it is). A TAB or line
    // end inside a value becomes a blank.
    [[nodiscard]] std::string copyText(const std::vector<std::size_t>& viewRows, const FileTextToUtf8& toUtf8) const;

private:
    StockListing listing_;
    std::vector<std::size_t> order_;
    int sortColumn_ = -1;
    bool descending_ = false;
};

}  // namespace tessivar::ui
