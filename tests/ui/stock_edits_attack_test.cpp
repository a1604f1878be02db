// The stock window's 保存 attacked: a pool another program changed between the listing and the save is
// never overwritten, and a stock the layout cannot take is refused.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/transfer_fixture.h"
#include "ui/stock_edits.h"

namespace tessivar::ui {
namespace {

ListedStock sh(const std::string& code) {
    return {Market::Sh, code};
}

TEST(StockEditsAttack, SaveRefusesWhatItMustWithNothingWritten) {
    struct Case {
        const char* what;
        PoolFormat format;
        std::string nowInFile;  // P1's children when 保存 is pressed
        std::function<void(StockEdits&)> edit;
        EditResult result;
    };
    // Listed: 600001 (with a note of its own), 600002.
    const Case cases[] = {
        {"the same stocks, in another order since the listing", PoolFormat::Tdx,
         "<stk setcode=\"1\" code=\"600002\"/><stk setcode=\"1\" code=\"600001\"/>",
         [](StockEdits& e) { e.remove({1}); }, EditResult::Stale},
        {"a stock removed by another program since the listing", PoolFormat::Tdx,
         "<stk setcode=\"1\" code=\"600001\"/>", [](StockEdits& e) { e.moveUp({1}); }, EditResult::Stale},
        {"a 北京 stock added to a 大智慧 pool", PoolFormat::Dzh, "<stk label=\"SH600001\"/><stk label=\"SH600002\"/>",
         [](StockEdits& e) {
             e.add({{Market::Bj, "920001"}});
         },
         EditResult::NotForPool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string path = dir.write("pool.xml", testing::poolFile(c.format, {c.nowInFile}));
        const std::string before = testing::readBytes(path);
        StockEdits edits({sh("600001"), sh("600002")});
        c.edit(edits);
        const EditOutcome outcome =
            editPool(c.format, testing::poolRow(c.format, path, 1), edits.maker(c.format), false);
        EXPECT_EQ(outcome.request.result, c.result);
        EXPECT_NE(outcome.result, TransferResult::Done);
        EXPECT_EQ(testing::readBytes(path), before);
        EXPECT_TRUE(fileHistory(path).empty());
    }
}

}  // namespace
}  // namespace tessivar::ui
