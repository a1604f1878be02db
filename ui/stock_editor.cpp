#include "ui/stock_editor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transfer/pool_edit.h"
#include "transfer/transfer_messages.h"
#include "ui/texts.h"

namespace tessivar::ui {

StockEditor::StockEditor(PoolFormat format, StockOrigin origin) : format_(format), origin_(std::move(origin)) {
    reload();
}

void StockEditor::reload() {
    std::vector<EntryRecord> read;
    open_ = readPoolEntriesFromFile(format_, origin_.row.filePath, origin_.row.poolPath, read);
    if (!open_) {
        return;
    }
    entries_ = std::move(read);
    std::vector<std::optional<ListedStock>> listed;
    listed.reserve(entries_.size());
    for (const EntryRecord& entry : entries_) {
        listed.push_back(entryStock(format_, entry));
    }
    edits_ = StockEdits(std::move(listed));
}

EntryRecord StockEditor::record(const StockEdits::Row& row) const {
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

StockListing StockEditor::listing(const StockListing& base) const {
    StockListing out;
    out.title = base.title;
    out.names = base.names;
    out.origin = origin_;
    const std::vector<StockEdits::Row>& rows = edits_.rows();
    std::vector<EntryRecord> shown;
    shown.reserve(rows.size());
    out.marks.reserve(rows.size());
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t moved = 0;
    for (const StockEdits::Row& row : rows) {
        shown.push_back(record(row));
        switch (row.mark) {
            case EditMark::Added:
                ++added;
                out.marks.push_back(RowMark::Added);
                break;
            case EditMark::Removed:
                ++removed;
                out.marks.push_back(RowMark::Removed);
                break;
            case EditMark::Moved:
                ++moved;
                out.marks.push_back(RowMark::Moved);
                break;
            case EditMark::None:
                out.marks.push_back(RowMark::None);
                break;
        }
    }
    std::vector<RowMark> marks = std::move(out.marks);
    fillRows(format_, shown, out);
    // The marks' column only while there is an edit to show.
    if (edits_.changed()) {
        out.marks = std::move(marks);
    }
    out.summary = std::string(texts::kStockCountPrefix) + std::to_string(rows.size() - removed) +
                  std::string(texts::kStockCountSuffix);
    if (edits_.changed()) {
        out.summary += "，新增 " + std::to_string(added) + " 支，移除 " + std::to_string(removed) + " 支，移动 " +
                       std::to_string(moved) + " 支，未保存";
    }
    return out;
}

std::string StockEditor::save() {
    const EditOutcome outcome = editPool(format_, origin_.row, edits_.maker(format_), false);
    switch (outcome.request.result) {
        case EditResult::Done:
            break;
        case EditResult::Stale:
            return std::string(texts::kStockEditsStale);
        default:
            return std::string(texts::kStockEditsNotSaved);
    }
    if (outcome.result != TransferResult::Done) {
        return transferMessage(outcome.result, outcome.faultAt);
    }
    reload();
    if (!open_) {
        return std::string(texts::kStocksPoolLost);
    }
    return {};
}

}  // namespace tessivar::ui
