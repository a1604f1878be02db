// Editing a pool in place, attacked: every hazard at the file is refused with nothing written and the
// dry run saying the same, a save failing at any step (a full disk) loses nothing, a link is never
// written through, and the layouts a real pool takes (a header child anywhere, an empty pool, entity
// references, duplicates, a huge pool) come out as the edit says with the kept entries byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/pool_edit.h"
#include "transfer/restore.h"
#include "transfer/save_hazards.h"
#include "transfer/transfer_fixture.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

using testing::poolRow;
using testing::readBytes;
using testing::SaveHazard;
using testing::SaveScene;
using testing::writeBytes;

ListedStock sh(const std::string& code) {
    return {Market::Sh, code};
}
ListedStock sz(const std::string& code) {
    return {Market::Sz, code};
}

std::string stk(const std::string& setcode, const std::string& code, const std::string& rest = "") {
    return "<stk setcode=\"" + setcode + "\" code=\"" + code + "\"" + rest + "/>";
}

const std::string kPool = testing::tdxGroupedFile({"<hdr/>" + stk("1", "600000") + stk("0", "000001"), ""});

EditMaker removing(PoolFormat format, std::vector<ListedStock> stocks) {
    return [format, stocks](const EntryValues& pool) { return removeStocks(format, pool, stocks, {}); };
}

EditMaker adding(PoolFormat format, std::vector<ListedStock> stocks) {
    return [format, stocks](const EntryValues& pool) { return addStocks(format, pool, stocks); };
}

EditMaker moving(PoolFormat format, ListedStock stock, std::size_t position) {
    return [format, stock, position](const EntryValues& pool) { return moveStock(format, pool, stock, "x", position); };
}

class RefusedEdit : public ::testing::TestWithParam<SaveHazard> {};

// The dry run is asked first and must refuse as the edit then does: a plan the save refuses would promise
// a change that never comes.
TEST_P(RefusedEdit, WritesNothingAndTheDryRunSaysSo) {
    SaveScene scene("pool.xml", kPool);
    GetParam().arrange(scene);
    const auto before = scene.everything();
    PoolRow row = poolRow(PoolFormat::Tdx, scene.target, 1);
    const EditMaker make = removing(PoolFormat::Tdx, {sz("000001")});
    EXPECT_EQ(editPool(PoolFormat::Tdx, row, make, true).result, GetParam().expected);
    EXPECT_EQ(scene.everything(), before) << "the dry run wrote";
    EXPECT_EQ(editPool(PoolFormat::Tdx, row, make, false).result, GetParam().expected);
    EXPECT_EQ(scene.everything(), before) << "a refused edit wrote, or left a temporary file";
}

INSTANTIATE_TEST_SUITE_P(Hazards, RefusedEdit, ::testing::ValuesIn(testing::saveHazards(kPool)), testing::hazardName);

// No label form for 北京 is known to 大智慧: an import refuses such a stock, so an add must too, naming
// it, before anything is written.
TEST(PoolEditAttack, A北京StockIsNotAddedToA大智慧Pool) {
    SaveScene scene("pool.xml", testing::dzhGroupedFile({"<stk label=\"SH600000\"/>"}));
    const auto before = scene.everything();
    for (const bool dryRun : {true, false}) {
        const EditOutcome outcome =
            editPool(PoolFormat::Dzh, poolRow(PoolFormat::Dzh, scene.target, 1),
                     adding(PoolFormat::Dzh, {sh("600001"), {Market::Bj, "920001"}, {Market::Bj, "830001"}}), dryRun);
        EXPECT_EQ(outcome.request.result, EditResult::NotForPool);
        EXPECT_EQ(outcome.request.problem, "BJ920001");
        EXPECT_NE(outcome.result, TransferResult::Done);
        EXPECT_EQ(scene.everything(), before);
    }
}

class FailedEditSave : public ::testing::TestWithParam<WriteStep> {};

