/*
 * Keeps the unsaved edits of one pool's or block's stock list, shows them and saves them. entries_
 * holds the records as last read, and edits_ holds the rows, each pointing back into entries_ by
 * index or carrying a new stock. listing() builds a fresh document and notes which node stands for
 * which row; apply() then rearranges that same document after further edits. save() hands the
 * edits to the pool or block writer and reloads, after which listing() must run again before
 * apply(), because the noted nodes belong to the old entries.
 */
#include "ui/stock_editor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transfer/block_edit.h"
#include "transfer/block_transfer.h"
#include "transfer/pool_edit.h"
#include "transfer/transfer_messages.h"
#include "ui/texts.h"

namespace tessivar::ui {

namespace {

// One character for the market, then the code: market value 1 with code 600000 gives 1600000. The
// same code in two markets thus gets two keys.
std::string stockKey(const ListedStock& stock) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(stock.market)));
    key += stock.code;
    return key;
}

}  // namespace

StockEditor::StockEditor(const StockListing& listing) : format_(listing.format) {
    // With no origin there is nothing to save to, so the editor takes over no entries.
    if (!listing.origin) {
        return;
    }
    origin_ = *listing.origin;
    const Document& doc = listing.document.document();
    std::vector<EntryRecord> entries;
    entries.reserve(listing.entries.size());
    for (const NodeId entry : listing.entries) {
        EntryRecord& record = entries.emplace_back();
        record.reserve(doc.attributeCount(entry));
        for (std::size_t i = 0; i < doc.attributeCount(entry); ++i) {
            // Values are unescaped here, so records hold plain text; apply() relies on that when
            // it adds them as TextForm::Plain.
            record.push_back({std::string(doc.attributeName(entry, i)), unescapeText(doc.attributeValue(entry, i))});
        }
    }
    open_ = true;
    listed(std::move(entries));
}

void StockEditor::reload() {
    std::vector<EntryRecord> read;
    if (origin_.block) {
        // A block's stocks as 通达信 entries, as its view shows them.
        std::vector<ListedStock> stocks;
        std::string problem;
        open_ = blockAsSource(origin_.row.poolPath, stocks, problem);
        read = listEntries(PoolFormat::Tdx, stocks);
    } else {
        open_ = readPoolEntriesFromFile(format_, origin_.row.filePath, origin_.row.poolPath, read);
    }
    // A failed read leaves the earlier entries and edits in place; only open_ tells of it.
    if (open_) {
        listed(std::move(read));
    }
}

// Starts over with no edits. Each entry gets its slot in listed, whatever entryStock makes of it,
// because a row's before is an index into entries_ and a skipped entry would shift those after it.
void StockEditor::listed(std::vector<EntryRecord> entries) {
    entries_ = std::move(entries);
    std::vector<std::optional<ListedStock>> listed;
    listed.reserve(entries_.size());
    for (const EntryRecord& entry : entries_) {
        listed.push_back(entryStock(format_, entry));
    }
    edits_ = StockEdits(std::move(listed));
}

EntryRecord StockEditor::record(const StockEdits::Row& row) const {
    // An entry that was read keeps its record with all its attributes; only a new stock has one
    // made from its format.
    if (row.before != EditedEntry::kNew) {
        return row.before < entries_.size() ? entries_[row.before] : EntryRecord{};
    }
    if (row.stock) {
        std::vector<EntryRecord> made = listEntries(format_, {*row.stock});
        if (!made.empty()) {
            return std::move(made.front());
        }
    }
    return {};
}

std::vector<EntryRecord> StockEditor::records(const std::vector<std::size_t>& rows) const {
    std::vector<EntryRecord> out;
    out.reserve(rows.size());
    for (const std::size_t r : rows) {
        if (r < edits_.rows().size()) {
            out.push_back(record(edits_.rows()[r]));
        }
    }
    return out;
}

