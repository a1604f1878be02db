// The command line's transfers with a 通达信 custom block on a side (FILE = the blocknew folder, POOL =
// block:STEM): transfer either way or block to block, import of a list into a block, export of a block.
// Into a pool a block is a list of stocks as an import takes it; into a block the core's block transfer
// writes it as 通达信 does.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/cli_names.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/process.h"
#include "platform/text.h"
#include "pools/block_folder.h"
#include "pools/pool_entries.h"
#include "transfer/block_transfer.h"
#include "transfer/export_pool.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_plan.h"

namespace tessivar::cli {
namespace {

TransferResult sourceFailure(FileState state) {
    switch (state) {
        case FileState::Missing:
            return TransferResult::SourceFileMissing;
        case FileState::Device:
            return TransferResult::DeviceName;
        case FileState::InUse:
            return TransferResult::SourceInUse;
        case FileState::Malformed:
            return TransferResult::SourceFileMalformed;
        default:
            return TransferResult::SourceFileUnreadable;
    }
}

// The pool FILE POOL as a block's source, found as transfer finds a source pool.
bool poolSource(const Invocation& inv, const std::string& file, const std::string& pool, BlockSource& source,
                Streams& s) {
    ReadFile read;
    if (const FileState state = loadFile(file, read, false); state != FileState::Ok) {
        s.fail(transferMessage(sourceFailure(state), read.tree.lastParse().at));
        return false;
    }
    PoolTable table;
    DiscardLines lines;
    listPoolCatalogue(read.tree, lines, table, inv.format);
    const std::optional<std::size_t> index = resolvePool(table, pool, "来源", s);
    if (!index) {
        return false;
    }
    std::string problem;
    if (!poolAsBlockSource(inv.format, copyPoolRow(table, static_cast<int>(*index) + 1, file), source, problem)) {
        s.fail(problem);
        return false;
    }
    return true;
}

// The source into the block target: the plan in 通达信's fields for a dry run, else the change itself.
int intoBlock(const Invocation& inv, const ListedBlock& target, const BlockSource& source, Streams& s) {
    const BlockTransferOutcome outcome =
        transferIntoBlock(target.file, gbkToUtf8(target.name), source, inv.mode, inv.dryRun);
    return blockChangeEnded(inv, outcome.result, outcome.problem, outcome.plan,
                            ShownNames(PoolFormat::Tdx, {target.file, source.file}), s);
}

// The stocks as a list into the pool FILE POOL, with every rule of an import.
int intoPool(const Invocation& inv, const std::vector<ListedStock>& stocks, const std::string& from,
             const std::string& file, const std::string& pool, Streams& s) {
    if (const ListedStock* refused = stockNotFor(inv.format, stocks)) {
        return s.fail(stockNotForMessage(inv.format, *refused));
    }
    PoolRow target;
    ReadFiles files;
    if (!targetRow(inv, file, pool, target, files.target, s)) {
        return kExitFailed;
    }
    const TransferSource source = TransferSource::list(listEntries(inv.format, stocks), from);
    if (inv.dryRun) {
        return printPlan(inv, planTransferRead(inv.format, target, source, inv.mode, std::move(files)),
                         ShownNames(inv.format, {target.filePath, from}), s);
    }
    TextPosition faultAt;
    const TransferResult result =
        transferFromRead(inv.format, target, source, inv.mode, std::move(files), {}, &faultAt);
    return result == TransferResult::Done ? kExitOk : s.fail(transferMessage(result, faultAt));
}

// A block's stocks, read as a transfer's source reads them.
bool blockStocks(const ListedBlock& block, BlockSource& source, Streams& s) {
    std::string problem;
    if (!blockAsSource(block.file, source.stocks, problem)) {
        s.fail(problem);
        return false;
    }
    source.file = block.file;
    source.poolText = gbkToUtf8(block.name);
    return true;
}

int transferWithBlock(const Invocation& inv, Streams& s) {
    const std::vector<std::string>& o = inv.operands;
    const bool fromBlock = isBlockPool(o[1]);
    const bool intoBlockSide = isBlockPool(o[3]);
    if (!intoBlockSide) {
        ListedBlock block;
        BlockSource source;
        if (!blockNamed(o[0], o[1], false, block, s) || !blockStocks(block, source, s)) {
            return kExitFailed;
        }
        return intoPool(inv, source.stocks, block.file, o[2], o[3], s);
    }
    // The target first, as the engine asks its files.
    ListedBlock target;
    if (!blockNamed(o[2], o[3], true, target, s)) {
        return kExitFailed;
    }
    BlockSource source;
    if (fromBlock) {
        ListedBlock block;
        if (!blockNamed(o[0], o[1], false, block, s) || !blockStocks(block, source, s)) {
            return kExitFailed;
        }
    } else if (!poolSource(inv, o[0], o[1], source, s)) {
        return kExitFailed;
    }
    return intoBlock(inv, target, source, s);
}

int importIntoBlock(const Invocation& inv, Streams& s) {
    BlockSource source;
    if (!readListFile(inv, source.stocks, s)) {
        return kExitFailed;
    }
    ListedBlock target;
    if (!blockNamed(inv.operands[1], inv.operands[2], true, target, s)) {
        return kExitFailed;
    }
    source.file = inv.operands[0];
    source.action = "import";
    return intoBlock(inv, target, source, s);
}

// The block's stocks as the list OUT_FILE, by the one export routine and its refusals.
int exportBlock(const Invocation& inv, Streams& s) {
    ListedBlock block;
    BlockSource source;
    if (!blockNamed(inv.operands[0], inv.operands[1], false, block, s) || !blockStocks(block, source, s)) {
        return kExitFailed;
    }
    const ExportRequest request{inv.format, block.file, block.stem, block.name, inv.operands[2]};
    const ExportOutcome outcome = exportPoolTo(request, listEntries(inv.format, source.stocks), fileTextAsUtf8);
    if (outcome.result == ExportResult::Done) {
        return kExitOk;
    }
    std::string message = exportMessage(request, outcome, fileTextAsUtf8);
    if (outcome.result == ExportResult::NotSaved) {
        message += "：" + shownText(request.outFile);
    }
    return s.fail(message);
}

}  // namespace

int blockChangeEnded(const Invocation& inv, TransferResult result, const std::string& problem, const TransferPlan& plan,
                     const ShownNames& names, Streams& s) {
    if (result != TransferResult::Done) {
        return s.fail(problem.empty() ? std::string(transferMessage(result)) : problem);
    }
    if (!inv.dryRun) {
        return kExitOk;
    }
    Invocation shown = inv;
    shown.format = PoolFormat::Tdx;
    return printPlan(shown, plan, names, s);
}

bool writesTdxFile(const Invocation& inv) {
    if (inv.dryRun) {
        return false;
    }
    const std::vector<std::string>& o = inv.operands;
    switch (inv.command) {
        case Command::Transfer:
            return inv.format == PoolFormat::Tdx || (o.size() == 4 && isBlockPool(o[3]));
        case Command::Import:
            return inv.format == PoolFormat::Tdx || (o.size() == 3 && isBlockPool(o[2]));
        case Command::Remove:
        case Command::Add:
        case Command::Move:
            return inv.format == PoolFormat::Tdx || (o.size() >= 2 && isBlockPool(o[1]));
        case Command::Undo:
        case Command::Restore:
            // The file's layout is not given: a warning too many costs a line, one too few a change.
            return true;
        default:
            return false;
    }
}

void warnWhileTdxRuns(const Invocation& inv, Streams& s) {
    if (writesTdxFile(inv) && programRunning(kTdxProgram)) {
        s.err += kTdxRunningWarning;
        s.err += '\n';
    }
}

std::optional<int> runBlockTransfer(const Invocation& inv, Streams& s) {
    const std::vector<std::string>& o = inv.operands;
    switch (inv.command) {
        case Command::Transfer:
            if (isBlockPool(o[1]) || isBlockPool(o[3])) {
                return transferWithBlock(inv, s);
            }
            break;
        case Command::Import:
            if (isBlockPool(o[2])) {
                return importIntoBlock(inv, s);
            }
            break;
        case Command::Export:
            if (isBlockPool(o[1])) {
                return exportBlock(inv, s);
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace tessivar::cli
