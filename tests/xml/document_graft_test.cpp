// Entries of another document written into a text without being copied into the document: the text
// is the copies' text, and the save's check passes over them only where their reading is certain.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/document.h"
#include "xml/document_graft.h"
#include "xml/document_reader.h"

namespace tessivar {
namespace {

Document readText(std::string_view text) {
    Document doc;
    EXPECT_TRUE(readDocument(doc, std::string(text), TagPath::General).ok()) << text;
    return doc;
}

constexpr std::array<std::string_view, 2> kNames = {"a", "b"};

// Every element under the source's root, carrying a and b where it has them.
struct Picked {
    std::vector<NodeId> elements;
    std::vector<Grafts::Pick> picks;
    Grafts grafts;
};

Picked graftsFrom(const Document& target, const Document& source, std::string_view name = "e") {
    Picked p;
    for (NodeId e = source.firstChild(source.root()); e != kNoNode; e = source.nextSibling(e)) {
        p.elements.push_back(e);
        for (const std::string_view field : kNames) {
            const std::ptrdiff_t i = source.findAttribute(e, field);
            p.picks.push_back(i < 0 ? Grafts::kNoPick : static_cast<Grafts::Pick>(i));
        }
    }
    p.grafts = {target.firstChild(target.root()), name, &source, p.elements, kNames, p.picks, {}, {}};
    return p;
}

// The same entries copied into the target, as the whole check sees them.
std::string copiedText(std::string_view target, const Document& source, const Picked& p) {
    Document doc = readText(target);
    const NodeId parent = doc.firstChild(doc.root());
    for (std::size_t k = 0; k < p.elements.size(); ++k) {
        const NodeId copy = doc.appendChild(parent, p.grafts.name, {}, false);
        for (std::size_t f = 0; f < kNames.size(); ++f) {
            const Grafts::Pick pick = p.picks[k * kNames.size() + f];
            if (pick != Grafts::kNoPick) {
                doc.addNewAttribute(copy, kNames[f], source.attributeValue(p.elements[k], pick));
            }
        }
    }
    std::string out;
    EXPECT_EQ(renderChecked(doc, target.size(), {}, out), RenderStatus::Ok);
    return out;
}

struct GraftCase {
    const char* what;
    std::string_view target;  // the grafts go under the root's first child
    std::string_view source;
};

TEST(Grafts, WriteTheTextOfTheirCopies) {
    const GraftCase cases[] = {
        {"after children", "<r><p><x/></p><q/></r>", "<s><e a=\"1\" b=\"2\"/><e b=\"3\" c=\"4\"/></s>"},
        {"into an empty element", "<r><p/></r>", "<s><e a=\"1\"/></s>"},
        {"after text", "<r><p>t</p></r>", "<s><e a=\"\xB0\xA1\"/></s>"},
        {"after a CDATA text", "<r><p><![CDATA[<t>]]></p></r>", "<s><e/></s>"},
        {"none at all", "<r><p/></r>", "<s/>"},
        {"after a child with text of its own", "<r><p><x>t</x></p></r>", "<s><e a=\"1\"/></s>"},
        {"none, after children of the document only", "<r><p><x a=\"1\"/><y/></p><q/></r>", "<s/>"},
    };
    for (const GraftCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Document target = readText(c.target);
        const Document source = readText(c.source);
        const Picked p = graftsFrom(target, source);
        std::string text;
        RenderStatus status = RenderStatus::NotReadBack;
        ASSERT_TRUE(renderGrafted(target, p.grafts, c.target.size(), {}, text, status));
        EXPECT_EQ(status, RenderStatus::Ok);
        EXPECT_EQ(text, copiedText(c.target, source, p));
    }
}

TEST(Grafts, LeaveToTheWholeCheckWhatTheyCannotProve) {
    // Values as an edit stores them: a code list's texts reach a pool this way.
    const std::string_view values[] = {
        "x\xB0",   // a two-byte character cut off at the end takes the closing quote
        "x\"y",    // a quote
        "x>y",     // markup
        "x&amp;",  // a reference
        "x\ty",    // a control byte
    };
    const Document target = readText("<r><p/></r>");
    for (const std::string_view value : values) {
        SCOPED_TRACE(value);
        Document source = readText("<s><e/></s>");
        ASSERT_TRUE(source.addAttribute(source.firstChild(source.root()), "a", value, TextForm::Stored));
        const Picked p = graftsFrom(target, source);
        std::string text = "untouched";
        RenderStatus status = RenderStatus::Ok;
        EXPECT_FALSE(renderGrafted(target, p.grafts, 11, {}, text, status));
        EXPECT_EQ(text, "untouched");
    }
    const Document source = readText("<s><e a=\"1\"/></s>");
    std::string text;
    RenderStatus status = RenderStatus::Ok;
    EXPECT_FALSE(renderGrafted(target, graftsFrom(target, source, "e f").grafts, 11, {}, text, status));

    // A comment marker anywhere in the text would move the passage when the check cuts comments out.
    Document marked = readText("<r><p/><q/></r>");
    marked.appendChild(marked.firstChild(marked.root()), "m", "<!--", true);
    EXPECT_FALSE(renderGrafted(marked, graftsFrom(marked, source).grafts, 11, {}, text, status));
}

// Entries are copied as the source's own bytes only where those are exactly what the writer would
// write; the text then needs nothing of the source but its bytes, even held by another string.
TEST(Grafts, StandVerbatimOnlyAsTheWriterWritesThem) {
    const Document target = readText("<r><p><x/></p></r>");
    const std::string_view proved[] = {
        "<s><e a=\"1\" b=\"2\"/><e b=\"3\"/><e/></s>",
        "<s>\r\n\t<e a=\"\xB0\xA1\"/>\r\n\t<e a=\"\" b=\"x\"/>\r\n</s>",
    };
    for (const std::string_view text : proved) {
        SCOPED_TRACE(text);
        Document source = readText(text);
        Picked p = graftsFrom(target, source);
        const std::string expected = copiedText("<r><p><x/></p></r>", source, p);
        std::vector<Grafts::Bytes> storage;
        ASSERT_TRUE(proveVerbatim(p.grafts, storage));
        const std::string kept = source.takeText();
        p.grafts.from = nullptr;
        p.grafts.fromText = kept;
        std::string out;
        RenderStatus status = RenderStatus::NotReadBack;
        ASSERT_TRUE(renderGrafted(target, p.grafts, 18, {}, out, status));
        EXPECT_EQ(status, RenderStatus::Ok);
        EXPECT_EQ(out, expected);
    }
    const std::string_view refused[] = {
        "<s><e a=\"1\" c=\"4\"/></s>",           // an attribute the copy leaves out
        "<s><e b=\"2\" a=\"1\"/></s>",           // the fields in another order
        "<s><e a='1'/></s>",                     // other quotes
        "<s><e  a=\"1\"/></s>",                  // more space
        "<s><e a=\"1\" /></s>",                  // space before the end
        "<s><e a=\"1\"></e></s>",                // an end tag
        "<s><e a/></s>",                         // a bare name, whose value the reader makes
        "<s><f a=\"1\"/></s>",                   // another element name than the copies'
        "<s><e a=\"1\"/><e a=\"x&amp;\"/></s>",  // a value that does not read as written
    };
    for (const std::string_view text : refused) {
        SCOPED_TRACE(text);
        const Document source = readText(text);
        Picked p = graftsFrom(target, source);
        std::vector<Grafts::Bytes> storage;
        EXPECT_FALSE(proveVerbatim(p.grafts, storage));
        EXPECT_TRUE(p.grafts.verbatim.empty());
    }
}

// A passage is passed over only where the reader would start on a tag; what it holds is the writer's
// to prove, and what is outside it is read against the original.
TEST(ProvedPassage, PassesOverOnlyAtATag) {
    const Document original = readText("<r><p/></r>");
    const std::string text = "<r><p/><x/></r>";
    const std::size_t at = text.find("<x/>");
    std::string bytes = text;
    EXPECT_TRUE(readsBackAs(bytes, original, {at, at + 4}));
    EXPECT_EQ(bytes, text);
    bytes = text;
    EXPECT_FALSE(readsBackAs(bytes, original, {at + 1, at + 4})) << "inside a tag";
    bytes = text;
    EXPECT_FALSE(readsBackAs(bytes, original, {at, at})) << "the passage's element is read against the original";
    bytes = text;
    const NodeId p = original.firstChild(original.root());
    EXPECT_FALSE(readsBackAs(bytes, original, {at, at + 4, p, kNoNode})) << "reached expecting another element";

    // The original's elements in the passage are passed over with it.
    const std::string twoChildren = "<r><p/><x/></r>";
    bytes = twoChildren;
    const Document withX = readText(twoChildren);
    const std::size_t from = twoChildren.find("<p/>");
    EXPECT_TRUE(readsBackAs(bytes, withX, {from, twoChildren.find("</r>"), withX.firstChild(withX.root()), kNoNode}));
}

}  // namespace
}  // namespace tessivar