// Removed rows stay in rows() to be shown with their mark, so they are taken off the count: 12
// rows with 2 added, 3 removed and 1 moved give a count of 9.
void StockEditor::markAndCount(StockListing& listing) const {
    const std::vector<StockEdits::Row>& rows = edits_.rows();
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t moved = 0;
    listing.marks.clear();
    const bool changed = edits_.changed();
    // The marks' column only while there is an edit to show.
    if (changed) {
        listing.marks.reserve(rows.size());
    }
    for (const StockEdits::Row& row : rows) {
        RowMark mark = RowMark::None;
        switch (row.mark) {
            case EditMark::Added:
                ++added;
                mark = RowMark::Added;
                break;
            case EditMark::Removed:
                ++removed;
                mark = RowMark::Removed;
                break;
            case EditMark::Moved:
                ++moved;
                mark = RowMark::Moved;
                break;
            case EditMark::None:
                break;
        }
        if (changed) {
            listing.marks.push_back(mark);
        }
    }
    listing.summary = std::string(texts::kStockCountPrefix) + std::to_string(rows.size() - removed) +
                      std::string(texts::kStockCountSuffix);
    if (changed) {
        listing.summary += "，新增 " + std::to_string(added) + " 支，移除 " + std::to_string(removed) + " 支，移动 " +
                           std::to_string(moved) + " 支，未保存";
    }
}

StockListing StockEditor::listing(const StockListing& base) {
    StockListing out;
    out.title = base.title;
    out.names = base.names;
    out.origin = origin_;
    std::vector<EntryRecord> shown;
    shown.reserve(edits_.rows().size());
    for (const StockEdits::Row& row : edits_.rows()) {
        shown.push_back(record(row));
    }
    // One record went in for each row, so out.entries[r] is read below as the node of row r.
    fillRows(format_, shown, out);
    listedNodes_.assign(entries_.size(), NodeId{});
    madeNodes_.clear();
    for (std::size_t r = 0; r < edits_.rows().size(); ++r) {
        const StockEdits::Row& row = edits_.rows()[r];
        if (row.before < listedNodes_.size()) {
            listedNodes_[row.before] = out.entries[r];
        } else if (row.stock) {
            madeNodes_[stockKey(*row.stock)] = out.entries[r];
        }
    }
    markAndCount(out);
    return out;
}

// listing must be the one that listing() returned last, since the node ids kept here mean nothing
// in another document.
void StockEditor::apply(StockListing& listing) {
    Document& doc = listing.document.document();
    listing.entries.clear();
    listing.entries.reserve(edits_.rows().size());
    for (const StockEdits::Row& row : edits_.rows()) {
        if (row.before < listedNodes_.size()) {
            listing.entries.push_back(listedNodes_[row.before]);
            continue;
        }
        if (!row.stock) {
            continue;
        }
        // A stock added, undone and added again finds its node from before, so the document does
        // not grow with every undo and redo.
        auto [at, made] = madeNodes_.try_emplace(stockKey(*row.stock), NodeId{});
        if (made) {
            at->second = doc.appendChild(doc.root(), kStockEntryName, {}, false);
            for (const EntryAttribute& attribute : record(row)) {
                doc.addAttribute(at->second, attribute.name, attribute.value, TextForm::Plain);
            }
        }
        listing.entries.push_back(at->second);
    }
    markAndCount(listing);
}

std::string StockEditor::save() {
    EditRequest request;
    TransferResult result = TransferResult::TargetNotSaved;
    std::string problem;
    TextPosition faultAt;
    if (origin_.block) {
        BlockEditOutcome outcome = editBlock(origin_.row.poolPath, origin_.blockName, edits_.maker(format_), false);
        request = std::move(outcome.request);
        result = outcome.result;
        problem = std::move(outcome.problem);
    } else {
        EditOutcome outcome = editPool(format_, origin_.row, edits_.maker(format_), false);
        request = std::move(outcome.request);
        result = outcome.result;
        faultAt = outcome.faultAt;
    }
    // The edit itself is judged first: only when it could be made does the result of writing it
    // count.
    switch (request.result) {
        case EditResult::Done:
            break;
        case EditResult::Stale:
            return std::string(origin_.block ? texts::kBlockEditsStale : texts::kStockEditsStale);
        default:
            return std::string(texts::kStockEditsNotSaved);
    }
    if (result != TransferResult::Done) {
        return problem.empty() ? transferMessage(result, faultAt) : problem;
    }
    // Reading back makes the saved state the new starting point, with no edits pending. An empty
    // string returned means success.
    reload();
    if (!open_) {
        return std::string(origin_.block ? texts::kBlockLost : texts::kStocksPoolLost);
    }
    return {};
}

}  // namespace tessivar::ui
