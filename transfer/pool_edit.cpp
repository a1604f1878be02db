/*
 * Removes, adds or moves stocks in one pool by building a new ordered list of its entries and
 * writing that list back. removeStocks, addStocks and moveStock only compute: they read the pool's
 * values and return an EditRequest whose entries point at old positions or carry new attributes.
 * editPool does the file work through edit, which opens the target, finds the row's pool, asks the
 * maker for the request, reorders the XML children to match, and renders the text. A dry run then
 * compares the entries read before and after; a real run commits the text with a history record.
 */
#include "transfer/pool_edit.h"

#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"
#include "pools/pool_view.h"
#include "transfer/block_transfer.h"
#include "transfer/transfer_sides.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

// The pool's stocks by position; an entry that tells no stock holds nothing and never matches.
std::vector<std::optional<ListedStock>> stocksOf(PoolFormat format, const EntryValues& pool) {
    // One slot for each entry, with an empty optional where no stock is told, so that index k here
    // is the same k that EditedEntry::before stores. Dropping the empty slots would shift every
    // later position.
    std::vector<std::optional<ListedStock>> stocks;
    stocks.reserve(pool.size());
    for (std::size_t k = 0; k < pool.size(); ++k) {
        stocks.push_back(entryStock(format, pool, k));
    }
    return stocks;
}

// A stock as one text, for sets of them: the market digit, then the code.
std::string stockKey(const ListedStock& stock) {
    // The market takes exactly one character, so two different pairs cannot run together into the
    // same key. Market value 1 with code 600000 gives "1600000".
    std::string key(1, static_cast<char>('0' + static_cast<int>(stock.market)));
    key += stock.code;
    return key;
}

// The starting point for add and move: each old entry in its old place. A count of 3 gives entries
// whose before is 0, 1 and 2.
PoolEdit unchanged(std::string action, std::size_t count) {
    PoolEdit edit{std::move(action), {}};
    edit.entries.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        edit.entries.push_back({k, {}});
    }
    return edit;
}

// The pool's children as the edit leaves them: the header child first, then the entries in the edit's
// order, new ones made as an import makes them. False when the edit names an entry the pool lacks.
bool applyEdit(XmlTree& tree, const PoolView& view, const PoolEdit& edit) {
    Document& doc = tree.document();
    const NodeId pool = view.pool();
    // Copied before the loop appends new children to the same pool, so the positions in the edit
    // keep meaning the entries as loaded.
    const std::vector<NodeId> before = view.entries();
    std::vector<NodeId> order;
    order.reserve(edit.entries.size() + 1);
    if (view.header() != kNoNode) {
        order.push_back(view.header());
    }
    for (const EditedEntry& entry : edit.entries) {
        // kNew is the largest size_t, so it has to be told apart before the range check, which
        // would otherwise refuse it as a position past the end.
        if (entry.before != EditedEntry::kNew) {
            if (entry.before >= before.size()) {
                return false;
            }
            order.push_back(before[entry.before]);
            continue;
        }
        // The new element is first made as a child of the pool; its real place comes from order,
        // in the setChildren call below.
        const NodeId made = doc.appendChild(pool, kStockEntryName, {}, false);
        if (made == kNoNode) {
            return false;
        }
        for (const EntryAttribute& attribute : entry.made) {
            if (!doc.addAttribute(made, attribute.name, attribute.value, TextForm::Plain)) {
                return false;
            }
        }
        order.push_back(made);
    }
    // Removal happens here by omission: an old entry that no EditedEntry names is not in order. On
    // false the tree may be partly changed, so the caller must drop it and not render it.
    return doc.setChildren(pool, order);
}

// Whoever made the edit, a new entry is what an import would write, and an import refuses a stock the
// layout has no known form for.
void refuseWhatThePoolCannotTake(PoolFormat format, EditRequest& request) {
    for (const EditedEntry& entry : request.edit.entries) {
        // Kept entries are passed over, so a stock already in the pool does not block an unrelated
        // edit.
        if (entry.before != EditedEntry::kNew) {
            continue;
        }
        const std::optional<ListedStock> stock = entryStock(format, entry.made);
        if (stock && stockNotFor(format, {*stock}) != nullptr) {
            request.result = EditResult::NotForPool;
            request.problem = std::string(marketLetters(stock->market)) + stock->code;
            return;
        }
    }
}

