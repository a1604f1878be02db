#pragma once
// What the stock window shows: a pool's entries as rows with one column per field of the format, read
// from a file or from a preview's plan. Values are the file's bytes (GBK). ui/stock_rows.h shows them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_catalogue.h"
#include "pools/pool_entries.h"
#include "pools/pool_format.h"
#include "pools/stock_names.h"
#include "transfer/transfer_plan.h"
#include "xml/xml_tree.h"

namespace tessivar::ui {

// How a row of a preview differs from the pool as it is; None in a plain listing.
enum class RowMark { None, Added, Removed, Changed, Moved };  // Moved: an edit in the stock window

// Where a listing of a pool's stocks was read, so that the stock window may edit that pool in place.
struct StockOrigin {
    PoolRow row;            // filePath and poolPath; a block's: both its .blk file
    bool target = false;    // the main window's side it was opened from
    bool block = false;     // a 通达信 custom block, its stocks as 通达信 entries
    std::string blockName;  // UTF-8, for the history
};

// The rows are entries of a document, read only when a row is shown, sorted or copied: a pool of
// 100,000 stocks opens without a string made for any of them.
struct StockListing {
    std::string title;                 // UTF-8, the window's title
    std::string summary;               // UTF-8, the line above the rows
    std::vector<std::string> columns;  // attribute names, the format's field list
    XmlTree document;                  // holds the entries
    std::vector<NodeId> entries;       // one per row
    std::vector<RowMark> marks;        // empty, or one per row
    PoolFormat format = PoolFormat::Tdx;
    std::shared_ptr<const StockNames> names;  // of the install the file lies in; null: no names
    std::vector<EntryRecord> previous;        // what 改变 rows change, as the pool holds it now
    std::vector<std::size_t> previousOf;      // empty, or one per row: its entry in previous, or past them
    std::optional<StockOrigin> origin;        // a pool's stocks as the file holds them: editable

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

// For each 改变 row of a preview, the entry it changes as the pool holds it now: before is the pool's
// entries as they are, matched as the plan matches them (the k-th of a key with the k-th).
void notePreviousEntries(PoolFormat format, const std::vector<EntryRecord>& before, StockListing& listing);

// The number of 改变 rows.
[[nodiscard]] std::size_t changedRows(const StockListing& listing);

}  // namespace tessivar::ui
