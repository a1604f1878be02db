// remove, add and move: a pool edited in place, through the one routine the stock window's 保存 uses.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "pools/code_list.h"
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
    const EditMaker make = [&](const EntryValues& pool) {
        switch (inv.command) {
            case Command::Remove:
                return removeStocks(inv.format, pool, stocks, given);
            case Command::Add:
                return addStocks(inv.format, pool, stocks);
            default:
                return moveStock(inv.format, pool, stocks.front(), given.front(), inv.position);
        }
    };
    EditOutcome outcome = editPool(inv.format, row, make, inv.dryRun);
    switch (outcome.request.result) {
        case EditResult::Done:
            break;
        case EditResult::NotAStock:
            return s.fail("不是股票代码：" + shownText(outcome.request.problem));
        case EditResult::NotInPool:
            return s.fail("状态池中没有这支股票：" + shownText(outcome.request.problem));
        case EditResult::BadPosition:
            return s.fail("位置须在 1 到 " + std::to_string(outcome.request.count) + " 之间");
        case EditResult::NotForPool:
            if (const std::optional<ListedStock> stock = stockOfCode(outcome.request.problem, std::nullopt)) {
                return s.fail(stockNotForMessage(inv.format, *stock));
            }
            break;
        case EditResult::Stale:
            break;  // the command line edits the pool as it reads it
    }
    if (outcome.result != TransferResult::Done) {
        return s.fail(transferMessage(outcome.result, outcome.faultAt));
    }
    if (inv.dryRun) {
        return printPlan(inv, outcome.plan, s);
    }
    return kExitOk;
}

}  // namespace tessivar::cli
