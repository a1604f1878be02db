/*
 * Loads small documents into XmlTree, reads or edits them at a path, and checks the value returned
 * or the whole tree as treeText prints it. A path step is a name or a one-based "@n" position, and
 * the same tree is often read again after an edit, so the order of statements inside a test
 * matters. Output arguments start with a marker such as "kept" or 7, which shows that a failing
 * call leaves them untouched. Document text is passed as XmlBytes or through loadText and
 * loadKeepingBytes, while a plain string given to load is a file path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "path_cases.h"
#include "tree_text.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

using testing::treeText;

using testing::kDocument;
using testing::kPaths;
using testing::PathCase;

TEST(NodePath, FindsElement) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(kDocument)));
    for (const PathCase& c : kPaths) {
        std::string id = "kept";
        const bool ok = tree.getAttribute(c.path, "id", id);
        // A null id marks a path that must lead nowhere. getAttribute and find are both asked, so
        // the two cannot disagree about which paths resolve.
        if (c.id == nullptr) {
            EXPECT_FALSE(ok) << c.path;
            EXPECT_EQ(id, "kept") << c.path;
            EXPECT_EQ(tree.find(c.path), kNoNode) << c.path;
        } else {
            EXPECT_TRUE(ok) << c.path;
            EXPECT_EQ(id, c.id) << c.path;
        }
    }
}

TEST(NodePath, SlashAsSecondByteDoesNotSplit) {
    // "\x81/" is one two-byte character whose second byte is "/", so the child's name is "\x81/x".
    XmlTree tree;
    // The hex escape ends at the slash, which is no hex digit, so the literal holds byte 0x81
    // followed by "/". Had the reader taken that slash for markup, the tag would not parse as one
    // element with the attribute k.
    ASSERT_TRUE(tree.load(XmlBytes("<r><\x81/x k=\"1\"/><y/></r>")));
    std::string value;
    EXPECT_TRUE(tree.getAttribute("r/\x81/x", "k", value));
    EXPECT_EQ(value, "1");
    EXPECT_EQ(tree.nodeName("r/\x81/x"), "\x81/x");
    // Position 2 is y only if the child before it was read as a single element.
    EXPECT_EQ(tree.nodeName("@1/@2"), "y");
}

TEST(XmlTree, EmptyTreeFailsEverything) {
    XmlTree tree;
    EXPECT_FALSE(tree.loaded());
    // The failed load comes first on purpose: the calls below then also show that it left nothing
    // behind.
    EXPECT_FALSE(tree.load("/no/such/folder/file.xml"));
    int count = 7;
    EXPECT_FALSE(tree.getChildCount("@1/", count));
    EXPECT_EQ(count, 7);
    bool ok = true;
    // Zero is also the true count of an element without children, so only ok tells a failure
    // apart. It starts as true to prove that the call writes it.
    EXPECT_EQ(tree.childCount("@1/", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(tree.nodeName("@1", &ok), "");
    EXPECT_FALSE(ok);
    std::string value = "kept";
    EXPECT_FALSE(tree.getAttribute("@1", "@1", value));
    EXPECT_EQ(value, "kept");
    EXPECT_FALSE(tree.addAttribute("@1", "x", "1"));
    EXPECT_FALSE(tree.appendChild("@1", "stk", ""));
    EXPECT_FALSE(tree.removeNode("@1/@1"));
    EXPECT_FALSE(tree.removeChildren("@1", {}));
    EXPECT_EQ(tree.find("@1"), kNoNode);
    EXPECT_EQ(tree.root(), kNoNode);
    EXPECT_FALSE(tree.clear());
}

TEST(XmlTree, LoadAndClear) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes("<a><b/></a>")));
    EXPECT_TRUE(tree.loaded());
    // A failed load leaves the tree empty, not holding the old document.
    EXPECT_FALSE(tree.load(XmlBytes("<a>")));
    EXPECT_FALSE(tree.loaded());
    EXPECT_EQ(tree.childCount("@1"), 0);
    ASSERT_TRUE(tree.load(XmlBytes("<x/>")));
    // clear answers whether there was a document to drop: true here, false when called again on
    // the emptied tree.
    EXPECT_TRUE(tree.clear());
    EXPECT_FALSE(tree.clear());
    EXPECT_FALSE(tree.loaded());
}

// The front ends tell a damaged file by its place and a file they could not read by other words: the
// answer must be that of the last load, whichever way it came, and survive a move.
TEST(XmlTree, KeepsTheLastLoadsFault) {
    XmlTree tree;
    EXPECT_FALSE(tree.loadText("<a>\n<b></a>"));
    EXPECT_EQ(tree.lastParse().status, ParseStatus::WrongEndTag);
    EXPECT_EQ(tree.lastParse().at, (TextPosition{2, 4}));
    XmlTree moved = std::move(tree);
    EXPECT_EQ(moved.lastParse().at, (TextPosition{2, 4}));

    EXPECT_FALSE(moved.loadKeepingBytes("<!--\n\n--><a> > </a>"));
    EXPECT_EQ(moved.lastParse().at, (TextPosition{3, 8}));
    EXPECT_TRUE(moved.loadedBytes().empty());

    ASSERT_TRUE(moved.load(XmlBytes("<a/>")));
    EXPECT_TRUE(moved.lastParse().ok());
    EXPECT_FALSE(moved.load(XmlBytes("<a>")));
    EXPECT_TRUE(moved.lastParse().placed());
    // Clearing drops the fault along with the document, so a stale place cannot be reported
    // afterwards.
    moved.clear();
    EXPECT_FALSE(moved.lastParse().placed());

    // This leaves a placed fault behind, which the file load on the next line has to erase even
    // though it never gets as far as parsing.
    EXPECT_FALSE(moved.load(XmlBytes("<a>")));
    EXPECT_FALSE(moved.load(std::string("/no/such/folder/pool.xml")));
    EXPECT_FALSE(moved.lastParse().placed()) << "a file that was never read has no place of fault";
}

TEST(XmlTree, Counts) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(kDocument)));
    int count = -1;
    EXPECT_TRUE(tree.getChildCount("@1", count));
    EXPECT_EQ(count, 3);
    count = -1;
    // A trailing slash names the same element as the path without it.
    EXPECT_TRUE(tree.getChildCount("@1/", count));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(tree.getChildCount("@1/@2/", count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(tree.getChildCount("@1/@1", count));
    EXPECT_EQ(count, 0);
    count = 9;
    // The first child has no children, as the zero above shows, so a step below it finds nothing
    // and count keeps its 9.
    EXPECT_FALSE(tree.getChildCount("@1/@1/@1/", count));
    EXPECT_EQ(count, 9);
    bool ok = false;
    EXPECT_EQ(tree.childCount("a/c", &ok), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tree.childCount("@1/@9", &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(XmlTree, NodeNameUnescapes) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes("<r><a&amp;b/><c/><d/><e/></r>")));
    EXPECT_EQ(tree.nodeName("@1/@1"), "a&b");
    bool ok = true;
    // The root has four children, so position 5 is the first one past the end.
    EXPECT_EQ(tree.nodeName("@1/@5", &ok), "");
    EXPECT_FALSE(ok);
}

// attrName is either a name or "@" with a one-based position among the attributes.
struct AttributeCase {
    std::string_view attrName;
    const char* value;  // nullptr: not found, the value argument kept
};

TEST(XmlTree, GetAttribute) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(
        "<a one=\"A&amp;B\" two=\"&quote;q&quote;\" ref=\"&#65;\" empty=\"\" @x=\"at\" gbk=\"\xD7\xB4&lt;\"/>")));
    // The element has six attributes, so "@6" is the last and "@7" is past the end. A leading "@"
    // always means a position: "@x" fails although an attribute of that name exists. Leading zeros
    // are accepted and names are case-sensitive. Named entities are unescaped, here also the
    // spelling "&quote;", but the numeric reference "&#65;" comes back as it stands.
    const AttributeCase cases[] = {
        {"one", "A&B"},  {"two", "\"q\""}, {"ref", "&#65;"},     {"empty", ""},
        {"@1", "A&B"},   {"@2", "\"q\""},  {"@02", "\"q\""},     {"@6", "\xD7\xB4<"},  // 状<
        {"@7", nullptr}, {"@0", nullptr},  {"@", nullptr},       {"@-1", nullptr},
        {"@x", nullptr}, {"ONE", nullptr}, {"missing", nullptr}, {"", nullptr},
    };
    for (const AttributeCase& c : cases) {
        std::string value = "kept";
        const bool ok = tree.getAttribute("@1", c.attrName, value);
        EXPECT_EQ(ok, c.value != nullptr) << c.attrName;
        EXPECT_EQ(value, c.value != nullptr ? c.value : "kept") << c.attrName;
    }
}

TEST(XmlTree, AddAttribute) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes("<a><stk code=\"1\"/></a>")));
    EXPECT_FALSE(tree.addAttribute("@1/@1", "code", "2"));  // never changes an existing one
    EXPECT_TRUE(tree.addAttribute("@1/@1", "name", "A&B"));
    // The value is plain text, so its ampersand is escaped for storage and "&#65;" becomes
    // "&amp;#65;". Stored unescaped, it would turn into a character reference in the saved file.
    EXPECT_TRUE(tree.addAttribute("@1/@1", "ref", "&#65;"));
    EXPECT_TRUE(tree.addAttribute("@1/@1", "empty", ""));
    EXPECT_FALSE(tree.addAttribute("@1/@1", "", "x"));
    // An empty path names no element, not even the root.
    EXPECT_FALSE(tree.addAttribute("", "x", "x"));
    EXPECT_FALSE(tree.addAttribute("@1/@2", "x", "x"));
    EXPECT_EQ(treeText(tree, tree.find("@1/@1")), "stk[code=1 name=A&amp;B ref=&amp;#65; empty=]");
    std::string value;
    EXPECT_TRUE(tree.getAttribute("@1/@1", "name", value));
    EXPECT_EQ(value, "A&B");
    EXPECT_TRUE(tree.getAttribute("@1/@1", "empty", value));
    EXPECT_EQ(value, "");
}

TEST(XmlTree, AppendChild) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes("<a><cells><x/><y/></cells></a>")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tree.appendChild("@1/@1", "stk", ""));
    }
    EXPECT_EQ(tree.childCount("@1/@1"), 5);
    // New children go after the existing ones: x and y hold positions 1 and 2, so the first stk is
    // at 3.
    EXPECT_EQ(tree.nodeName("@1/@1/@3"), "stk");
    EXPECT_TRUE(tree.addAttribute("@1/@1/@3", "code", "600000"));
    EXPECT_TRUE(tree.appendChild("@1", "t", "a<b"));
    // With the last argument true the content becomes a CDATA section and keeps its raw "<", where
    // the line above stores "&lt;". treeText marks such a section with "!".
    EXPECT_TRUE(tree.appendChild("@1", "c", "a<b", true));
    EXPECT_FALSE(tree.appendChild("@1", "", "x"));
    EXPECT_FALSE(tree.appendChild("@1/@9", "x", ""));
    EXPECT_EQ(treeText(tree), "a(cells(x,y,stk[code=600000],stk,stk),t{a&lt;b},c!{a<b})");
}

TEST(XmlTree, RemoveNode) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(kDocument)));
    // The root cannot be removed, however the path spells it.
    EXPECT_FALSE(tree.removeNode("@1"));
    EXPECT_FALSE(tree.removeNode("@1/"));
    EXPECT_FALSE(tree.removeNode("a"));
    EXPECT_FALSE(tree.removeNode(""));
    EXPECT_FALSE(tree.removeNode("@1/@4"));
    EXPECT_FALSE(tree.removeNode("@1//@1"));
    // None of the refused calls above may have removed anything.
    EXPECT_EQ(tree.childCount("@1"), 3);
    EXPECT_TRUE(tree.removeNode("@1/@2/"));
    EXPECT_EQ(treeText(tree), "a[id=a](b[id=b1],b[id=b2])");
    // Two children are named b, and a name step takes the first, so b1 goes and b2 stays.
    EXPECT_TRUE(tree.removeNode("a/b"));
    EXPECT_EQ(treeText(tree), "a[id=a](b[id=b2])");
}

TEST(XmlTree, RemoveChildrenMatchesRemovingOneByOne) {
    const std::string_view doc = "<r><p><s n=\"1\"/><s n=\"2\"/><s n=\"3\"><t/></s><s n=\"4\"/><s n=\"5\"/></p></r>";
    // One flag per child in document order, where nonzero means remove. Positions are those before
    // the call, so earlier removals do not shift later flags.
    const std::vector<std::uint8_t> flags = {1, 0, 1, 0, 1};
    XmlTree batch;
    XmlTree single;
    ASSERT_TRUE(batch.load(XmlBytes(doc)));
    ASSERT_TRUE(single.load(XmlBytes(doc)));
    EXPECT_TRUE(batch.removeChildren("@1/@1", flags));
    // Goes from the last child to the first, because each removal moves the later siblings up.
    // Going upwards, removing "@1" would make "@3" the child with n=4 instead of n=3. Stopping at
    // 1 also keeps the unsigned counter from wrapping below zero.
    for (std::size_t k = flags.size(); k >= 1; --k) {
        if (flags[k - 1] != 0) {
            ASSERT_TRUE(single.removeNode("@1/@1/@" + std::to_string(k)));
        }
    }
    EXPECT_EQ(treeText(batch), "r(p(s[n=2],s[n=4]))");
    EXPECT_EQ(treeText(batch), treeText(single));

    EXPECT_FALSE(batch.removeChildren("@1/@1", {1}));  // one flag per child
    EXPECT_FALSE(batch.removeChildren("@1/@5", {}));
    // Flags that remove nothing still count as success, as long as their number matches the two
    // children left.
    EXPECT_TRUE(batch.removeChildren("@1/@1", {0, 0}));
    EXPECT_EQ(batch.childCount("@1/@1"), 2);
}

TEST(XmlTree, MovedTreeKeepsDocument) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes("<a><b/></a>")));
    XmlTree other = std::move(tree);
    EXPECT_EQ(other.nodeName("@1/@1"), "b");
    XmlTree third;
    ASSERT_TRUE(third.load(XmlBytes("<z/>")));
    // Assigning over a loaded tree has to replace its document, so z must be gone.
    third = std::move(other);
    EXPECT_EQ(third.nodeName("@1/@1"), "b");
}

// The bytes a transfer compares with the file before replacing it are the bytes loaded, also where the
// document's own text had comments cut out of it; any other load keeps none.
TEST(XmlTree, KeepsTheLoadedBytes) {
    for (const std::string_view bytes :
         {std::string_view("<a x=\"1\"><b/></a>"), kDocument, std::string_view("<a><!x/><b/></a>")}) {
        SCOPED_TRACE(bytes);
        XmlTree tree;
        ASSERT_TRUE(tree.loadKeepingBytes(std::string(bytes)));
        EXPECT_EQ(tree.loadedBytes(), bytes);
        ASSERT_TRUE(tree.appendChild("@1", "added", "new text"));
        EXPECT_EQ(tree.loadedBytes(), bytes) << "edits leave them alone";
        // Taking the bytes also empties the tree, so whatever needs the document has to run before
        // this call.
        EXPECT_EQ(tree.takeLoadedBytes(), bytes);
        EXPECT_FALSE(tree.loaded());
        EXPECT_EQ(tree.loadedBytes(), "");

        // Loads with kept bytes first, so that the plain load after it has something to drop.
        ASSERT_TRUE(tree.loadKeepingBytes(std::string(bytes)));
        ASSERT_TRUE(tree.load(XmlBytes(bytes)));
        EXPECT_EQ(tree.loadedBytes(), "");
        EXPECT_FALSE(tree.loadKeepingBytes("<a>"));
        EXPECT_EQ(tree.loadedBytes(), "") << "a failed load keeps none";
    }
}

}  // namespace
}  // namespace tessivar
