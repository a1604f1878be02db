#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_text.h"
#include "nested_text.h"
#include "xml/document.h"
#include "xml/xml_escape.h"

namespace tessivar {
namespace {

using testing::documentText;

// The root a holds b, c and b; c holds d.
constexpr std::string_view kDocument =
    "<?xml version=\"1.0\"?>\r\n<!-- not a node -->\r\n"
    "<a id=\"a\">\r\n\t<b id=\"b1\"/>\r\n\t<c id=\"c\">\r\n\t\t<d id=\"d\"/>\r\n\t</c>\r\n\t<b id=\"b2\"/>\r\n</a>";

Document load(std::string_view text) {
    Document doc;
    EXPECT_TRUE(doc.read(std::string(text)).ok());
    return doc;
}

// A sibling with more children than childAt walks by their links: asking for its last child builds
// the child index of the whole document, so that the edits after it must keep the index right.
constexpr int kIndexedChildren = 17;
std::string manyChildren() {
    std::string text = "<q>";
    for (int i = 0; i < kIndexedChildren; ++i) {
        text += "<s/>";
    }
    return text + "</q>";
}
std::string manyChildrenText() {
    std::string text = "q(";
    for (int i = 0; i < kIndexedChildren; ++i) {
        text += i == 0 ? "s" : ",s";
    }
    return text + ")";
}
void buildChildIndex(const Document& doc, NodeId q) {
    ASSERT_NE(doc.childAt(q, kIndexedChildren - 1), kNoNode);
}

std::string id(const Document& doc, NodeId e) {
    if (e == kNoNode) {
        return "none";
    }
    const std::ptrdiff_t i = doc.findAttribute(e, "id");
    return i < 0 ? "?" : std::string(doc.attributeValue(e, static_cast<std::size_t>(i)));
}

TEST(DocumentQueries, LinksIndexAndLookups) {
    const Document doc = load(kDocument);
    const NodeId a = doc.root();
    EXPECT_EQ(doc.parent(a), kNoNode);
    EXPECT_EQ(doc.childCount(a), 3U);
    EXPECT_EQ(id(doc, doc.childAt(a, 0)), "b1");
    EXPECT_EQ(id(doc, doc.childAt(a, 1)), "c");
    EXPECT_EQ(id(doc, doc.childAt(a, 2)), "b2");
    EXPECT_EQ(doc.childAt(a, 3), kNoNode);
    EXPECT_EQ(id(doc, doc.nextSibling(doc.firstChild(a))), "c");
    EXPECT_EQ(id(doc, doc.findChild(a, "b")), "b1");  // the first of that name
    EXPECT_EQ(doc.findChild(a, "B"), kNoNode);
    const NodeId d = doc.childAt(doc.childAt(a, 1), 0);
    EXPECT_EQ(id(doc, d), "d");
    EXPECT_EQ(id(doc, doc.parent(d)), "c");
    EXPECT_EQ(doc.findAttribute(d, "ID"), -1);
}

// What a caller's text becomes in stored form; the same as escapeText gives.
const std::string_view kPlainTexts[] = {
    "", "plain 600000", "<>&'\"", "A&B", "&#65;", "\xD7\xB4<", "\x81&\x81<", "x\x81", "\x80&",
};

TEST(DocumentEdits, PlainTextsAreEscapedStoredOnesNot) {
    for (const std::string_view text : kPlainTexts) {
        Document doc = load("<r/>");
        const NodeId e = doc.appendChild(doc.root(), "n", text, false, TextForm::Plain);
        ASSERT_NE(e, kNoNode);
        EXPECT_EQ(doc.content(e), escapeText(text)) << text;
        EXPECT_TRUE(doc.addAttribute(e, "v", text, TextForm::Plain));
        EXPECT_EQ(doc.attributeValue(e, 0), escapeText(text)) << text;
        const NodeId cdata = doc.appendChild(doc.root(), "c", text, true, TextForm::Plain);
        EXPECT_EQ(doc.content(cdata), text);  // CDATA content is taken unchanged
        const NodeId stored = doc.appendChild(doc.root(), "s", text, false, TextForm::Stored);
        EXPECT_EQ(doc.content(stored), text);
    }
}

TEST(DocumentEdits, AddAttributeNeverChangesAnExistingOne) {
    Document doc = load("<a><stk code=\"1\" name=\"A&amp;B\"/></a>");
    const NodeId stk = doc.childAt(doc.root(), 0);
    EXPECT_FALSE(doc.addAttribute(stk, "code", "2"));
    EXPECT_FALSE(doc.addAttribute(stk, "name", "x", TextForm::Plain));
    EXPECT_TRUE(doc.addAttribute(stk, "A&B", "1", TextForm::Plain));
    EXPECT_FALSE(doc.addAttribute(stk, "A&amp;B", "2"));  // the same name once stored
    EXPECT_TRUE(doc.addAttribute(stk, "empty", ""));
    EXPECT_EQ(documentText(doc), "a(stk[code=1 name=A&amp;B A&amp;B=1 empty=])");
}

// An element's attributes stay in the order of their adding, also when another element got
// attributes in between; the same with addNewAttribute, which does not search for the name.
TEST(DocumentEdits, AttributesOfInterleavedElements) {
    for (const bool search : {true, false}) {
        Document doc = load("<r><x k=\"1\"/><y/></r>");
        const NodeId x = doc.childAt(doc.root(), 0);
        const NodeId y = doc.childAt(doc.root(), 1);
        for (int i = 0; i < 5; ++i) {
            for (const auto& [e, prefix] : {std::pair{x, "x"}, std::pair{y, "y"}}) {
                const std::string name = prefix + std::to_string(i);
                EXPECT_TRUE(search ? doc.addAttribute(e, name, std::to_string(i))
                                   : doc.addNewAttribute(e, name, std::to_string(i)));
            }
        }
        EXPECT_EQ(documentText(doc), "r(x[k=1 x0=0 x1=1 x2=2 x3=3 x4=4],y[y0=0 y1=1 y2=2 y3=3 y4=4])");
    }
}

TEST(DocumentEdits, CopiesFromAnotherDocumentOutliveIt) {
    Document target = load("<r><cells/></r>");
    const NodeId cells = target.childAt(target.root(), 0);
    {
        const Document source = load("<p><stk setcode=\"1\" code=\"600000\"/><stk code=\"\xD7\xB4&amp;\"/></p>");
        target.reserve(2, 3, 16);  // room for the copies changes nothing in them
        for (NodeId s = source.firstChild(source.root()); s != kNoNode; s = source.nextSibling(s)) {
            const NodeId copy = target.appendChild(cells, source.name(s), source.content(s), source.isCdata(s));
            for (std::uint32_t i = 0; i < source.attributeCount(s); ++i) {
                EXPECT_TRUE(target.addAttribute(copy, source.attributeName(s, i), source.attributeValue(s, i)));
            }
        }
    }
    EXPECT_EQ(documentText(target), "r(cells(stk[setcode=1 code=600000],stk[code=\xD7\xB4&amp;]))");
    // A text of the document itself is used where it stands.
    const NodeId again =
        target.appendChild(cells, target.name(cells), target.attributeValue(target.childAt(cells, 1), 0), false);
    EXPECT_EQ(documentText(target, again), "cells{\xD7\xB4&amp;}");
}

TEST(DocumentEdits, RemoveMovesLaterSiblingsUp) {
    Document doc = load(kDocument);
    const NodeId a = doc.root();
    EXPECT_FALSE(doc.remove(a));
    const NodeId c = doc.childAt(a, 1);
    EXPECT_TRUE(doc.remove(c));
    EXPECT_FALSE(doc.remove(c));  // already out
    EXPECT_EQ(documentText(doc), "a[id=a](b[id=b1],b[id=b2])");
    EXPECT_EQ(id(doc, doc.childAt(a, 1)), "b2");
    EXPECT_TRUE(doc.remove(doc.childAt(a, 1)));  // the last child: appending goes on after the first
    const NodeId n = doc.appendChild(a, "n", "", false);
    EXPECT_EQ(doc.childAt(a, 1), n);
    EXPECT_EQ(documentText(doc), "a[id=a](b[id=b1],n)");
    EXPECT_TRUE(doc.remove(doc.childAt(a, 0)));
    EXPECT_TRUE(doc.remove(n));
    EXPECT_EQ(doc.childCount(a), 0U);
    EXPECT_EQ(doc.write({{}, "", ""}), "<?xml version=\"1.0\" encoding=\"gb18030\"?><a id=\"a\"/>");
}

TEST(DocumentEdits, RemoveChildrenMatchesRemovingOneByOne) {
    const std::string text =
        "<r><p><s n=\"1\"/><s n=\"2\"/><s n=\"3\"><t/></s><s n=\"4\"/><s n=\"5\"/></p>" + manyChildren() + "</r>";
    const std::vector<std::uint8_t> flags = {1, 0, 1, 0, 1};
    // With the child index built first and without it: both must stay right.
    for (const bool indexFirst : {false, true}) {
        Document batch = load(text);
        Document single = load(text);
        const NodeId p = batch.firstChild(batch.root());
        if (indexFirst) {
            buildChildIndex(batch, batch.nextSibling(p));
        }
        EXPECT_FALSE(batch.removeChildren(p, {1}));  // one flag per child
        EXPECT_TRUE(batch.removeChildren(p, flags));
        const NodeId sp = single.firstChild(single.root());
        for (std::size_t k = flags.size(); k >= 1; --k) {
            if (flags[k - 1] != 0) {
                ASSERT_TRUE(single.remove(single.childAt(sp, k - 1)));
            }
        }
        EXPECT_EQ(documentText(batch), "r(p(s[n=2],s[n=4])," + manyChildrenText() + ")");
        EXPECT_EQ(documentText(batch), documentText(single));
        EXPECT_EQ(batch.write(), single.write());
        EXPECT_TRUE(batch.removeChildren(p, {0, 0}));
        const NodeId last = batch.appendChild(p, "z", "", false);
        EXPECT_EQ(batch.childAt(p, 2), last);
        EXPECT_TRUE(batch.removeChildren(p, {1, 1, 1}));
        EXPECT_EQ(documentText(batch), "r(p," + manyChildrenText() + ")");
    }
}

// Appends to several parents in turn once the index is built: each block outgrows its room and
// moves, and every position must still find its child.
TEST(DocumentEdits, ChildIndexFollowsInterleavedAppends) {
    Document doc = load("<r><a><x/></a><b/><c/>" + manyChildren() + "</r>");
    const NodeId parents[] = {doc.childAt(doc.root(), 0), doc.childAt(doc.root(), 1), doc.childAt(doc.root(), 2)};
    buildChildIndex(doc, doc.childAt(doc.root(), 3));
    std::vector<NodeId> expected[3] = {{doc.childAt(parents[0], 0)}, {}, {}};
    for (int i = 0; i < 300; ++i) {
        const int k = i % 3 == 2 && i % 7 != 0 ? 0 : i % 3;
        expected[k].push_back(doc.appendChild(parents[k], "stk", "", false));
        if (i % 50 == 49) {
            ASSERT_TRUE(doc.remove(expected[k][1]));
            expected[k].erase(expected[k].begin() + 1);
        }
    }
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(doc.childCount(parents[k]), expected[k].size());
        for (std::size_t i = 0; i < expected[k].size(); ++i) {
            EXPECT_EQ(doc.childAt(parents[k], i), expected[k][i]) << k << " " << i;
        }
    }
}

TEST(DocumentEdits, EditsOnAnEmptyDocumentFail) {
    Document doc;
    EXPECT_EQ(doc.appendChild(0, "stk", "", false), kNoNode);
    EXPECT_FALSE(doc.addAttribute(0, "x", "1"));
    EXPECT_FALSE(doc.remove(0));
    EXPECT_FALSE(doc.removeChildren(0, {}));
    EXPECT_EQ(doc.measure(), 0U);
}

constexpr std::size_t kDepth = 1000000;

using testing::nested;

// Each of these would overflow the stack if it recursed over the depth.
TEST(DocumentDepth, ReadWriteEditDiscard) {
    const std::string text = nested(kDepth);
    Document doc;
    ASSERT_TRUE(doc.read(text).ok());
    std::size_t depth = 1;
    NodeId e = doc.root();
    for (; doc.childCount(e) != 0; e = doc.childAt(e, 0)) {
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    const std::string expected = "<?xml version=\"1.0\" encoding=\"gb18030\"?>" + text.substr(0, (kDepth - 1) * 3) +
                                 "<a/>" + text.substr(kDepth * 3 + 4);
    EXPECT_TRUE(doc.write({{}, "", ""}) == expected);
    EXPECT_TRUE(doc.remove(doc.childAt(doc.root(), 0)));
    EXPECT_EQ(doc.write({{}, "", ""}), "<?xml version=\"1.0\" encoding=\"gb18030\"?><a/>");
    EXPECT_TRUE(doc.clear());

    std::string cut = text;
    cut.pop_back();  // the root's end tag is cut short
    EXPECT_EQ(doc.read(cut).status, ParseStatus::OpenAtEnd);
}

}  // namespace
}  // namespace tessivar
