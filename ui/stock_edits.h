#pragma once
// The edits a stock window collects before 保存: rows removed (shown, marked, until saved), moved, added,
// and the order a sort shows turned into an edit. Ctrl+Z takes back the last one. They are written
// together, in one change, by the same routine as the command line's remove, add and move.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "pools/code_list.h"
#include "transfer/pool_edit.h"

namespace tessivar::ui {

enum class EditMark : unsigned char { None, Added, Removed, Moved };

class StockEdits {
public:
    // The pool as the window listed it: its stock entries' stocks in order (none for an entry that tells
    // none), a 通达信 header child left out.
    explicit StockEdits(std::vector<std::optional<ListedStock>> listed);

    struct Row {
        std::size_t before = EditedEntry::kNew;  // the listed entry it is, or kNew
        std::optional<ListedStock> stock;
        EditMark mark = EditMark::None;
    };
    // What the window shows, in order; indexes below are into these rows, removed ones included.
    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    [[nodiscard]] bool changed() const;
    [[nodiscard]] bool canUndo() const { return !undo_.empty(); }

    // A new row goes at once; a listed one stays, marked Removed, until saved. False when nothing changed.
    bool remove(const std::vector<std::size_t>& rows);
    // The rows one place up (or down), as a block that keeps its order; false, nothing changed, when one
    // of them is at the edge.
    bool moveUp(const std::vector<std::size_t>& rows);
    bool moveDown(const std::vector<std::size_t>& rows);
    // The stocks the pool as edited does not hold yet go behind, each once; how many that were.
    std::size_t add(const std::vector<ListedStock>& stocks);
    // The rows in the order given (every row once, as a sort of the view shows them); a listed row whose
    // place among the listed rows changes is marked Moved. False when order is no such order.
    bool reorder(const std::vector<std::size_t>& order);
    // Takes back the last edit; false when there is none.
    bool undo();

    // What 保存 writes: the rows not removed, in order.
    [[nodiscard]] PoolEdit edit(PoolFormat format) const;
    // The maker for editPool: the edit, refused as Stale when the pool no longer holds the listed stocks.
    [[nodiscard]] EditMaker maker(PoolFormat format) const;

private:
    void remember();
    bool moveBy(const std::vector<std::size_t>& rows, bool up);
    // movedNow: the rows (by index) the edit just made moved, or empty.
    void markMoves(const std::vector<std::uint8_t>& movedNow);

    std::vector<std::optional<ListedStock>> listed_;
    std::vector<Row> rows_;
    std::deque<std::vector<Row>> undo_;
    std::size_t undoRows_ = 0;  // rows held by undo_ together
};

}  // namespace tessivar::ui
