/*
 * Changes the stocks in a block file and turns a pool or another block into the list of stocks to
 * put there. transferIntoBlock is the entry for a transfer: it wraps the merge of blockAfter in a
 * callback and hands it to rewriteBlock, which opens the target, reads it, calls back for the new
 * stocks, then plans or commits. Sources are read beforehand by poolAsBlockSource or
 * blockAsSource, which report failure as false with a message in problem.
 */
#include "transfer/block_transfer.h"

#include <cstddef>
#include <exception>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"
#include "pools/block_file.h"
#include "pools/pool_view.h"
#include "transfer/block_save.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_sides.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

// The market takes exactly one character in front of the code, so equal codes in different markets
// stay distinct: market value 1 with code 600000 gives "1600000".
std::string stockKey(const ListedStock& stock) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(stock.market)));
    key += stock.code;
    return key;
}

std::string shownStock(const ListedStock& stock) {
    return std::string(marketLetters(stock.market)) + stock.code;
}

std::string lastComponent(const std::string& path) {
#ifdef _WIN32
    // Windows accepts both separators. Elsewhere a backslash is an ordinary character in a file
    // name and must not cut it.
    const std::size_t at = path.find_last_of("\\/");
#else
    const std::size_t at = path.find_last_of('/');
#endif
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::vector<EntryRecord> asEntries(const std::vector<ListedStock>& stocks) {
    return listEntries(PoolFormat::Tdx, stocks);
}

BlockTransferOutcome transferInto(const std::string& blockFile, const std::string& name, const BlockSource& source,
                                  MergeMode mode, bool dryRun) {
    detail::BlockRewrite rewrite;
    // The merge runs as a callback because the target's stocks are known only once rewriteBlock
    // has read the file. Capturing by reference works since the callback is called before
    // rewriteBlock returns.
    rewrite.make = [&](const std::vector<ListedStock>& before, std::vector<ListedStock>& after, ChangeRecord&) {
        after = blockAfter(before, source.stocks, mode);
        return true;
    };
    ChangeRecord& record = rewrite.record;
    record.action = source.action.empty() ? "transfer" : source.action;
    record.mode = mode == MergeMode::Overwrite ? "overwrite" : mode == MergeMode::Append ? "append" : "intersect";
    record.poolText = name;
    record.sourceFile = source.file;
    record.sourcePoolId = source.poolId;
    record.sourcePoolText = source.poolText;
    return detail::rewriteBlock(blockFile, rewrite, dryRun);
}

}  // namespace

BlockTransferOutcome detail::rewriteBlock(const std::string& blockFile, const BlockRewrite& rewrite, bool dryRun) {
    BlockTransferOutcome out;
    detail::OpenedTarget target;
    out.result = detail::openTarget(blockFile, dryRun, target);
    if (out.result != TransferResult::Done) {
        return out;
    }
    // These are references into target, so it has to live until the commit at the end.
    const std::string& path = target.path;
    const std::string& bytes = target.bytes;
    const FileSnapshot& loaded = target.loaded;
    const BlockFileRead block = readBlockFile(bytes);
    if (!block.ok) {
        // Never written back from a block read only in part.
        out.result = TransferResult::TargetFileUnreadable;
        out.problem = blockFileUnreadableMessage(lastComponent(blockFile), block);
        return out;
    }
    std::vector<ListedStock> after;
    // Works on a copy, because rewrite is const and make may still fill in fields such as the
    // action.
    ChangeRecord record = rewrite.record;
    // after goes in empty, and make must fill it with the complete new list, not just the
    // additions. On false no reason is given here; a caller such as editBlock keeps its own.
    if (!rewrite.make(block.stocks, after, record)) {
        out.result = TransferResult::TargetNotSaved;
        return out;
    }
    const std::string text = writeBlockFile(after);
    if (dryRun) {
        // A dry run first asks whether the save would be refused, so a plan is returned only for a
        // change that could be written.
        out.result = detail::saveRefusal(path, bytes, text, loaded);
        if (out.result != TransferResult::Done) {
            return out;
        }
        comparePoolEntries(PoolFormat::Tdx, asEntries(block.stocks), asEntries(after), out.plan);
        out.plan.result = TransferResult::Done;
        out.result = TransferResult::Done;
        return out;
    }
    // Compares bytes, not stocks: a file with the same stocks in another layout than
    // writeBlockFile produces is still rewritten.
    if (text == bytes) {
        out.result = TransferResult::Done;  // nothing to write; the undo copy of the change before stays
        return out;
    }
    // The counts are of entries, so a stock held twice counts twice. They must be set before
    // record is moved into the commit.
    record.before = static_cast<long long>(block.stocks.size());
    record.after = static_cast<long long>(after.size());
    out.result = detail::commitResult(commitRecorded(path, text, bytes, loaded, std::move(record)));
    return out;
}