TEST_P(FailedEditSave, LeavesThePoolItsBakAndTheHistoryAsTheyWere) {
    SaveScene scene("pool.xml", kPool);
    writeBytes(scene.target + ".bak", "an earlier undo copy");
    const auto before = scene.everything();
    EditOutcome outcome;
    {
        const testing::FailingStep failing(GetParam());
        outcome = editPool(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, scene.target, 1),
                           moving(PoolFormat::Tdx, sz("000001"), 1), false);
        EXPECT_TRUE(testing::FailingStep::wasReached()) << "the save never came to that step";
    }
    EXPECT_EQ(outcome.result, TransferResult::TargetNotSaved);
    EXPECT_EQ(scene.everything(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailedEditSave, ::testing::ValuesIn(testing::everyWriteStep()),
                         testing::writeStepName);

#ifndef _WIN32
// A link names the pool the user keeps elsewhere: that file is edited (its .bak and version beside it),
// the link stays a link, and a .bak that is a link is replaced, never written through.
TEST(PoolEditAttack, ALinkIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    SaveScene scene("pool.xml", kPool);
    fs::create_directory(scene.dir.path() / "real");
    const std::string real = scene.dir.file("real/pool.xml");
    writeBytes(real, kPool);
    fs::create_symlink("real/pool.xml", testing::fromPathText(scene.target + ".lnk"));
    const std::string outside = scene.dir.write("outside.txt", "another file");
    fs::create_symlink("../outside.txt", testing::fromPathText(real + ".bak"));

    const EditOutcome outcome = editPool(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, scene.target + ".lnk", 1),
                                         removing(PoolFormat::Tdx, {sh("600000")}), false);
    ASSERT_EQ(outcome.result, TransferResult::Done);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(testing::fromPathText(scene.target + ".lnk"))));
    EXPECT_EQ(readBytes(outside), "another file");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(testing::fromPathText(real + ".bak"))));
    EXPECT_EQ(readBytes(real + ".bak"), kPool);
    EXPECT_EQ(readBytes(scene.target), kPool) << "the file beside the link is another one";
    EXPECT_EQ(fileHistory(real).size(), 1U);
}
#endif

// Every save writes the fixed layout: the text a file holding exactly these bytes would be saved as.
std::string inTheFixedLayout(const std::string& bytes) {
    XmlTree tree;
    std::string text;
    EXPECT_TRUE(tree.loadKeepingBytes(bytes));
    EXPECT_EQ(tree.render(bytes.size(), text), RenderStatus::Ok);
    return text;
}

struct LayoutCase {
    const char* what;
    std::string children;  // of pool P1 (通达信)
    std::function<EditMaker()> maker;
    std::string after;  // P1's children as written, byte for byte
};

