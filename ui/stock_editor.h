#pragma once
// A pool's stocks as the stock window edits them: the edits (ui/stock_edits.h) over the entries the file
// held when the window opened, the rows they make with their marks, and 保存, which writes them in one
// change by the same routine as the command line's remove, add and move.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_entries.h"
#include "ui/stock_edits.h"
#include "ui/stock_view.h"
#include "xml/xml_tree.h"

namespace tessivar::ui {

class StockEditor {
public:
    // The pool as listing shows it, read from its file for the view and not read again: its origin,
    // format and entries. open() is false when the listing has no origin, and after a 保存 when the pool
    // no longer reads.
    explicit StockEditor(const StockListing& listing);
    [[nodiscard]] bool open() const { return open_; }
    [[nodiscard]] PoolFormat format() const { return format_; }
    [[nodiscard]] const StockOrigin& origin() const { return origin_; }
    [[nodiscard]] StockEdits& edits() { return edits_; }
    [[nodiscard]] const StockEdits& edits() const { return edits_; }

    // The rows as edited, one per row of edits(), marked; title, names and origin from base. Made anew:
    // for the window's first rows, and after a 保存.
    [[nodiscard]] StockListing listing(const StockListing& base);
    // The same in listing, made by listing() before: each new stock's entry joins its document once and
    // the rows become its entries in the edits' order, so that a key costs no new document.
    void apply(StockListing& listing);
    // The entries of those rows (of edits()) as the file holds them, or as an import makes a new one.
    [[nodiscard]] std::vector<EntryRecord> records(const std::vector<std::size_t>& rows) const;

    // Writes the edits; empty when saved (the pool then read anew and the edits cleared), else what to
    // tell (UTF-8), the edits kept.
    std::string save();

private:
    void reload();
    void listed(std::vector<EntryRecord> entries);
    [[nodiscard]] EntryRecord record(const StockEdits::Row& row) const;
    void markAndCount(StockListing& listing) const;

    PoolFormat format_;
    StockOrigin origin_;
    bool open_ = false;
    std::vector<EntryRecord> entries_;  // the pool's stock entries when read last
    StockEdits edits_{{}};
    std::vector<NodeId> listedNodes_;                    // of the last listing(): each listed entry's node
    std::unordered_map<std::string, NodeId> madeNodes_;  // new stocks' entries in its document, by stock
};

}  // namespace tessivar::ui
