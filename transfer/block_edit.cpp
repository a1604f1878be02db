#include "transfer/block_edit.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/history.h"
#include "pools/code_list.h"
#include "pools/pool_entries.h"
#include "transfer/block_save.h"

namespace tessivar {
namespace {

// The block's stocks as the edit leaves them; false when it names an entry the block lacks or makes one
// that tells no stock, either of which a block cannot hold.
bool stocksAfter(const std::vector<ListedStock>& before, const PoolEdit& edit, std::vector<ListedStock>& after) {
    after.reserve(edit.entries.size());
    for (const EditedEntry& entry : edit.entries) {
        if (entry.before != EditedEntry::kNew) {
            if (entry.before >= before.size()) {
                return false;
            }
            after.push_back(before[entry.before]);
            continue;
        }
        std::optional<ListedStock> made = entryStock(PoolFormat::Tdx, entry.made);
        if (!made) {
            return false;
        }
        after.push_back(std::move(*made));
    }
    return true;
}

}  // namespace

BlockEditOutcome editBlock(const std::string& blockFile, const std::string& name, const EditMaker& make, bool dryRun) {
    BlockEditOutcome out;
    try {
        detail::BlockRewrite rewrite;
        rewrite.make = [&](const std::vector<ListedStock>& before, std::vector<ListedStock>& after,
                           ChangeRecord& record) {
            const std::vector<EntryRecord> entries = listEntries(PoolFormat::Tdx, before);
            out.request = make(RecordValues(entries));
            record.action = out.request.edit.action;
            return out.request.result == EditResult::Done && stocksAfter(before, out.request.edit, after);
        };
        rewrite.record.poolText = name;
        BlockTransferOutcome saved = detail::rewriteBlock(blockFile, rewrite, dryRun);
        out.result = saved.result;
        out.problem = std::move(saved.problem);
        out.plan = std::move(saved.plan);
    } catch (const std::bad_alloc&) {
        out.result = TransferResult::OutOfMemory;
    } catch (...) {
        // Before the one step that writes, or inside it, which leaves the file as it was.
        out.result = TransferResult::TargetNotSaved;
    }
    return out;
}

}  // namespace tessivar
