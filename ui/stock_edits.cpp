#include "ui/stock_edits.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessivar::ui {
namespace {

// How many edits Ctrl+Z can take back; each keeps a copy of the rows, so a huge pool keeps fewer: the
// copies together hold at most kUndoRows rows (the last edit is always kept).
constexpr std::size_t kUndoLimit = 100;
constexpr std::size_t kUndoRows = 1'000'000;

std::string stockKey(const ListedStock& stock) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(stock.market)));
    key += stock.code;
    return key;
}

}  // namespace

StockEdits::StockEdits(std::vector<std::optional<ListedStock>> listed) : listed_(std::move(listed)) {
    rows_.reserve(listed_.size());
    for (std::size_t k = 0; k < listed_.size(); ++k) {
        rows_.push_back({k, listed_[k], EditMark::None});
    }
}

bool StockEdits::changed() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.mark != EditMark::None; });
}

void StockEdits::remember() {
    undo_.push_back(rows_);
    undoRows_ += rows_.size();
    while (undo_.size() > 1 && (undo_.size() > kUndoLimit || undoRows_ > kUndoRows)) {
        undoRows_ -= undo_.front().size();
        undo_.pop_front();
    }
}

bool StockEdits::undo() {
    if (undo_.empty()) {
        return false;
    }
    undoRows_ -= undo_.back().size();
    rows_ = std::move(undo_.back());
    undo_.pop_back();
    return true;
}

bool StockEdits::remove(const std::vector<std::size_t>& rows) {
    std::vector<std::size_t> sorted(rows);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<Row> next = rows_;
    bool any = false;
    // From the last row up, so that erasing a new row leaves the indexes still to come as they were.
    std::reverse(sorted.begin(), sorted.end());
    for (const std::size_t at : sorted) {
        if (at >= next.size()) {
            continue;
        }
        Row& row = next[at];
        if (row.before == EditedEntry::kNew) {
            next.erase(next.begin() + static_cast<std::ptrdiff_t>(at));
            any = true;
        } else if (row.mark != EditMark::Removed) {
            row.mark = EditMark::Removed;
            any = true;
        }
    }
    if (!any) {
        return false;
    }
    remember();
    rows_ = std::move(next);
    markMoves({});
    return true;
}

bool StockEdits::moveBy(const std::vector<std::size_t>& rows, bool up) {
    std::vector<std::size_t> sorted(rows);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty() || sorted.back() >= rows_.size() || (up && sorted.front() == 0) ||
        (!up && sorted.back() + 1 == rows_.size())) {
        return false;
    }
    remember();
    std::vector<std::uint8_t> moved(rows_.size(), 0);
    if (up) {
        for (const std::size_t r : sorted) {
            std::swap(rows_[r - 1], rows_[r]);
            moved[r - 1] = 1;
        }
    } else {
        std::reverse(sorted.begin(), sorted.end());
        for (const std::size_t r : sorted) {
            std::swap(rows_[r], rows_[r + 1]);
            moved[r + 1] = 1;
        }
    }
    markMoves(moved);
    return true;
}

bool StockEdits::moveUp(const std::vector<std::size_t>& rows) {
    return moveBy(rows, true);
}

bool StockEdits::moveDown(const std::vector<std::size_t>& rows) {
    return moveBy(rows, false);
}

std::size_t StockEdits::add(const std::vector<ListedStock>& stocks) {
    std::set<std::string> held;
    for (const Row& row : rows_) {
        if (row.mark != EditMark::Removed && row.stock) {
            held.insert(stockKey(*row.stock));
        }
    }
    std::vector<Row> added;
    for (const ListedStock& stock : stocks) {
        if (held.insert(stockKey(stock)).second) {
            added.push_back({EditedEntry::kNew, stock, EditMark::Added});
        }
    }
    if (added.empty()) {
        return 0;
    }
    remember();
    rows_.insert(rows_.end(), added.begin(), added.end());
    return added.size();
}