// For target A, B, A and source B, C: overwrite gives B, C, append gives A, B, C and intersect
// gives B. Append drops repeats, even those the target already had, while overwrite keeps the
// source's repeats and intersect the target's.
std::vector<ListedStock> blockAfter(const std::vector<ListedStock>& target, const std::vector<ListedStock>& source,
                                    MergeMode mode) {
    switch (mode) {
        case MergeMode::Overwrite:
            return source;
        case MergeMode::Append: {
            std::vector<ListedStock> after;
            after.reserve(target.size() + source.size());
            std::set<std::string> held;
            // The target goes first, so its stocks keep their places and new ones follow in source
            // order.
            for (const std::vector<ListedStock>* side : {&target, &source}) {
                for (const ListedStock& stock : *side) {
                    // insert reports true only for a key not seen before, which keeps the first
                    // occurrence.
                    if (held.insert(stockKey(stock)).second) {
                        after.push_back(stock);
                    }
                }
            }
            return after;
        }
        case MergeMode::Intersect: {
            std::set<std::string> inSource;
            for (const ListedStock& stock : source) {
                inSource.insert(stockKey(stock));
            }
            std::vector<ListedStock> after;
            // Walks the target, not the source, so the result keeps the block's own order.
            for (const ListedStock& stock : target) {
                if (inSource.contains(stockKey(stock))) {
                    after.push_back(stock);
                }
            }
            return after;
        }
    }
    return target;  // a mode the tool does not offer leaves the block as it was
}

// Lets no exception out: running out of memory gets its own result, and any other failure is
// reported as a target not saved.
BlockTransferOutcome transferIntoBlock(const std::string& blockFile, const std::string& name, const BlockSource& source,
                                       MergeMode mode, bool dryRun) {
    BlockTransferOutcome failed;
    try {
        return transferInto(blockFile, name, source, mode, dryRun);
    } catch (const std::bad_alloc&) {
        failed.result = TransferResult::OutOfMemory;
    } catch (...) {
        failed.result = TransferResult::TargetNotSaved;
    }
    return failed;
}

// Reads the file again instead of relying on the listing that row came from. On false, source may
// already hold some of the stocks, so it must not be used.
bool poolAsBlockSource(PoolFormat format, const PoolRow& row, BlockSource& source, std::string& problem) {
    std::string bytes;
    const std::string path = resolvedPath(row.filePath);
    if (const ReadStatus read = readRegularFile(path, bytes); read != ReadStatus::Ok) {
        problem = transferMessage(detail::sourceReadFailure(read, path));
        return false;
    }
    XmlTree tree;
    if (!tree.loadText(std::move(bytes))) {
        // A fault with a place means damaged XML and the message can point to it. Without a place
        // the file counts as unreadable.
        const ParseResult& parsed = tree.lastParse();
        problem = transferMessage(
            parsed.placed() ? TransferResult::SourceFileMalformed : TransferResult::SourceFileUnreadable, parsed.at);
        return false;
    }
    const PoolView view = viewRow(tree, row, format);
    // The pool that row describes can be gone or different by now, so this is reported as a
    // changed pool.
    if (!view.found()) {
        problem = transferMessage(TransferResult::SourcePoolChanged);
        return false;
    }
    const PoolValues values(view);
    source.stocks.clear();
    source.stocks.reserve(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        std::optional<ListedStock> stock = entryStock(format, values, k);
        // One entry without a market and code refuses the whole source, rather than leaving that
        // stock out unnoticed. The message counts from 1, so k = 0 is shown as the first stock.
        if (!stock) {
            std::string_view key;
            values.value(k, view.facts().key2, key);
            problem = "来源状态池的第 " + std::to_string(k + 1) + " 支股票（" + gbkToUtf8(key) +
                      "）没有市场和 6 位代码，无法写入板块";
            return false;
        }
        source.stocks.push_back(std::move(*stock));
    }
    source.file = row.filePath;
    // The id and text are held in GBK, while the history record and the messages use UTF-8.
    source.poolId = gbkToUtf8(row.id);
    source.poolText = gbkToUtf8(row.text);
    return true;
}

bool blockAsSource(const std::string& blockFile, std::vector<ListedStock>& stocks, std::string& problem) {
    std::string bytes;
    const std::string path = resolvedPath(blockFile);
    if (const ReadStatus read = readRegularFile(path, bytes); read != ReadStatus::Ok) {
        problem = transferMessage(detail::sourceReadFailure(read, path));
        return false;
    }
    const BlockFileRead block = readBlockFile(bytes);
    // A source read only in part is refused too: an overwrite or intersect with it would drop
    // stocks from the target. stocks is assigned only after this check, so a failure leaves it as
    // it was.
    if (!block.ok) {
        problem = blockFileUnreadableMessage(lastComponent(blockFile), block);
        return false;
    }
    stocks = block.stocks;
    return true;
}

// Returns the first Beijing stock when the target format is Dzh, or null when nothing stands in
// the way. The pointer leads into stocks, so it holds only while that vector lives unchanged.
const ListedStock* stockNotFor(PoolFormat format, const std::vector<ListedStock>& stocks) {
    if (format != PoolFormat::Dzh) {
        return nullptr;
    }
    for (const ListedStock& stock : stocks) {
        if (stock.market == Market::Bj) {
            return &stock;
        }
    }
    return nullptr;
}

// The format goes unused because stockNotFor objects only for Dzh, which the fixed wording names.
std::string stockNotForMessage(PoolFormat, const ListedStock& stock) {
    return "大智慧状态池暂不能写入北京市场的股票：" + shownStock(stock);
}

}  // namespace tessivar