// Each kept child's bytes must come back as they stood: a reference is never expanded or made anew.
TEST(PoolEditAttack, EveryLayoutComesOutAsTheEditSaysKeptChildrenByteForByte) {
    const std::string a = stk("1", "600000", " note=\"&#x4E2D;&lt;&quot;&amp;\"");
    const std::string b = "<stk setcode=\"0\" code=\"000001\"><memo>a&amp;b&#20013;</memo><m><![CDATA[<x>]]></m></stk>";
    const std::string c = stk("1", "&#54;00002");  // no stock: a character reference is not read as one
    const std::string other = "<group name=\"g\"/>";
    const std::string hdr = "<hdr v=\"1\"/>";
    const std::string made = stk("0", "000002");
    const LayoutCase cases[] = {
        {"header first: a move to the top goes behind it", hdr + a + b,
         [] { return moving(PoolFormat::Tdx, sz("000001"), 1); }, hdr + b + a},
        {"a non-stock child in the middle is no header: it keeps its place among the entries", a + other + b,
         [] { return removing(PoolFormat::Tdx, {sh("600000")}); }, other + b},
        {"a non-stock child last stays last when a stock is added", hdr + a + other,
         [] { return adding(PoolFormat::Tdx, {sz("000002")}); }, hdr + a + other + made},
        {"a pool that is its header alone takes a new stock behind it", hdr,
         [] { return adding(PoolFormat::Tdx, {sz("000002")}); }, hdr + made},
        {"removing every stock leaves the header", hdr + a + b + a,
         [] {
             return removing(PoolFormat::Tdx, {sh("600000"), sz("000001")});
         },
         hdr},
        {"an empty pool takes a stock", "", [] { return adding(PoolFormat::Tdx, {sz("000002")}); }, made},
        {"an entry whose code holds a reference stays where it stands", hdr + a + c + b,
         [] { return removing(PoolFormat::Tdx, {sh("600000")}); }, hdr + c + b},
        {"a move of a stock held twice takes its first entry", a + b + a,
         [] { return moving(PoolFormat::Tdx, sh("600000"), 3); }, b + a + a},
        {"an edit in any order, a new entry among the kept ones: the header stays first", hdr + a + b + c,
         [] {
             return [](const EntryValues& pool) {
                 EditRequest request;
                 request.count = pool.size();
                 request.edit.action = "edit";
                 request.edit.entries = {
                     {2, {}}, {0, {}}, {EditedEntry::kNew, {{"setcode", "0"}, {"code", "000002"}}}, {1, {}}};
                 return request;
             };
         },
         hdr + c + a + made + b},
    };
    for (const LayoutCase& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = testing::tdxGroupedFile({k.children, stk("1", "600009")});
        SaveScene scene("pool.xml", file);
        const EditOutcome outcome =
            editPool(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, scene.target, 1), k.maker(), false);
        ASSERT_EQ(outcome.result, TransferResult::Done);
        EXPECT_EQ(readBytes(scene.target), inTheFixedLayout(testing::tdxGroupedFile({k.after, stk("1", "600009")})));
    }
}

// Remove, undo, restore: each puts back the very bytes, and the history holds every text on the way.
TEST(PoolEditAttack, UndoAndRestoreOfAnEditPutTheBytesBack) {
    SaveScene scene("pool.xml", kPool);
    const PoolRow row = poolRow(PoolFormat::Tdx, scene.target, 1);
    ASSERT_EQ(editPool(PoolFormat::Tdx, row, removing(PoolFormat::Tdx, {sh("600000")}), false).result,
              TransferResult::Done);
    const std::string edited = readBytes(scene.target);
    ASSERT_NE(edited, kPool);
    ASSERT_EQ(undoTransfer(scene.target), UndoResult::Done);
    EXPECT_EQ(readBytes(scene.target), kPool);
    // Version 1 is what the undo replaced: the edited text.
    ASSERT_EQ(restoreVersion(scene.target, 1), RestoreResult::Done);
    EXPECT_EQ(readBytes(scene.target), edited);
    ASSERT_EQ(undoTransfer(scene.target), UndoResult::Done);
    EXPECT_EQ(readBytes(scene.target), kPool);
}

// A pool of a size traders keep: a thousand stocks out of it in one edit, the rest in order.
TEST(PoolEditAttack, AHugePoolLosesOnlyWhatIsRemoved) {
    constexpr int kStocks = 50000;
    std::string children;
    std::vector<ListedStock> leaving;
    std::string kept;
    for (int k = 0; k < kStocks; ++k) {
        const std::string entry = stk("1", std::to_string(100000 + k));
        children += entry;
        if (k % 50 == 7) {
            leaving.push_back(sh(std::to_string(100000 + k)));
        } else {
            kept += entry;
        }
    }
    SaveScene scene("pool.xml", testing::tdxGroupedFile({children}));
    const EditOutcome outcome =
        editPool(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, scene.target, 1), removing(PoolFormat::Tdx, leaving), false);
    ASSERT_EQ(outcome.result, TransferResult::Done);
    EXPECT_EQ(leaving.size(), 1000U);
    EXPECT_EQ(readBytes(scene.target), inTheFixedLayout(testing::tdxGroupedFile({kept})));
    const std::vector<HistoryVersion> versions = fileHistory(scene.target);
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(versions[0].record.before, kStocks);
    EXPECT_EQ(versions[0].record.after, kStocks - 1000);
}

}  // namespace
}  // namespace tessivar
