// Editing a pool in place: what remove, add and move leave in both layouts, what they never touch (the
// header child, the other entries' bytes), and that each is a recorded change that loses nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/pool_edit.h"
#include "transfer/transfer_fixture.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

using testing::poolRow;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

ListedStock sh(const std::string& code) {
    return {Market::Sh, code};
}
ListedStock sz(const std::string& code) {
    return {Market::Sz, code};
}

// P1 holds a header child (通达信), 600000 with attributes of its own and an entity reference, 000001 of
// 深圳, then 600000 again; P2 is another pool that no edit of P1 may touch.
std::string fileOf(PoolFormat format) {
    if (format == PoolFormat::Tdx) {
        return testing::tdxGroupedFile(
            {"<head setcode=\"1\" code=\"600001\"/>"
             "<stk setcode=\"1\" code=\"600000\" note=\"a&amp;b\" inprice=\"9.5\"/>"
             "<stk setcode=\"0\" code=\"000001\"/>"
             "<stk setcode=\"1\" code=\"600000\" now=\"2\"/>",
             "<stk setcode=\"1\" code=\"600002\"/>"});
    }
    return testing::dzhGroupedFile(
        {"<stk label=\"SH600000\" note=\"a&amp;b\"/>"
         "<stk label=\"sz000001\"/>"
         "<stk label=\"600000.SH\" p=\"2\"/>",
         "<stk label=\"SH600002\"/>"});
}

struct EditCase {
    const char* what;
    PoolFormat format;
    int command;  // 0 remove, 1 add, 2 move
    std::vector<ListedStock> stocks;
    std::size_t position;
    std::vector<std::string> after;  // the pool's children as entriesOf shows them
};

