#pragma once
// The one checked save of a block file, shared by a transfer into a block and an edit of one: under the
// folder's lock, the block read whole (never written back from a part), its stocks after the change
// written as 通达信 writes a block, through the change check, identity, read-only, no link written
// through, .bak and a version in the history. A dry run makes every check and writes nothing.

#include <functional>
#include <string>
#include <vector>

#include "platform/history.h"
#include "pools/code_list.h"
#include "transfer/block_transfer.h"

namespace tessivar::detail {

struct BlockRewrite {
    // The block's stocks after the change, from those the file holds under the lock; record starts as
    // the one below, for make to complete (an edit's action is known once made). False stops the save
    // with nothing written.
    std::function<bool(const std::vector<ListedStock>& before, std::vector<ListedStock>& after, ChangeRecord& record)>
        make;
    ChangeRecord record;  // what the history says; the counts before and after are filled in here
};

// Throws only what the caller's catch policy takes (memory, or a fault before the one step that writes).
BlockTransferOutcome rewriteBlock(const std::string& blockFile, const BlockRewrite& rewrite, bool dryRun);

}  // namespace tessivar::detail