EditOutcome edit(PoolFormat format, const PoolRow& row, const EditMaker& make, bool dryRun) {
    EditOutcome out;
    detail::OpenedTarget target;
    out.result = detail::openTarget(row.filePath, dryRun, target);
    if (out.result != TransferResult::Done) {
        return out;
    }
    // path and loaded refer into target, which must outlive them; only its bytes are moved out,
    // into the tree.
    const std::string& path = target.path;
    const FileSnapshot& loaded = target.loaded;
    XmlTree tree;
    if (!tree.loadKeepingBytes(std::move(target.bytes))) {
        const ParseResult& parsed = tree.lastParse();
        out.result = parsed.placed() ? TransferResult::TargetFileMalformed : TransferResult::TargetFileUnreadable;
        out.faultAt = parsed.at;
        return out;
    }
    RowMatch match = RowMatch::Changed;
    const PoolView view = viewRow(tree, row, format, &match);
    if (match != RowMatch::Same) {
        out.result = TransferResult::TargetPoolChanged;
        return out;
    }

    std::vector<EntryRecord> beforeRecords;
    {
        const PoolValues values(view);
        out.request = make(values);
    }
    // Checked only when the maker succeeded, so its own result and problem are not overwritten.
    if (out.request.result == EditResult::Done) {
        refuseWhatThePoolCannotTake(format, out.request);
    }
    if (out.request.result != EditResult::Done) {
        // A general result for the file; the precise reason, such as NotInPool, stays in
        // out.request, which callers have to read too.
        out.result = TransferResult::TargetNotSaved;
        return out;
    }
    const long long beforeCount = static_cast<long long>(view.count());
    // The dry run reads both sides from this one tree, so the old records must be taken before
    // applyEdit changes it.
    if (dryRun) {
        readPoolEntries(tree, row.poolPath, format, beforeRecords);
    }
    if (!applyEdit(tree, view, out.request.edit)) {
        out.result = TransferResult::TargetNotSaved;
        return out;
    }
    std::string text;
    switch (tree.render(tree.loadedBytes().size(), text)) {
        case RenderStatus::Ok:
            break;
        case RenderStatus::TooLarge:
            out.result = TransferResult::TargetTooLarge;
            return out;
        case RenderStatus::NotReadBack:
            out.result = TransferResult::TargetNotReadBack;
            return out;
    }
    const bool same = text == tree.loadedBytes();
    if (dryRun) {
        out.result = detail::saveRefusal(path, tree.loadedBytes(), text, loaded);
        if (out.result != TransferResult::Done) {
            return out;
        }
        std::vector<EntryRecord> afterRecords;
        readPoolEntries(tree, row.poolPath, format, afterRecords);
        comparePoolEntries(format, beforeRecords, afterRecords, out.plan);
        out.plan.result = TransferResult::Done;
        out.result = TransferResult::Done;
        return out;
    }
    if (same) {
        out.result = TransferResult::Done;  // nothing to write, and the undo copy of the change before stays
        return out;
    }
    ChangeRecord record;
    // The record's count after is the length of the edit's list, which leaves out the header
    // child. Removing 2 of 10 stocks held once each records 10 and 8; a move records the same
    // number twice.
    record.action = out.request.edit.action;
    record.poolId = gbkToUtf8(row.id);
    record.poolText = gbkToUtf8(row.text);
    record.before = beforeCount;
    record.after = static_cast<long long>(out.request.edit.entries.size());
    // Takes the bytes out of the tree, so it comes after rendering and the comparison that set
    // same.
    const std::string targetBytes = tree.takeLoadedBytes();
    out.result = detail::commitResult(commitRecorded(path, text, targetBytes, loaded, std::move(record)));
    return out;
}

}  // namespace