TEST(PoolEdit, LeavesThePoolAsEachCommandSays) {
    const std::string tdxHead = "head setcode=1 code=600001";
    const std::string tdxA = "stk setcode=1 code=600000 note=a&amp;b inprice=9.5";
    const std::string tdxB = "stk setcode=0 code=000001";
    const std::string tdxC = "stk setcode=1 code=600000 now=2";
    const std::string dzhA = "stk label=SH600000 note=a&amp;b";
    const std::string dzhB = "stk label=sz000001";
    const std::string dzhC = "stk label=600000.SH p=2";
    const EditCase cases[] = {
        {"remove takes every entry of the stock, the header stays",
         PoolFormat::Tdx,
         0,
         {sh("600000")},
         0,
         {tdxHead, tdxB}},
        {"remove matches a label of any form", PoolFormat::Dzh, 0, {sh("600000")}, 0, {dzhB}},
        {"remove of two stocks", PoolFormat::Dzh, 0, {sz("000001"), sh("600000")}, 0, {}},
        // The header's own setcode and code are no stock of the pool: the stock is new.
        {"add appends new stocks once, as an import makes them",
         PoolFormat::Tdx,
         1,
         {sh("600001"), sz("000001"), sh("600001")},
         0,
         {tdxHead, tdxA, tdxB, tdxC, "stk setcode=1 code=600001"}},
        {"add in 大智慧 makes a label",
         PoolFormat::Dzh,
         1,
         {sz("000002")},
         0,
         {dzhA, dzhB, dzhC, "stk label=SZ000002"}},
        {"add of a stock already there changes nothing",
         PoolFormat::Tdx,
         1,
         {sz("000001")},
         0,
         {tdxHead, tdxA, tdxB, tdxC}},
        {"move to the top goes behind the header", PoolFormat::Tdx, 2, {sz("000001")}, 1, {tdxHead, tdxB, tdxA, tdxC}},
        {"move takes the first entry of the stock", PoolFormat::Dzh, 2, {sh("600000")}, 3, {dzhB, dzhC, dzhA}},
        {"move to where it stands changes nothing", PoolFormat::Dzh, 2, {sz("000001")}, 2, {dzhA, dzhB, dzhC}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("pool.xml");
        writeBytes(path, fileOf(c.format));
        const EditMaker make = [&](const EntryValues& pool) {
            switch (c.command) {
                case 0:
                    return removeStocks(c.format, pool, c.stocks, {});
                case 1:
                    return addStocks(c.format, pool, c.stocks);
                default:
                    return moveStock(c.format, pool, c.stocks.front(), "x", c.position);
            }
        };
        const EditOutcome outcome = editPool(c.format, poolRow(c.format, path, 1), make, false);
        ASSERT_EQ(outcome.request.result, EditResult::Done);
        ASSERT_EQ(outcome.result, TransferResult::Done);
        const std::string written = readBytes(path);
        EXPECT_EQ(testing::entriesOfBytes(written, testing::poolPath(c.format, 1)), c.after);
        EXPECT_EQ(testing::entriesOfBytes(written, testing::poolPath(c.format, 2)),
                  testing::entriesOfBytes(fileOf(c.format), testing::poolPath(c.format, 2)));
    }
}

TEST(PoolEdit, RefusesBeforeWritingAnything) {
    struct Refusal {
        const char* what;
        int command;
        ListedStock stock;
        std::size_t position;
        EditResult result;
    };
    const Refusal cases[] = {
        {"remove of a stock the pool lacks", 0, sh("600009"), 0, EditResult::NotInPool},
        {"move of a stock the pool lacks", 2, sh("600009"), 1, EditResult::NotInPool},
        {"move to position 0", 2, sz("000001"), 0, EditResult::BadPosition},
        {"move past the last entry", 2, sz("000001"), 4, EditResult::BadPosition},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("pool.xml");
        writeBytes(path, fileOf(PoolFormat::Tdx));
        const EditOutcome outcome = editPool(
            PoolFormat::Tdx, poolRow(PoolFormat::Tdx, path, 1),
            [&](const EntryValues& pool) {
                return c.command == 0 ? removeStocks(PoolFormat::Tdx, pool, {c.stock}, {"GIVEN"})
                                      : moveStock(PoolFormat::Tdx, pool, c.stock, "GIVEN", c.position);
            },
            false);
        EXPECT_EQ(outcome.request.result, c.result);
        EXPECT_NE(outcome.result, TransferResult::Done);
        if (c.result == EditResult::NotInPool) {
            EXPECT_EQ(outcome.request.problem, "GIVEN");
        }
        EXPECT_EQ(readBytes(path), fileOf(PoolFormat::Tdx));
        EXPECT_TRUE(fileHistory(path).empty());
    }
}

// An edit is a change like a transfer: its text before is a version, its record names it, and an undo
// puts the pool back as it was, byte for byte.
TEST(PoolEdit, IsRecordedAndUndone) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, fileOf(PoolFormat::Tdx));
    const EditOutcome outcome = editPool(
        PoolFormat::Tdx, poolRow(PoolFormat::Tdx, path, 1),
        [](const EntryValues& pool) { return removeStocks(PoolFormat::Tdx, pool, {sz("000001")}, {}); }, false);
    ASSERT_EQ(outcome.result, TransferResult::Done);
    const std::vector<HistoryVersion> versions = fileHistory(path);
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(versions[0].record.action, "remove");
    EXPECT_EQ(versions[0].record.poolId, "P1");
    EXPECT_EQ(versions[0].record.before, 3);
    EXPECT_EQ(versions[0].record.after, 2);
    EXPECT_EQ(readBytes(versions[0].path), fileOf(PoolFormat::Tdx));
    ASSERT_EQ(undoTransfer(path), UndoResult::Done);
    EXPECT_EQ(readBytes(path), fileOf(PoolFormat::Tdx));
}

TEST(PoolEdit, DryRunReportsAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, fileOf(PoolFormat::Dzh));
    const EditOutcome outcome = editPool(
        PoolFormat::Dzh, poolRow(PoolFormat::Dzh, path, 1),
        [](const EntryValues& pool) {
            return addStocks(PoolFormat::Dzh, pool, {sz("000002"), sh("600000")});
        },
        true);
    ASSERT_EQ(outcome.result, TransferResult::Done);
    EXPECT_EQ(outcome.plan.before, 3U);
    EXPECT_EQ(outcome.plan.after, 4U);
    ASSERT_EQ(outcome.plan.added.size(), 1U);
    EXPECT_EQ(outcome.plan.value(outcome.plan.added[0], "label"), "SZ000002");
    EXPECT_TRUE(outcome.plan.removed.empty());
    EXPECT_EQ(readBytes(path), fileOf(PoolFormat::Dzh));
    EXPECT_TRUE(fileHistory(path).empty());
}

TEST(PoolEdit, ARowThatNoLongerNamesThePoolIsRefused) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, fileOf(PoolFormat::Tdx));
    PoolRow row = poolRow(PoolFormat::Tdx, path, 1);
    row.text = "renamed meanwhile";
    const EditOutcome outcome = editPool(
        PoolFormat::Tdx, row, [](const EntryValues& pool) { return addStocks(PoolFormat::Tdx, pool, {sh("1")}); },
        false);
    EXPECT_EQ(outcome.result, TransferResult::TargetPoolChanged);
    EXPECT_EQ(readBytes(path), fileOf(PoolFormat::Tdx));
}

}  // namespace
}  // namespace tessivar
