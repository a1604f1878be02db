/*
 * Checks how a pool's entries are read out of a parsed XML tree and how an entry is identified.
 * Small documents built by fileWithPool, and two example files, are loaded into an XmlTree; the
 * tree, a position path and a format then go to readPoolEntries, which fills a vector of records.
 * For the built documents the number of records must also match countPoolStocks on the same tree.
 * entryKey reduces a record to a two-part key, tried on records read from the examples and on
 * handmade ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pool_test_support.h"
#include "pools/pool_catalogue.h"
#include "pools/pool_entries.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

constexpr auto kTdx = PoolFormat::Tdx;
constexpr auto kDzh = PoolFormat::Dzh;

// The pool under test is the second cell, behind a pool of its own.
std::string fileWithPool(const std::string& children) {
    // No case expects what the first cell would give, so a path resolved to the wrong cell fails
    // the comparison.
    return "<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<root><blocks><cells>"
           "<cell type=\"8\"><head/><stk code=\"1\"/></cell>"
           "<cell type=\"8\">" +
           children + "</cell></cells></blocks></root>";
}
// One step per level, counted from 1: root, blocks, cells, then the second cell.
constexpr const char* kPool = "@1/@1/@1/@2";

// An empty inner list in records stands for an entry without attributes, which still counts as an
// entry.
struct EntriesCase {
    const char* name;
    PoolFormat format;
    std::string children;
    std::vector<EntryRecord> records;
};

TEST(ReadPoolEntries, GivesTheStockEntriesWithTheirAttributesInFileOrder) {
    // For Tdx a first child other than stk is dropped, and later children are kept whatever their
    // name: stk, head, stk gives three records, the middle one empty.
    const EntriesCase cases[] = {
        {"a header child is no stock",
         kTdx,
         "<head ver=\"1\"/><stk setcode=\"1\" code=\"600000\"/><stk code=\"000001\" setcode=\"0\" now=\"9.5\"/>",
         {{{"setcode", "1"}, {"code", "600000"}}, {{"code", "000001"}, {"setcode", "0"}, {"now", "9.5"}}}},
        {"STK first is a header child", kTdx, "<STK code=\"1\"/><stk code=\"2\"/>", {{{"code", "2"}}}},
        {"only the first child is tested",
         kTdx,
         "<stk code=\"1\"/><head/><stk code=\"2\"/>",
         {{{"code", "1"}}, {}, {{"code", "2"}}}},
        {"an entry without attributes", kTdx, "<stk/><stk code=\"2\"></stk>", {{}, {{"code", "2"}}}},
        {"values unescaped, text and children ignored",
         kDzh,
         "<item label=\"SH&amp;1\" t=\"&lt;&quot;x&apos;&gt;\">text<sub a=\"1\"/></item>",
         {{{"label", "SH&1"}, {"t", "<\"x'>"}}}},
        {"GBK values as they are",
         kDzh,
         "<item label=\"SZ000001\" t=\"\xC6\xD6\xB7\xA2\"/>",
         {{{"label", "SZ000001"}, {"t", "\xC6\xD6\xB7\xA2"}}}},
        {"every dzh child is an entry", kDzh, "<head/><item label=\"SH600000\"/>", {{}, {{"label", "SH600000"}}}},
        {"only a header child", kTdx, "<head/>", {}},
        {"an empty pool", kDzh, "", {}},
    };
    for (const EntriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree tree;
        ASSERT_TRUE(tree.load(XmlBytes(fileWithPool(c.children))));
        // The leftover record must vanish on success; in the two cases that expect no records,
        // appending without clearing would leave one.
        std::vector<EntryRecord> records = {{{"old", "x"}}};
        ASSERT_TRUE(readPoolEntries(tree, kPool, c.format, records));
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(static_cast<int>(records.size()), countPoolStocks(c.format, tree, kPool));
    }
}

TEST(ReadPoolEntries, IsFalseAndLeavesTheRecordsWhenThereIsNoPool) {
    XmlTree loaded;
    ASSERT_TRUE(loaded.load(XmlBytes(fileWithPool("<stk code=\"1\"/>"))));
    const XmlTree empty;
    // The trees are held by reference, so both must outlive the table.
    const struct {
        const char* name;
        const XmlTree& tree;
        const char* path;
        PoolFormat format;
    } cases[] = {
        {"nothing loaded", empty, kPool, kTdx},
        {"no such position", loaded, "@1/@1/@1/@3", kTdx},
        {"an unknown format", loaded, kPool, static_cast<PoolFormat>(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded afresh for each case, so that clearing the vector before the failure is noticed
        // would show.
        std::vector<EntryRecord> records = {{{"old", "x"}}};
        EXPECT_FALSE(readPoolEntries(c.tree, c.path, c.format, records));
        EXPECT_EQ(records, (std::vector<EntryRecord>{{{"old", "x"}}}));
    }
}

TEST(ReadPoolEntries, ListsTheExamplePools) {
    XmlTree tdxTree;
    ASSERT_TRUE(tdxTree.load(testing::examplePath("tdx-status-pools.xml")));
    // Shared by both reads: the four labels expected below also prove that the five Tdx records
    // were replaced.
    std::vector<EntryRecord> records;
    ASSERT_TRUE(readPoolEntries(tdxTree, "@1/@1/@2/@2", kTdx, records));
    // Stops the test here on a wrong size, since records[0] and records[4] are indexed next.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0], (EntryRecord{{"setcode", "0"},
                                       {"code", "000001"},
                                       {"indate", "20240412"},
                                       {"intime", "0935"},
                                       {"inprice", "10.52"},
                                       {"income", "3.80"},
                                       {"now", "10.92"},
                                       {"rise", "0.83"},
                                       {"volume", "1256300"}}));
    // For Tdx the key is setcode, then code.
    EXPECT_EQ(entryKey(kTdx, records[4]), (EntryKey{"0", "002594"}));

    XmlTree dzhTree;
    ASSERT_TRUE(dzhTree.load(testing::examplePath("dzh-status-pools.xml")));
    ASSERT_TRUE(readPoolEntries(dzhTree, "@1/@2/@3", kDzh, records));
    std::vector<std::string> labels;
    for (const EntryRecord& record : records) {
        labels.push_back(entryKey(kDzh, record).key2);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"SH688981", "SZ300750", "BJ830799", "SZ002594"}));
    // The label comes last here, yet entryKey found it above: attributes are matched by name, not
    // by position.
    EXPECT_EQ(records[0], (EntryRecord{{"p", "44.80"}, {"t", "20240516"}, {"label", "SH688981"}}));
}

TEST(EntryKey, IsTheIdentityOfEachFormat) {
    // Attributes of the other format are ignored: a label gives a Tdx record no key, and a setcode
    // leaves the first part of a Dzh key empty.
    const struct {
        const char* name;
        PoolFormat format;
        EntryRecord record;
        EntryKey key;
    } cases[] = {
        {"tdx setcode and code", kTdx, {{"code", "600000"}, {"now", "1"}, {"setcode", "1"}}, {"1", "600000"}},
        {"tdx missing attributes are empty", kTdx, {{"label", "SH600000"}}, {"", ""}},
        {"dzh label alone", kDzh, {{"setcode", "1"}, {"p", "2"}, {"label", "SH600000"}}, {"", "SH600000"}},
        {"the first of a repeated name", kDzh, {{"label", "A"}, {"label", "B"}}, {"", "A"}},
        {"an unknown format", static_cast<PoolFormat>(0), {{"label", "A"}, {"code", "1"}}, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entryKey(c.format, c.record), c.key);
    }
}

}  // namespace
}  // namespace tessivar
