// A transfer computed without saving, and a code list's entries as the source.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "pools/code_list.h"
#include "pools/pool_entries.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"
#include "transfer/transfer_plan.h"

namespace tessivar::testing {
namespace {

// Reads the file from disk at each call, so calls before and after a transfer see what was really
// saved. A Tdx header child is not among the entries returned.
std::vector<EntryRecord> poolEntriesOf(const std::string& file, PoolFormat format, int pool) {
    XmlTree tree;
    std::vector<EntryRecord> entries;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. After a failure the caller gets whatever was read so far.
    EXPECT_TRUE(tree.load(XmlBytes(readBytes(file))));
    EXPECT_TRUE(readPoolEntries(tree, poolPath(format, pool), format, entries));
    return entries;
}

// A key as "setcode:code" or "label", for comparing multisets.
std::string keyText(PoolFormat format, const EntryRecord& entry) {
    // A Tdx key needs both parts, as in 1:600519. For Dzh the label is in key2, and key1 is left
    // out of the text.
    const EntryKey key = entryKey(format, entry);
    return format == PoolFormat::Tdx ? key.key1 + ":" + key.key2 : key.key2;
}

// Keeps the order and the duplicates of the entries, so a comparison of two results checks both
// unless they are sorted first.
std::vector<std::string> keysOf(PoolFormat format, const std::vector<EntryRecord>& entries) {
    std::vector<std::string> keys;
    for (const EntryRecord& entry : entries) {
        keys.push_back(keyText(format, entry));
    }
    return keys;
}

// Takes its argument by value and sorts that copy. Two sorted lists are equal exactly when they
// hold the same keys equally often.
std::vector<std::string> sorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Target pool 1 and source pool 2 of each format: a key in both whose attributes differ, one in both
// alike but in another order, one only in the target, one only in the source; the 通达信 pools start
// with a header child.
const std::string kTdxPools = tdxGroupedFile({
    "<head n=\"1\"/><stk setcode=\"1\" code=\"600000\" now=\"1\"/><stk setcode=\"0\" code=\"000001\" now=\"2\"/>"
    "<stk setcode=\"0\" code=\"000002\"/>",
    "<head n=\"2\"/><stk setcode=\"0\" code=\"000001\" now=\"9\"/><stk setcode=\"1\" code=\"600519\"/>"
    "<stk setcode=\"1\" code=\"600000\" now=\"1\"/>",
});
// B is in both pools with different p values, and A is alike in both but stands last in the
// source. D is only in the target and C only in the source.
const std::string kDzhPools = dzhGroupedFile({
    "<stk p=\"t1\" label=\"A\"/><stk p=\"t2\" label=\"B\"/><stk label=\"D\"/>",
    "<stk p=\"s1\" label=\"B\"/><stk p=\"s2\" label=\"C\"/><stk p=\"t1\" label=\"A\"/>",
});

// What one mode makes of the two pools above, written as key texts. An entry is changed when its
// key is in both the old and the new pool but its attributes differ.
struct PlanCase {
    PoolFormat format;
    MergeMode mode;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> changed;
    std::vector<std::string> after;  // the pool after, in order
};

// Tdx append lines up 600000, 000001, 000002 and then the source's 000001, 600519, 600000. Keeping
// the last of each key gives 000002, 000001, 600519, 600000. There 000001 is changed, because now
// went from 2 to 9, while 600000 only moved. Intersect never lists a change, since the target's
// own copies stay.
const PlanCase kPlanCases[] = {
    // 覆盖 takes the source's order; 追加 keeps the last of each key, the source's copy.
    {PoolFormat::Tdx,
     MergeMode::Overwrite,
     {"1:600519"},
     {"0:000002"},
     {"0:000001"},
     {"0:000001", "1:600519", "1:600000"}},
    {PoolFormat::Tdx,
     MergeMode::Append,
     {"1:600519"},
     {},
     {"0:000001"},
     {"0:000002", "0:000001", "1:600519", "1:600000"}},
    {PoolFormat::Tdx, MergeMode::Intersect, {}, {"0:000002"}, {}, {"1:600000", "0:000001"}},
    {PoolFormat::Dzh, MergeMode::Overwrite, {"C"}, {"D"}, {"B"}, {"B", "C", "A"}},
    {PoolFormat::Dzh, MergeMode::Append, {"C"}, {}, {"B"}, {"D", "B", "C", "A"}},
    {PoolFormat::Dzh, MergeMode::Intersect, {}, {"D"}, {}, {"A", "B"}},
};

// For each case the plan is made first and checked against the expected keys, then the real
// transfer runs on the same untouched file and its result is compared with the plan.
TEST(TransferPlan, DryRunAgreesWithTheTransferThatFollows) {
    TempDir dir;
    for (const PlanCase& c : kPlanCases) {
        const std::string bytes = c.format == PoolFormat::Tdx ? kTdxPools : kDzhPools;
        const std::string file = dir.file("pools.xml");
        // Every case uses the same path, so the text has to be written anew to undo the transfer
        // of the case before.
        writeBytes(file, bytes);
        // In the first round there is no such file. The remove then returns false and does not
        // throw.
        std::filesystem::remove(fromPathText(file + ".bak"));
        // The transfer before left one, and its history; the dry run asks the lock without leaving a file
        // of its own.
        std::filesystem::remove(fromPathText(dir.file(".tessivar.lock")));
        std::filesystem::remove_all(fromPathText(dir.file(".tessivar-history")));
        const std::string label =
            std::to_string(static_cast<int>(c.format)) + "/" + std::to_string(static_cast<int>(c.mode));

        // Has to be read before the transfer below, which changes the file; the sums further down
        // start from these entries.
        const std::vector<EntryRecord> before = poolEntriesOf(file, c.format, 1);
        // Target and source are two pools of one file here, so both the plan and the transfer must
        // cope with reading and writing the same path.
        const TransferPlan plan = planTransfer(c.format, poolRow(c.format, file, 1),
                                               TransferSource::pool(poolRow(c.format, file, 2)), c.mode);
        ASSERT_EQ(plan.result, TransferResult::Done) << label;
        EXPECT_EQ(readBytes(file), bytes) << label;
        EXPECT_FALSE(std::filesystem::exists(fromPathText(file + ".bak"))) << label;
        // The one file allowed in the folder is pools.xml. A backup, a lock file or a history
        // folder left by the dry run would raise the count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
                  1)
            << label;
        // The plan's lists hold PlanEntry values, and records() turns them into entries with
        // attributes, from which the keys are taken.
        EXPECT_EQ(keysOf(c.format, plan.records(plan.added)), c.added) << label;
        EXPECT_EQ(keysOf(c.format, plan.records(plan.removed)), c.removed) << label;
        EXPECT_EQ(keysOf(c.format, plan.records(plan.changed)), c.changed) << label;
        EXPECT_EQ(keysOf(c.format, plan.records(plan.pool)), c.after) << label;
        // The counts leave the header out: the Tdx target has four children but three entries.
        EXPECT_EQ(plan.before, before.size()) << label;

        ASSERT_EQ(transferPool(c.format, poolRow(c.format, file, 1), poolRow(c.format, file, 2), c.mode),
                  TransferResult::Done)
            << label;
        const std::vector<EntryRecord> after = poolEntriesOf(file, c.format, 1);
        EXPECT_EQ(plan.after, after.size()) << label;
        // The pool after is what the transfer wrote, entry for entry and in order.
        EXPECT_EQ(plan.records(plan.pool), after) << label;
        // after = before − removed + added, as multisets of keys.
        std::vector<std::string> expected = keysOf(c.format, before);
        // Erases one occurrence for each removed key, so duplicates are counted properly. Each
        // removed key must be among those before, since erasing at end() is undefined.
        for (const std::string& key : keysOf(c.format, plan.records(plan.removed))) {
            expected.erase(std::find(expected.begin(), expected.end(), key));
        }
        for (const std::string& key : c.added) {
            expected.push_back(key);
        }
        // Sorted on both sides because this sum ignores order. For Tdx overwrite, 600000, 000001,
        // 000002 without 000002 and with 600519 gives the three keys of the new pool.
        EXPECT_EQ(sorted(expected), sorted(keysOf(c.format, after))) << label;
        // Each entry after is marked as the arrays report it; changed ones are shown as they are written.
        ASSERT_EQ(plan.poolChanges.size(), plan.pool.size()) << label;
        std::vector<PlanEntry> added;
        std::vector<PlanEntry> changed;
        // poolChanges runs parallel to pool, which is why their sizes are asserted to be equal
        // before both are indexed. Removed entries have no mark, as they are not in the pool
        // afterwards.
        for (std::size_t i = 0; i < plan.pool.size(); ++i) {
            if (plan.poolChanges[i] == EntryChange::Added) {
                added.push_back(plan.pool[i]);
            }
            if (plan.poolChanges[i] == EntryChange::Changed) {
                changed.push_back(plan.pool[i]);
            }
        }
        // Both lists were gathered in pool order, so this also fixes the order in which the plan
        // reports its entries.
        EXPECT_EQ(added, plan.added) << label;
        EXPECT_EQ(changed, plan.changed) << label;
    }
}

// Each case makes one check fail and expects the same result from the dry run and from the
// transfer, with the pool file untouched and no backup made.
TEST(TransferPlan, FailingChecksFailTheDryRunAsTheTransfer) {
    TempDir dir;
    const std::string file = dir.file("pools.xml");
    const std::string notXml = dir.file("not.xml");
    // Only a path: nothing is ever written to it, so it stands for a file that has disappeared.
    const std::string gone = dir.file("gone.xml");
    writeBytes(file, kDzhPools);
    writeBytes(notXml, "no XML");
    // Points at an existing pool but with an id the file does not have there. It serves as the
    // target in one case and as the source in another.
    PoolRow stale = poolRow(PoolFormat::Dzh, file, 1);
    stale.id = "other id";
    struct Case {
        std::string name;
        PoolRow target;
        PoolRow source;
        TransferResult result;
    };
    const Case cases[] = {
        {"target missing", poolRow(PoolFormat::Dzh, gone, 1), poolRow(PoolFormat::Dzh, file, 2),
         TransferResult::TargetFileMissing},
        {"source missing", poolRow(PoolFormat::Dzh, file, 1), poolRow(PoolFormat::Dzh, gone, 2),
         TransferResult::SourceFileMissing},
        {"target malformed", poolRow(PoolFormat::Dzh, notXml, 1), poolRow(PoolFormat::Dzh, file, 2),
         TransferResult::TargetFileMalformed},
        {"target pool changed", stale, poolRow(PoolFormat::Dzh, file, 2), TransferResult::TargetPoolChanged},
        {"source pool changed", poolRow(PoolFormat::Dzh, file, 1), stale, TransferResult::SourcePoolChanged},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(planTransfer(PoolFormat::Dzh, c.target, TransferSource::pool(c.source), MergeMode::Append).result,
                  c.result)
            << c.name;
        // Runs on the same files right after the dry run. No case needs its files restored,
        // because a refused transfer must not have written anything.
        EXPECT_EQ(transferPool(PoolFormat::Dzh, c.target, c.source, MergeMode::Append), c.result) << c.name;
        EXPECT_EQ(readBytes(file), kDzhPools) << c.name;
        EXPECT_FALSE(std::filesystem::exists(fromPathText(file + ".bak"))) << c.name;
    }
}

// The dry run and the transfer both read the files again; a file damaged since it was dropped must be
// told with its place, on the side it is on, by each of them.
TEST(TransferPlan, DamagedFileIsToldWithItsPlace) {
    TempDir dir;
    const std::string file = dir.file("pools.xml");
    const std::string damaged = dir.file("damaged.xml");
    writeBytes(file, kDzhPools);
    // The lone > on the second line is what the parser rejects. The line break of two bytes ends
    // one line, and the two-byte character counts as one column: after the three columns of the b
    // tag come the character at 4, the space at 5 and the > at 6.
    writeBytes(damaged, "<a>\r\n<b>\xD7\xD4 > </b></a>");
    const PoolRow good = poolRow(PoolFormat::Dzh, file, 1);
    const PoolRow bad = poolRow(PoolFormat::Dzh, damaged, 1);
    // The same damaged file is used once on each side, so the position must be the same while the
    // result names the side.
    for (const bool targetDamaged : {true, false}) {
        SCOPED_TRACE(targetDamaged ? "target" : "source");
        const PoolRow& target = targetDamaged ? bad : good;
        const PoolRow& source = targetDamaged ? good : bad;
        const TransferResult expected =
            targetDamaged ? TransferResult::TargetFileMalformed : TransferResult::SourceFileMalformed;
        const TransferPlan plan =
            planTransfer(PoolFormat::Dzh, target, TransferSource::pool(source), MergeMode::Append);
        EXPECT_EQ(plan.result, expected);
        EXPECT_EQ(plan.faultAt, (TextPosition{2, 6}));
        // The transfer hands the position back through its last argument, whereas the plan carries
        // it in faultAt.
        TextPosition at;
        EXPECT_EQ(transferFrom(PoolFormat::Dzh, target, TransferSource::pool(source), MergeMode::Append, {}, &at),
                  expected);
        EXPECT_EQ(at, (TextPosition{2, 6}));
        // The good file is the source in one round and the target in the other, and must be
        // unchanged in both.
        EXPECT_EQ(readBytes(file), kDzhPools);
    }
}

// A list of stocks as the pool of a file would hold them, made the way an import makes entries.
std::string poolOfEntries(const std::vector<EntryRecord>& entries) {
    std::string pool;
    // Attributes are written in the order the entry holds them and without escaping, which suits
    // plain market names and codes but not values with quotes or ampersands.
    for (const EntryRecord& entry : entries) {
        pool += "<stk";
        for (const EntryAttribute& attribute : entry) {
            pool += " " + attribute.name + "=\"" + attribute.value + "\"";
        }
        pool += "/>";
    }
    return pool;
}

// Two files start with the same bytes. One takes its entries from its own second pool, the other
// from the list that pool was built from, so plans, files and backups must all come out equal.
TEST(TransferPlan, ImportAgreesWithTheSameTransferFromAnEqualPool) {
    TempDir dir;
    // The list repeats a stock, holds one the target has and one it has not.
    const std::vector<ListedStock> stocks = {
        {Market::Sz, "000001"}, {Market::Sh, "600519"}, {Market::Sz, "000001"}, {Market::Bj, "830799"}};
    struct Case {
        PoolFormat format;
        std::string targetPool;
    };
    const Case formats[] = {
        {PoolFormat::Tdx, "<head/><stk setcode=\"1\" code=\"600519\" now=\"5\"/><stk setcode=\"1\" code=\"600000\"/>"},
        {PoolFormat::Dzh, "<stk p=\"x\" label=\"SH600519\"/><stk label=\"SH600000\"/>"},
    };
    for (const Case& c : formats) {
        // The same stocks take a different shape in each format, so the entries are made once per
        // format and shared by its three modes.
        const std::vector<EntryRecord> entries = listEntries(c.format, stocks);
        // The list's entries stand as pool 2 in both files, even in the one that imports from the
        // list, as otherwise the final files could not be compared byte for byte.
        const std::string bytes = poolFile(c.format, {c.targetPool, poolOfEntries(entries)});
        for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
            const std::string label =
                std::to_string(static_cast<int>(c.format)) + "/" + std::to_string(static_cast<int>(mode));
            const std::string fromPool = dir.file("pool.xml");
            const std::string fromList = dir.file("list.xml");
            // Both files are reset for every mode, since the transfers at the end of the previous
            // round changed them.
            writeBytes(fromPool, bytes);
            writeBytes(fromList, bytes);
            const TransferSource list = TransferSource::list(entries);
            // Both plans are made before either transfer runs, so each sees the original bytes.
            const TransferPlan listPlan = planTransfer(c.format, poolRow(c.format, fromList, 1), list, mode);
            const TransferPlan poolPlan = planTransfer(c.format, poolRow(c.format, fromPool, 1),
                                                       TransferSource::pool(poolRow(c.format, fromPool, 2)), mode);
            ASSERT_EQ(listPlan.result, TransferResult::Done) << label;
            // In append this is four: the target's 600519 and 600000 plus 000001 and 830799, with
            // the repeated 000001 counted once.
            EXPECT_EQ(listPlan.after, poolPlan.after) << label;
            // Whole records are compared and not just keys, so a difference in any attribute would
            // show as well.
            EXPECT_EQ(listPlan.records(listPlan.added), poolPlan.records(poolPlan.added)) << label;
            EXPECT_EQ(listPlan.records(listPlan.removed), poolPlan.records(poolPlan.removed)) << label;
            EXPECT_EQ(listPlan.records(listPlan.changed), poolPlan.records(poolPlan.changed)) << label;
            EXPECT_EQ(listPlan.records(listPlan.pool), poolPlan.records(poolPlan.pool)) << label;

            ASSERT_EQ(transferPool(c.format, poolRow(c.format, fromPool, 1), poolRow(c.format, fromPool, 2), mode),
                      TransferResult::Done)
                << label;
            ASSERT_EQ(transferFrom(c.format, poolRow(c.format, fromList, 1), list, mode), TransferResult::Done)
                << label;
            // Equal bytes cover more than the entries: the header, the second pool and the layout
            // around them must agree too.
            EXPECT_EQ(readBytes(fromList), readBytes(fromPool)) << label;
            EXPECT_EQ(readBytes(fromList + ".bak"), bytes) << label;
        }
    }
}

