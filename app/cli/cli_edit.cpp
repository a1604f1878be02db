// remove, add and move: a pool or a block (DIR block:STEM) edited in place, through the one routine the
// stock window's 保存 uses for each.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/cli_names.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/text.h"
#include "pools/code_list.h"
#include "transfer/block_edit.h"
#include "transfer/block_transfer.h"
#include "transfer/pool_edit.h"
#include "transfer/transfer_messages.h"

namespace tessivar::cli {
namespace {

// A code in any form one line of a .txt list takes; nothing unless it is exactly one stock.
std::optional<ListedStock> stockOfCode(const std::string& code, std::optional<Market> market) {
    const CodeListRead read = readCodeList(code, CodeListKind::Txt, market);
    if (read.status != CodeListReadStatus::Read || read.stocks.size() != 1) {
        return std::nullopt;
    }
    return read.stocks.front();
}

EditMaker makerFor(const Invocation& inv, PoolFormat format, const std::vector<ListedStock>& stocks,
                   const std::vector<std::string>& given) {
    return [&inv, format, &stocks, &given](const EntryValues& pool) {
        switch (inv.command) {
            case Command::Remove:
                return removeStocks(format, pool, stocks, given);
            case Command::Add:
                return addStocks(format, pool, stocks);
            default:
                return moveStock(format, pool, stocks.front(), given.front(), inv.position);
        }
    };
}

// What an edit made of the pool refused; nothing when it was made.
std::optional<int> refusedEdit(const Invocation& inv, const EditRequest& request, bool block, Streams& s) {
    switch (request.result) {
        case EditResult::Done:
        case EditResult::Stale:  // the command line edits the pool as it reads it
            break;
        case EditResult::NotAStock:
            return s.fail("不是股票代码：" + shownText(request.problem));
        case EditResult::NotInPool:
            return s.fail((block ? "板块中没有这支股票：" : "状态池中没有这支股票：") + shownText(request.problem));
        case EditResult::BadPosition:
            return s.fail("位置须在 1 到 " + std::to_string(request.count) + " 之间");
        case EditResult::NotForPool:
            if (const std::optional<ListedStock> stock = stockOfCode(request.problem, std::nullopt)) {
                return s.fail(stockNotForMessage(inv.format, *stock));
            }
            break;
    }
    return std::nullopt;
}

// The block DIR block:STEM: its stocks are 通达信's (market, code) whatever --format says, and a folder
// whose layout is not known is never written.
int editBlockStocks(const Invocation& inv, const std::vector<ListedStock>& stocks,
                    const std::vector<std::string>& given, Streams& s) {
    ListedBlock block;
    if (!blockNamed(inv.operands[0], inv.operands[1], true, block, s)) {
        return kExitFailed;
    }
    const BlockEditOutcome outcome =
        editBlock(block.file, gbkToUtf8(block.name), makerFor(inv, PoolFormat::Tdx, stocks, given), inv.dryRun);
    if (std::optional<int> refused = refusedEdit(inv, outcome.request, true, s)) {
        return *refused;
    }
    return blockChangeEnded(inv, outcome.result, outcome.problem, outcome.plan,
                            ShownNames(PoolFormat::Tdx, {block.file}), s);
}

}  // namespace

int editStocks(const Invocation& inv, Streams& s) {
    const std::vector<std::string> given(inv.operands.begin() + 2, inv.operands.end());
    if (inv.command == Command::Move && given.size() != 1) {
        return s.fail("move 只移动一支股票");
    }
    // Every code is known to be a stock before any file is read.
    std::vector<ListedStock> stocks;
    for (const std::string& code : given) {
        std::optional<ListedStock> stock = stockOfCode(code, inv.market);
        if (!stock) {
            return s.fail("不是股票代码：" + shownText(code));
        }
        stocks.push_back(std::move(*stock));
    }
    if (isBlockPool(inv.operands[1])) {
        return editBlockStocks(inv, stocks, given, s);
    }
    if (inv.command == Command::Add) {
        if (const ListedStock* refused = stockNotFor(inv.format, stocks); refused != nullptr) {
            return s.fail(stockNotForMessage(inv.format, *refused));
        }
    }

    PoolRow row;
    ReadFile read;
    if (!targetRow(inv, inv.operands[0], inv.operands[1], row, read, s)) {
        return kExitFailed;
    }
    EditOutcome outcome = editPool(inv.format, row, makerFor(inv, inv.format, stocks, given), inv.dryRun);
    if (std::optional<int> refused = refusedEdit(inv, outcome.request, false, s)) {
        return *refused;
    }
    if (outcome.result != TransferResult::Done) {
        return s.fail(transferMessage(outcome.result, outcome.faultAt));
    }
    if (inv.dryRun) {
        return printPlan(inv, outcome.plan, ShownNames(inv.format, {inv.operands[0]}), s);
    }
    return kExitOk;
}

}  // namespace tessivar::cli
