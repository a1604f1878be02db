#pragma once
// Curating a pool in place: stocks removed, added, moved or put in a new order, written in one change
// with every check a transfer makes (lock, change check, identity, read-only, .bak, a version in the
// history), so that an undo takes it back. The one routine behind the command line's remove, add and
// move and the stock window's 保存.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_catalogue.h"
#include "pools/pool_entries.h"
#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"

namespace tessivar {

// One entry of the pool after an edit: an entry of the pool before it (its 0-based position among the
// stock entries, kept with every attribute and any content byte for byte), or a new one.
struct EditedEntry {
    static constexpr std::size_t kNew = static_cast<std::size_t>(-1);
    std::size_t before = kNew;
    EntryRecord made;  // for a new entry: its attributes as an import gives them
};

// The pool's stock entries after the edit, in order; a 通达信 header child is not among them: it never
// moves and is never removed.
struct PoolEdit {
    std::string action;  // what the history records: remove, add, move, edit
    std::vector<EditedEntry> entries;
};

enum class EditResult : unsigned char {
    Done,
    NotAStock,    // a code that is no stock: the first such code is named
    NotInPool,    // remove or move of a stock the pool does not hold
    BadPosition,  // move to a position outside 1 … count
    Stale,        // the pool no longer holds the stocks the edits were made on
    NotForPool,   // a new entry the pool's layout cannot take (北京 into 大智慧): the stock is named
};

// What an edit asks of the pool as it is loaded: the three commands of the command line. stocks in the
// order given; the pool's stocks are its entries' markets and codes (an entry that tells none never
// matches). NotInPool names the first stock missing in problem.
struct EditRequest {
    EditResult result = EditResult::Done;
    std::string problem;    // NotAStock: the code as given; NotInPool: the stock as given; NotForPool: the
                            // stock as a label (BJ920001)
    std::size_t count = 0;  // the pool's stock entries as the edit found them
    PoolEdit edit;
};

// Every entry of those stocks goes; the rest keep their order.
EditRequest removeStocks(PoolFormat format, const EntryValues& pool, const std::vector<ListedStock>& stocks,
                         const std::vector<std::string>& given);
// Stocks the pool does not hold yet are appended as an import 追加 would make them, each once; one it
// holds stays where it is, untouched.
EditRequest addStocks(PoolFormat format, const EntryValues& pool, const std::vector<ListedStock>& stocks);
// The first entry of the stock goes to position (1 = first).
EditRequest moveStock(PoolFormat format, const EntryValues& pool, const ListedStock& stock, const std::string& given,
                      std::size_t position);

// Builds an edit from the pool as the file holds it now, under the lock: make gets the pool's entries and
// returns the request (its result other than Done stops everything, nothing written).
using EditMaker = std::function<EditRequest(const EntryValues& pool)>;

struct EditOutcome {
    TransferResult result = TransferResult::TargetNotSaved;
    TextPosition faultAt;  // TargetFileMalformed: where
    EditRequest request;   // what make returned (its problem, when not Done)
    TransferPlan plan;     // dryRun: the difference, as a transfer's dry run reports it
};

// The edit of the pool that row names in its file: read under the folder's lock, checked as a transfer
// checks its target, written by a recorded commit; dryRun computes everything and writes nothing.
EditOutcome editPool(PoolFormat format, const PoolRow& row, const EditMaker& make, bool dryRun);

}  // namespace tessivar