TEST(TransferPlan, EntriesAreMatchedAsMultisetsOfKeys) {
    // Builds entries from short texts: A=1 becomes label A with p 1, and plain A gets a label but
    // no p attribute at all.
    auto dzh = [](std::vector<std::string> labels) {
        std::vector<EntryRecord> entries;
        for (const std::string& label : labels) {
            const std::size_t eq = label.find('=');
            // Without an equals sign eq is npos, and substr then takes the whole text as the
            // label.
            EntryRecord entry{{"label", label.substr(0, eq)}};
            if (eq != std::string::npos) {
                entry.push_back({"p", label.substr(eq + 1)});
            }
            entries.push_back(entry);
        }
        return entries;
    };
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::vector<std::string> added;
        std::vector<std::string> removed;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {{"A", "A", "B"}, {"A", "B", "B"}, {"B"}, {"A"}, {}},  // a key kept once of twice
        {{"A=1", "B"}, {"B", "A=2"}, {}, {}, {"A"}},           // order alone is no change
        {{"A=1", "A=2"}, {"A=2"}, {}, {"A"}, {"A"}},           // the first before meets the first after
        {{}, {"A"}, {"A"}, {}, {}},
    };
    // In the first case one A and one B find a partner, which leaves an A removed and a B added.
    // In the third, A=1 is paired with A=2 and counts as changed, so the second A is left over and
    // removed, although its attributes equal those of the entry that remains.
    for (const Case& c : cases) {
        TransferPlan plan;
        // Compares two lists in memory and fills the plan from them, so no file is involved and a
        // new plan is used for each case.
        comparePoolEntries(PoolFormat::Dzh, dzh(c.before), dzh(c.after), plan);
        EXPECT_EQ(plan.before, c.before.size());
        EXPECT_EQ(plan.after, c.after.size());
        // These comparisons are not sorted, so a plan that reported the right keys in another
        // order would fail.
        EXPECT_EQ(keysOf(PoolFormat::Dzh, plan.records(plan.added)), c.added);
        EXPECT_EQ(keysOf(PoolFormat::Dzh, plan.records(plan.removed)), c.removed);
        EXPECT_EQ(keysOf(PoolFormat::Dzh, plan.records(plan.changed)), c.changed);
        // Checks the attributes too: in the second case the pool must show A with p 2, the value
        // after the change.
        EXPECT_EQ(plan.records(plan.pool), dzh(c.after));
    }
}

}  // namespace
}  // namespace tessivar::testing