EditRequest removeStocks(PoolFormat format, const EntryValues& pool, const std::vector<ListedStock>& stocks,
                         const std::vector<std::string>& given) {
    // All or nothing: the first stock the pool lacks ends the request with no entries listed, even
    // if others were found.
    EditRequest request;
    request.count = pool.size();
    const std::vector<std::optional<ListedStock>> held = stocksOf(format, pool);
    std::unordered_set<std::string> inPool;
    for (const std::optional<ListedStock>& stock : held) {
        if (stock) {
            inPool.insert(stockKey(*stock));
        }
    }
    std::unordered_set<std::string> leaving;
    for (std::size_t s = 0; s < stocks.size(); ++s) {
        if (!inPool.contains(stockKey(stocks[s]))) {
            request.result = EditResult::NotInPool;
            // given runs parallel to stocks and holds the texts as typed; the bare code stands in
            // when it is shorter.
            request.problem = s < given.size() ? given[s] : stocks[s].code;
            return request;
        }
        leaving.insert(stockKey(stocks[s]));
    }
    request.edit.action = "remove";
    for (std::size_t k = 0; k < held.size(); ++k) {
        const std::optional<ListedStock>& stock = held[k];
        // Entries without a stock stay, and each duplicate of a leaving stock goes. From A, B, A,
        // C with A leaving, positions 1 and 3 remain.
        if (!stock.has_value() || !leaving.contains(stockKey(stock.value()))) {
            request.edit.entries.push_back({k, {}});
        }
    }
    return request;
}

EditRequest addStocks(PoolFormat format, const EntryValues& pool, const std::vector<ListedStock>& stocks) {
    EditRequest request;
    request.count = pool.size();
    const std::vector<std::optional<ListedStock>> held = stocksOf(format, pool);
    request.edit = unchanged("add", held.size());
    std::unordered_set<std::string> there;
    for (const std::optional<ListedStock>& stock : held) {
        if (stock) {
            there.insert(stockKey(*stock));
        }
    }
    std::vector<ListedStock> added;
    for (const ListedStock& stock : stocks) {
        // insert reports true only for a key not seen yet, which covers both held stocks and
        // repeats in the request. With A held and A, B, B asked for, B is added once.
        if (there.insert(stockKey(stock)).second) {
            added.push_back(stock);
        }
    }
    for (EntryRecord& made : listEntries(format, added)) {
        request.edit.entries.push_back({EditedEntry::kNew, std::move(made)});
    }
    return request;
}

EditRequest moveStock(PoolFormat format, const EntryValues& pool, const ListedStock& stock, const std::string& given,
                      std::size_t position) {
    EditRequest request;
    request.count = pool.size();
    const std::vector<std::optional<ListedStock>> held = stocksOf(format, pool);
    // The size serves as "not found", since no valid index equals it. The loop stops at the first
    // match, and an empty optional never equals a stock.
    std::size_t from = held.size();
    for (std::size_t k = 0; k < held.size() && from == held.size(); ++k) {
        if (held[k] == stock) {
            from = k;
        }
    }
    if (from == held.size()) {
        request.result = EditResult::NotInPool;
        request.problem = given;
        return request;
    }
    // Positions count from 1. The stock is looked up first, so an empty pool answers NotInPool
    // whatever the position.
    if (position < 1 || position > held.size()) {
        request.result = EditResult::BadPosition;
        return request;
    }
    request.edit = unchanged("move", held.size());
    std::vector<EditedEntry>& entries = request.edit.entries;
    // A copy, because the erase below shifts the later entries over this slot. After it, position
    // - 1 is the index in the finished list: moving entry 1 of 0, 1, 2, 3 to position 3 leaves 0,
    // 2, 3 and then gives 0, 2, 1, 3. The last position inserts at the end.
    const EditedEntry moving = entries[from];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(from));
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position - 1), moving);
    return request;
}

// Runs edit and turns any exception, including one thrown by the caller's maker, into a result, so
// none reaches the caller.
EditOutcome editPool(PoolFormat format, const PoolRow& row, const EditMaker& make, bool dryRun) {
    EditOutcome failed;
    try {
        return edit(format, row, make, dryRun);
    } catch (const std::bad_alloc&) {
        failed.result = TransferResult::OutOfMemory;
    } catch (...) {
        // Before the one step that writes, or inside it, which leaves the files as they were.
        failed.result = TransferResult::TargetNotSaved;
    }
    return failed;
}

}  // namespace tessivar
