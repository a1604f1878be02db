#pragma once
// Transfers with a 通达信 custom block on one side. Into a pool a block is a list of stocks, as an import
// takes it, with every rule of a pool transfer; into a block the stocks are (market, code) and the block
// is written as 通达信 writes it, with every check of a save (lock, change check, identity, read-only, no
// link written through, .bak, a version in the history).

#include <string>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_catalogue.h"
#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"

namespace tessivar {

// The stocks a block receives and where they come from, for the history.
struct BlockSource {
    std::vector<ListedStock> stocks;  // in order, duplicates as the source has them
    std::string file;                 // the source's file as the user gave it
    std::string poolId;               // a pool's, UTF-8; empty for a block or a list
    std::string poolText;             // UTF-8: a pool's or a block's name
    std::string action;               // the history's: "import" for a code list; empty for "transfer"
};

// The block's stocks after the mode: 覆盖 the source's as they are, duplicates included; 追加 the
// target's in their order and the source's new ones behind, each stock once (its first occurrence
// kept); 交集 the target's that the source holds, in their order.
std::vector<ListedStock> blockAfter(const std::vector<ListedStock>& target, const std::vector<ListedStock>& source,
                                    MergeMode mode);

struct BlockTransferOutcome {
    TransferResult result = TransferResult::TargetNotSaved;
    std::string problem;  // UTF-8: what the front ends say instead of the result's message, when not empty
    TransferPlan plan;    // dryRun: the block's stocks before and after as 通达信 entries (setcode, code)
};

// The transfer into the block file blockFile (a .blk). name: the block's name (UTF-8), for the history.
// dryRun makes every check and computes the plan, writing nothing.
BlockTransferOutcome transferIntoBlock(const std::string& blockFile, const std::string& name, const BlockSource& source,
                                       MergeMode mode, bool dryRun);

// A pool's stock entries as a block's source: each entry's market and code; an entry that tells none (a
// 大智慧 label of another form) makes it fail, named in problem (UTF-8). False also when the file or the
// pool no longer reads as listed (problem says so).
bool poolAsBlockSource(PoolFormat format, const PoolRow& row, BlockSource& source, std::string& problem);

// A block file's stocks as a source: for a pool (as an import's list, whose checks are the engine's) or
// for another block. False, with problem (UTF-8), when the block cannot be read or holds a stock the pool's
// format cannot take (a 北京 stock into a 大智慧 pool, until a real file settles its label).
bool blockAsSource(const std::string& blockFile, std::vector<ListedStock>& stocks, std::string& problem);

// The first stock a pool of this format cannot take from a list or a block: 北京 into 大智慧; nullptr when
// every one can.
const ListedStock* stockNotFor(PoolFormat format, const std::vector<ListedStock>& stocks);
// 大智慧状态池暂不能写入北京市场的股票：BJ920001 (UTF-8).
std::string stockNotForMessage(PoolFormat format, const ListedStock& stock);

}  // namespace tessivar