bool StockEdits::reorder(const std::vector<std::size_t>& order) {
    if (order.size() != rows_.size()) {
        return false;
    }
    std::vector<std::uint8_t> seen(rows_.size(), 0);
    std::vector<Row> next;
    next.reserve(rows_.size());
    for (const std::size_t r : order) {
        if (r >= rows_.size() || seen[r] != 0) {
            return false;
        }
        seen[r] = 1;
        next.push_back(rows_[r]);
    }
    remember();
    rows_ = std::move(next);
    // A sort moves every row alike: the fewest marks.
    markMoves(std::vector<std::uint8_t>(rows_.size(), 1));
    return true;
}

// A listed row counts as moved unless it lies on the run of listed rows still in their first order that
// is kept. Runs compare by the rows they keep that were neither marked before nor moved by this edit, then
// by those marked before, then by length: the rows an edit moves pass only rows it moves, so the rows it
// left alone always make a run, and moving one stock marks that stock, not the neighbours it passed (nor,
// where as few marks would do, its neighbour instead of it).
void StockEdits::markMoves(const std::vector<std::uint8_t>& movedNow) {
    constexpr std::uint32_t kNoRow = static_cast<std::uint32_t>(-1);
    // Rows left alone, rows marked before, rows moved now; 32 bits, as no pool holds 4 billion stocks.
    using Score = std::array<std::uint32_t, 3>;
    struct Best {
        Score score{};
        std::uint32_t at = kNoRow;  // position in kept where the run ends
    };
    std::vector<std::size_t> kept;  // rows_ indexes of listed rows not removed
    bool inFirstOrder = true;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].before != EditedEntry::kNew && rows_[r].mark != EditMark::Removed) {
            inFirstOrder = inFirstOrder && (kept.empty() || rows_[kept.back()].before < rows_[r].before);
            kept.push_back(r);
        }
    }
    if (inFirstOrder) {
        for (const std::size_t r : kept) {
            rows_[r].mark = EditMark::None;
        }
        return;
    }
    // The best run ending on each row, over a Fenwick tree of the best runs by `before`.
    std::vector<Best> tree(listed_.size() + 1);
    std::vector<std::uint32_t> back(kept.size(), kNoRow);
    Best overall;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Row& row = rows_[kept[i]];
        Best best;
        for (std::size_t k = row.before; k > 0; k &= k - 1) {
            if (best.score < tree[k].score) {
                best = tree[k];
            }
        }
        back[i] = best.at;
        const bool now = !movedNow.empty() && movedNow[kept[i]] != 0;
        ++best.score[now ? 2 : row.mark == EditMark::Moved ? 1 : 0];
        best.at = static_cast<std::uint32_t>(i);
        // Of equal runs the last found stays, as a sort's reversal keeps the first stock in place.
        if (!(best.score < overall.score)) {
            overall = best;
        }
        for (std::size_t k = row.before + 1; k < tree.size(); k += k & (~k + 1)) {
            if (tree[k].score < best.score) {
                tree[k] = best;
            }
        }
    }
    std::vector<std::uint8_t> inOrder(kept.size(), 0);
    for (std::uint32_t i = overall.at; i != kNoRow; i = back[i]) {
        inOrder[i] = 1;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        rows_[kept[i]].mark = inOrder[i] != 0 ? EditMark::None : EditMark::Moved;
    }
}

PoolEdit StockEdits::edit(PoolFormat format) const {
    PoolEdit edit{"edit", {}};
    edit.entries.reserve(rows_.size());
    for (const Row& row : rows_) {
        if (row.mark == EditMark::Removed) {
            continue;
        }
        if (row.before != EditedEntry::kNew) {
            edit.entries.push_back({row.before, {}});
        } else if (row.stock) {
            std::vector<EntryRecord> made = listEntries(format, {*row.stock});
            if (!made.empty()) {
                edit.entries.push_back({EditedEntry::kNew, std::move(made.front())});
            }
        }
    }
    return edit;
}

EditMaker StockEdits::maker(PoolFormat format) const {
    return [format, listed = listed_, edit = edit(format)](const EntryValues& pool) {
        EditRequest request;
        request.count = pool.size();
        bool same = pool.size() == listed.size();
        for (std::size_t k = 0; same && k < listed.size(); ++k) {
            same = entryStock(format, pool, k) == listed[k];
        }
        if (!same) {
            request.result = EditResult::Stale;
            return request;
        }
        request.edit = edit;
        return request;
    };
}

}  // namespace tessivar::ui
