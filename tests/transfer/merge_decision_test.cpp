// What each mode keeps of the target pool and brings of the source, on loaded trees: the header
// child's rule, the key read (a missing attribute is the empty text), source wins, order kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pools/pool_view.h"
#include "transfer/merge_decision.h"
#include "transfer/transfer_fixture.h"

namespace tessivar {
namespace {

using testing::entriesOf;

// One pool as the root's only child, so its path is @1/@1.
XmlTree poolTree(const std::string& children) {
    XmlTree tree;
    // Wrapped in one pool, so kPool finds the children in the target and the source alike.
    const std::string text = "<root><pool id=\"1\">" + children + "</pool></root>";
    // The text is printed on failure, which shows a case whose XML is malformed.
    EXPECT_TRUE(tree.load(XmlBytes(text))) << text;
    return tree;
}

const char* const kPool = "@1/@1";

struct MergeCase {
    const char* name;
    PoolFormat format;
    MergeMode mode;
    std::string target;
    std::string source;
    // Entries in pool order, attributes in stored order. One brought from the source has only the
    // format's fields in the format's order, so extra, label, p becomes "p=1 label=A". One kept
    // from the target is left alone and may still read "label=Y p=2".
    std::vector<std::string> expected;
};

// Runs one merge as far as the resulting entries: load both trees, view the pools, decide, count
// if asked, then apply.
std::vector<std::string> merged(const MergeCase& c, std::size_t* counted = nullptr) {
    XmlTree target = poolTree(c.target);
    XmlTree source = poolTree(c.source);
    // The views are made from the local trees, so both trees have to stay in scope until the merge
    // is applied.
    const PoolView targetView = viewPath(target, kPool, c.format);
    const PoolView sourceView = viewPath(source, kPool, c.format);
    // Decided from both pools before either is changed; the edit itself is left to applyMerge.
    const MergeDecision decision = decideMerge(c.mode, targetView, sourceView);
    // Counted before applyMerge, while targetView still shows the pool the decision was made on.
    if (counted != nullptr) {
        *counted = countAfter(targetView, decision);
    }
    applyMerge(target.document(), targetView.pool(), sourceView, decision);
    return entriesOf(target, kPool);
}

// Overwrite drops the target's entries but a Tdx header, which is a first child not named exactly
// "stk", and brings the source's stocks with their duplicates. Intersect brings nothing and keeps
// the target entries whose key the source holds, duplicates too. A source without children leaves
// the target unchanged, but a lone source header counts as a child without giving a key, so the
// stocks go.
TEST(MergeDecision, KeepsAndBringsWhatEachModeSays) {
    // Append treats the target followed by the source as one row and keeps the last entry of each
    // key. Target codes 1 (old) and 2 with source codes 3 and 1 (new) give 2, 3, 1 (new). The
    // target's header takes part with its own two texts: a header without them has the empty key
    // and goes when a keyless entry follows. The source's header is left out.
    const MergeCase cases[] = {
        // 覆盖
        {"overwrite keeps a tdx header only",
         PoolFormat::Tdx,
         MergeMode::Overwrite,
         "<hdr/><stk code=\"1\"/><stk code=\"2\"/>",
         "<stk setcode=\"0\" code=\"9\"/>",
         {"hdr", "stk setcode=0 code=9"}},
        {"overwrite: tdx first is stk, a later non-stk goes",
         PoolFormat::Tdx,
         MergeMode::Overwrite,
         "<stk/><hdr/>",
         "",
         {}},
        {"overwrite: STK is no stock entry", PoolFormat::Tdx, MergeMode::Overwrite, "<STK/><stk/>", "", {"STK"}},
        {"overwrite: dzh has no header", PoolFormat::Dzh, MergeMode::Overwrite, "<hdr/><x/><stk/>", "", {}},
        {"overwrite keeps the source's duplicates and never its header",
         PoolFormat::Tdx,
         MergeMode::Overwrite,
         "",
         "<hdr code=\"h\"/><stk code=\"1\"/><stk code=\"1\"/>",
         {"stk code=1", "stk code=1"}},
        {"overwrite copies only the fields, in the format's order",
         PoolFormat::Dzh,
         MergeMode::Overwrite,
         "<stk label=\"old\"/>",
         "<stk extra=\"x\" label=\"A\" p=\"1\"/>",
         {"stk p=1 label=A"}},
        // 追加
        {"append: last of three equal keys",
         PoolFormat::Dzh,
         MergeMode::Append,
         "<stk label=\"A\" p=\"1\"/><stk label=\"B\"/><stk label=\"A\" p=\"2\"/><stk label=\"A\" p=\"3\"/>",
         "",
         {"stk label=B", "stk label=A p=3"}},
        {"append: keyless entries are equal",
         PoolFormat::Dzh,
         MergeMode::Append,
         "<stk p=\"1\"/><stk label=\"B\"/><x p=\"2\"/>",
         "",
         {"stk label=B", "x p=2"}},
        {"append: empty label equals no label",
         PoolFormat::Dzh,
         MergeMode::Append,
         "<stk label=\"\"/><stk/>",
         "",
         {"stk"}},
        {"append: case and blanks matter",
         PoolFormat::Dzh,
         MergeMode::Append,
         "<stk label=\"a\"/><stk label=\"A \"/>",
         "<stk label=\"A\"/>",
         {"stk label=a", "stk label=A ", "stk label=A"}},
        {"append: the source wins, in its order",
         PoolFormat::Tdx,
         MergeMode::Append,
         "<stk setcode=\"0\" code=\"1\" inprice=\"old\"/><stk setcode=\"0\" code=\"2\"/>",
         "<stk setcode=\"0\" code=\"3\"/><stk setcode=\"0\" code=\"1\" inprice=\"new\"/>",
         {"stk setcode=0 code=2", "stk setcode=0 code=3", "stk setcode=0 code=1 inprice=new"}},
        {"append: a header goes when a later entry has its two texts",
         PoolFormat::Tdx,
         MergeMode::Append,
         "<hdr setcode=\"0\" code=\"1\"/><stk setcode=\"0\" code=\"2\"/>",
         "<stk setcode=\"0\" code=\"1\"/>",
         {"stk setcode=0 code=2", "stk setcode=0 code=1"}},
        {"append: a header without key texts goes before a keyless entry",
         PoolFormat::Tdx,
         MergeMode::Append,
         "<hdr/>",
         "<stk inprice=\"x\"/>",
         {"stk inprice=x"}},
        {"append: the source's header is never carried",
         PoolFormat::Tdx,
         MergeMode::Append,
         "<hdr/>",
         "<shdr setcode=\"0\" code=\"1\"/><stk setcode=\"0\" code=\"2\"/>",
         {"hdr", "stk setcode=0 code=2"}},
        {"append: keys compare unescaped",
         PoolFormat::Dzh,
         MergeMode::Append,
         "<stk label=\"it's\" p=\"1\"/>",
         "<stk label=\"it&apos;s\" p=\"2\"/>",
         {"stk p=2 label=it&apos;s"}},
        // 交集
        {"intersect by label",
         PoolFormat::Dzh,
         MergeMode::Intersect,
         "<a label=\"X\"/><b label=\"Y\"/><b label=\"Y\" p=\"2\"/>",
         "<c label=\"Y\" p=\"9\"/>",
         {"b label=Y", "b label=Y p=2"}},
        {"intersect: a source without children changes nothing",
         PoolFormat::Dzh,
         MergeMode::Intersect,
         "<a label=\"X\"/>",
         "",
         {"a label=X"}},
        {"intersect: the tdx header always stays",
         PoolFormat::Tdx,
         MergeMode::Intersect,
         "<hdr setcode=\"5\"/><stk setcode=\"0\" code=\"X\"/>",
         "<stk setcode=\"0\" code=\"Y\"/>",
         {"hdr setcode=5"}},
        {"intersect: the source's header is no key",
         PoolFormat::Tdx,
         MergeMode::Intersect,
         "<stk/><stk setcode=\"0\" code=\"Y\"/>",
         "<hdr/><stk setcode=\"0\" code=\"Y\"/>",
         {"stk setcode=0 code=Y"}},
        {"intersect: a lone source header still counts as a child",
         PoolFormat::Tdx,
         MergeMode::Intersect,
         "<stk setcode=\"0\" code=\"Y\"/>",
         "<hdr/>",
         {}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t counted = 0;
        const std::vector<std::string> entries = merged(c, &counted);
        EXPECT_EQ(entries, c.expected);
        // The count the history records comes from the decision, before it is applied.
        std::size_t header = 0;
        // The test's own header rule, applied to the result: Tdx only, first entry not starting
        // with "stk". Case matters, so "STK" counts as a header. In a Dzh pool an entry such as "a
        // label=X" is an ordinary one.
        if (c.format == PoolFormat::Tdx && !entries.empty() && entries.front().rfind("stk", 0) != 0) {
            header = 1;
        }
        // The count leaves the header out: "hdr" and "stk setcode=0 code=9" are two entries, and 1
        // is expected.
        EXPECT_EQ(counted, entries.size() - header);
    }
}

TEST(MergeDecision, KeyReaderTakesTheIdentityWhereverItStands) {
    XmlTree tree = poolTree(
        "<stk now=\"1\" code=\"A\" setcode=\"0\" label=\"L\"/><hdr/><stk code=\"a&amp;b\"/><stk label=\"&quot;\"/>");
    // Two views of the same tree, so each entry's key can be read under both formats and compared
    // side by side.
    const PoolView tdx = viewPath(tree, kPool, PoolFormat::Tdx);
    const PoolView dzh = viewPath(tree, kPool, PoolFormat::Dzh);
    KeyReader tdxKey(tdx);
    KeyReader dzhKey(dzh);
    std::vector<std::string> texts;
    // Walks all children, header included. The nodes are found through the tdx view, but dzhKey
    // can take them too because both views lie on one document.
    for (NodeId e = tree.document().firstChild(tdx.pool()); e != kNoNode; e = tree.document().nextSibling(e)) {
        const KeyView t = tdxKey(e);
        const KeyView d = dzhKey(e);
        // Copied into a string within the same pass, so the result does not depend on how long the
        // key views stay valid.
        texts.push_back(std::string(t.first) + "|" + std::string(t.second) + " " + std::string(d.first) + "|" +
                        std::string(d.second));
    }
    // The Tdx key, a blank, then the Dzh key. The first entry gives setcode and code as "0|A" and
    // the label as "|L", though the attributes stand in another order. The header has none of them
    // and gives empty texts. Values come unescaped: a&amp;b is read as a&b.
    EXPECT_EQ(texts, (std::vector<std::string>{"0|A |L", "| |", "|a&b |", "| |\""}));
}

}  // namespace
}  // namespace tessivar
