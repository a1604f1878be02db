#pragma once
// Curating a 通达信 custom block in place: the edits of a pool (transfer/pool_edit.h) over the block's
// stocks, given to them as 通达信 entries (setcode, code), and written back as 通达信 writes a block with
// every check of a save into a block. The one routine behind the command line's remove, add and move of
// a block and the stock window's 保存 of one. A block holds no header child; it may hold a stock twice
// (as a 覆盖 leaves it): remove takes every entry of the stock, move the first, add never a second.

#include <string>

#include "transfer/pool_edit.h"
#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"

namespace tessivar {

struct BlockEditOutcome {
    TransferResult result = TransferResult::TargetNotSaved;
    std::string problem;  // UTF-8: what the front ends say instead of the result's message, when not empty
    EditRequest request;  // what make returned (its problem, when not Done)
    TransferPlan plan;    // dryRun: the block before and after as 通达信 entries (setcode, code)
};

// The edit of the block file blockFile (a .blk); name: the block's name (UTF-8), for the history. make
// gets the block's stocks as 通达信 entries, in file order, duplicates as the file has them. dryRun
// computes the plan and writes nothing.
BlockEditOutcome editBlock(const std::string& blockFile, const std::string& name, const EditMaker& make, bool dryRun);

}  // namespace tessivar
