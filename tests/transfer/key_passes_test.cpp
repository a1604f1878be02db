// The passes on loaded trees: the pre-clear, the keys, and the two key comparisons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"

namespace tessivar {
namespace {

using testing::entriesOf;

// One pool as the root's only child, so its path is @1/@1.
XmlTree poolTree(const std::string& children) {
    XmlTree tree;
    // The children go in as raw XML, so a case decides itself which characters are escaped.
    const std::string text = "<root><pool id=\"1\">" + children + "</pool></root>";
    EXPECT_TRUE(tree.load(XmlBytes(text))) << text;
    return tree;
}

// Steps count from 1: the first child of the first top node. "@1/@2" and "@1/@9" below therefore
// name pools that do not exist.
const char* const kPool = "@1/@1";

struct ClearCase {
    const char* name;
    PoolFormat format;
    std::string pool;
    // Entries as entriesOf writes them: the element's name, then its attributes as name=value,
    // such as "hdr a=1".
    std::vector<std::string> expected;
};

// A Tdx pool's first child stays when its name is not exactly "stk". "<STK/><stk/>" leaves STK
// because case counts, while "<stk/><hdr/>" leaves nothing, since a header is looked for in first
// place only. A Dzh pool has no header and is emptied.
TEST(ClearTargetPool, RemovesEverythingButATdxHeader) {
    const ClearCase cases[] = {
        {"tdx header and three", PoolFormat::Tdx, "<hdr/><stk code=\"1\"/><stk code=\"2\"/><stk code=\"3\"/>", {"hdr"}},
        {"tdx only a header", PoolFormat::Tdx, "<hdr a=\"1\"/>", {"hdr a=1"}},
        {"tdx first is stk", PoolFormat::Tdx, "<stk/><other/><stk/>", {}},
        {"tdx first is STK", PoolFormat::Tdx, "<STK/><stk/>", {"STK"}},
        {"tdx later non-stk goes", PoolFormat::Tdx, "<stk/><hdr/>", {}},
        {"dzh any names", PoolFormat::Dzh, "<hdr/><x/><stk/>", {}},
        {"empty", PoolFormat::Tdx, "", {}},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree tree = poolTree(c.pool);
        // True for the empty pool as well: the result says that the pool node was found, not that
        // something was removed.
        EXPECT_TRUE(clearTargetPool(c.format, tree, kPool));
        EXPECT_EQ(entriesOf(tree, kPool), c.expected);
    }
}

TEST(ClearTargetPool, FalseWithoutAPoolNode) {
    XmlTree tree = poolTree("<stk/>");
    EXPECT_FALSE(clearTargetPool(PoolFormat::Dzh, tree, "@1/@2"));
    // The pool that does exist must keep its entry when the path names another one.
    EXPECT_EQ(entriesOf(tree, kPool), std::vector<std::string>{"stk"});
    // Never loaded, so the path has nothing to lead to and the call must return false.
    XmlTree empty;
    EXPECT_FALSE(clearTargetPool(PoolFormat::Dzh, empty, kPool));
}

std::vector<std::string> keyTexts(const std::vector<StockKey>& keys) {
    std::vector<std::string> texts;
    for (const StockKey& key : keys) {
        // The bars keep an empty key apart from a missing one in the output: a Dzh entry with
        // label L reads "|L|0".
        texts.push_back(key.key1 + "|" + key.key2 + "|" + std::to_string(key.mark));
    }
    return texts;
}

TEST(ReadPoolKeys, TakesTheIdentityAttributesWhereverTheyStand) {
    const std::string pool =
        "<stk now=\"1\" code=\"A\" setcode=\"0\" label=\"L\"/><hdr/><stk code=\"a&amp;b\"/><stk label=\"&quote;\"/>";
    XmlTree tree = poolTree(pool);
    int calls = 0;
    const PendingEvents pump = [&calls] { ++calls; };

    // For Tdx the key is setcode and code, whatever their order in the element. The header is read
    // like the others and gives "||0", so a key's index stays the child's position.
    EXPECT_EQ(keyTexts(readPoolKeys(tree, kPool, 4, PoolFormat::Tdx, pump)),
              (std::vector<std::string>{"0|A|0", "||0", "|a&b|0", "||0"}));
    // At least one call for each of the four positions; the exact number is left open.
    EXPECT_GE(calls, 4);
    // For Dzh the first text stays empty and the second is the label. The callback may be left
    // out.
    EXPECT_EQ(keyTexts(readPoolKeys(tree, kPool, 4, PoolFormat::Dzh)),
              (std::vector<std::string>{"|L|0", "||0", "||0", "|\"|0"}));
    // Positions past the last child read nothing.
    EXPECT_EQ(keyTexts(readPoolKeys(tree, kPool, 6, PoolFormat::Tdx)).back(), "||0");
    // The result has as many keys as were asked for: four children and n = 6 give two empty keys
    // at the end.
    EXPECT_EQ(readPoolKeys(tree, kPool, 6, PoolFormat::Tdx).size(), 6U);
    EXPECT_TRUE(readPoolKeys(tree, kPool, 0, PoolFormat::Tdx).empty());
    // A pool that does not exist gives empty keys too, so the size alone does not tell whether the
    // pool was found.
    EXPECT_EQ(readPoolKeys(tree, "@1/@9", 2, PoolFormat::Tdx).size(), 2U);
}

struct DedupeCase {
    const char* name;
    std::string pool;
    // How many children, counted from the first, are compared. With n = 2 and three equal entries
    // one goes and two stay, since the third is not looked at.
    int n;
    std::vector<std::string> expected;
};

// An entry goes when a later one among the first n has the same key. Labels A, B, A, A with p = 1,
// none, 2, 3 leave B and then A with p = 3. Entries without a label share the empty key, so only
// the last of them stays.
TEST(DedupeAppended, KeepsTheLastOfEqualKeysInOrder) {
    const DedupeCase cases[] = {
        {"last of three",
         "<stk label=\"A\" p=\"1\"/><stk label=\"B\"/><stk label=\"A\" p=\"2\"/><stk label=\"A\" p=\"3\"/>",
         4,
         {"stk label=B", "stk label=A p=3"}},
        {"keyless entries are equal", "<stk p=\"1\"/><stk label=\"B\"/><x p=\"2\"/>", 3, {"stk label=B", "x p=2"}},
        {"empty label equals no label", "<stk label=\"\"/><stk/>", 2, {"stk"}},
        {"case matters", "<stk label=\"a\"/><stk label=\"A\"/>", 2, {"stk label=a", "stk label=A"}},
        {"blanks matter", "<stk label=\"A \"/><stk label=\"A\"/>", 2, {"stk label=A ", "stk label=A"}},
        // Only the first n children take part.
        {"n below the count",
         "<stk label=\"A\"/><stk label=\"A\"/><stk label=\"A\"/>",
         2,
         {"stk label=A", "stk label=A"}},
        {"n of one", "<stk label=\"A\"/><stk label=\"A\"/>", 1, {"stk label=A", "stk label=A"}},
    };
    for (const DedupeCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree tree = poolTree(c.pool);
        int calls = 0;
        dedupeAppended(tree, kPool, PoolFormat::Dzh, c.n, [&calls] { ++calls; });
        EXPECT_EQ(entriesOf(tree, kPool), c.expected);
    }
}

struct IntersectCase {
    const char* name;
    PoolFormat format;
    std::string target;
    std::string source;
    int targetCount;  // -1: the child count
    int sourceCount;
    std::vector<std::string> expected;
};

// A target entry stays when the source holds its key, and nothing is brought over. A count of 0 on
// either side leaves the target as it is. A Tdx source header counts as a child but gives no key:
// if it did, its empty key would keep the bare <stk/>. A lone header therefore makes the count 1
// with no key to match, and the target's entries go.
TEST(IntersectWithSource, KeepsTargetEntriesWhoseKeyTheSourceHolds) {
    const IntersectCase cases[] = {
        {"by label",
         PoolFormat::Dzh,
         "<a label=\"X\"/><b label=\"Y\"/>",
         "<c label=\"Y\" p=\"9\"/>",
         -1,
         -1,
         {"b label=Y"}},
        {"no source entries", PoolFormat::Dzh, "<a label=\"X\"/>", "", -1, 0, {"a label=X"}},
        {"no target entries counted", PoolFormat::Dzh, "<a label=\"X\"/>", "<c label=\"Y\"/>", 0, -1, {"a label=X"}},
        {"tdx header always stays",
         PoolFormat::Tdx,
         "<hdr setcode=\"5\"/><stk setcode=\"0\" code=\"X\"/>",
         "<stk setcode=\"0\" code=\"Y\"/>",
         -1,
         -1,
         {"hdr setcode=5"}},
        {"tdx header only in source",
         PoolFormat::Tdx,
         "<stk/><stk setcode=\"0\" code=\"Y\"/>",
         "<hdr/><stk setcode=\"0\" code=\"Y\"/>",
         -1,
         -1,
         {"stk setcode=0 code=Y"}},
        {"a lone source header still counts for the rule",
         PoolFormat::Tdx,
         "<stk setcode=\"0\" code=\"Y\"/>",
         "<hdr/>",
         -1,
         -1,
         {}},
    };
    for (const IntersectCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree target = poolTree(c.target);
        XmlTree source = poolTree(c.source);
        // The child count includes a header, so a Tdx pool with a header and one stock gives 2.
        const int t = c.targetCount < 0 ? target.childCount(kPool) : c.targetCount;
        const int s = c.sourceCount < 0 ? source.childCount(kPool) : c.sourceCount;
        // The same path serves twice because both trees come from poolTree; they are still two
        // separate trees, and only the target is checked afterwards.
        intersectWithSource(target, source, kPool, kPool, c.format, t, s);
        EXPECT_EQ(entriesOf(target, kPool), c.expected);
    }
}

}  // namespace
}  // namespace tessivar
