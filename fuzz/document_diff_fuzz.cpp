// Holds the document reader and writer to readXmlText and writeXmlText, byte for byte: the same
// accept or reject, the same tree (names, attributes in order, contents, CDATA marks, structure) and
// the same written bytes for every writer option. The fast path for simple tags is held to the
// general rules the same way. Node paths drawn from the input must name the same element as
// XmlTree finds. Then a script of edits drawn from the input runs on both models, and their trees
// and texts must still agree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/document.h"
#include "xml/document_path.h"
#include "xml/document_reader.h"
#include "xml/xml_text.h"
#include "xml/xml_tree.h"

namespace {

using tessivar::Document;
using tessivar::kNoNode;
using tessivar::NodeId;
using tessivar::XmlAttribute;
using tessivar::XmlElement;

// abort ends the process, which the fuzzer records as a crash together with the input that caused
// it. Unlike assert, the check also stays in builds that define NDEBUG.
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every element pair, every attribute, and the child index against the sibling links.
bool sameTree(const XmlElement& oldRoot, const Document& doc) {
    if (!doc.loaded()) {
        return false;
    }
    // The walk keeps its own stack, so deep nesting in the input cannot exhaust the call stack.
    // The pointers into oldRoot stay valid because nothing edits the tree during the walk.
    std::vector<std::pair<const XmlElement*, NodeId>> pending{{&oldRoot, doc.root()}};
    while (!pending.empty()) {
        const auto [x, e] = pending.back();
        pending.pop_back();
        // The attribute counts are compared before the loop below, which reads the document at
        // every index the old element has.
        if (x->name != doc.name(e) || x->content != doc.content(e) || x->isCdata != doc.isCdata(e) ||
            x->attributes.size() != doc.attributeCount(e) || x->children.size() != doc.childCount(e)) {
            return false;
        }
        for (std::size_t i = 0; i < x->attributes.size(); ++i) {
            const XmlAttribute& a = x->attributes[i];
            if (a.name != doc.attributeName(e, i) || a.value != doc.attributeValue(e, i)) {
                return false;
            }
            // The lookup by name must lead back to index i, so this also fails if two attributes
            // of one element share a name: one lookup cannot return both indexes.
            if (doc.findAttribute(e, a.name) != static_cast<std::ptrdiff_t>(i)) {
                return false;
            }
        }
        NodeId c = doc.firstChild(e);
        // c follows the sibling links while i counts, so the two ways to reach a child are
        // compared at each step. The test for kNoNode comes first, before c is asked for its
        // parent.
        for (std::size_t i = 0; i < x->children.size(); ++i, c = doc.nextSibling(c)) {
            if (c == kNoNode || doc.parent(c) != e || doc.childAt(e, i) != c) {
                return false;
            }
            pending.emplace_back(&x->children[i], c);
        }
        // Both ways must also end together: with two children, the sibling link after the second
        // and childAt(e, 2) must each give kNoNode.
        if (c != kNoNode || doc.childAt(e, x->children.size()) != kNoNode) {
            return false;
        }
    }
    return true;
}

struct Options {
    std::string_view encoding;
    std::string_view lineEnd;
    std::string_view indent;
};
// Each row pairs a different line end with a different indent, so a writer that fixes one of them
// or mixes them up differs from writeXmlText in at least one row.
constexpr Options kOptions[] = {{{}, "\r\n", "\t"}, {"utf-8", "\n", "  "}, {{}, "", ""}, {"gbk", "\r", "\t\t"}};

void sameText(const XmlElement& oldRoot, const Document& doc) {
    for (const Options& o : kOptions) {
        const std::string expected = tessivar::writeXmlText(oldRoot, o.encoding, o.lineEnd, o.indent);
        const tessivar::WriteOptions options{o.encoding, o.lineEnd, o.indent};
        check(doc.write(options) == expected);
        // measure must give the exact size, because the limits below stand on either side of it:
        // for a text of 40 bytes, a limit of 39 is refused and 40 is enough.
        check(doc.measure(options) == expected.size());
        std::string out = "kept";
        // The test for an empty text comes first, since size() - 1 would wrap round to the largest
        // size_t. A refused write must leave out as it was.
        check(expected.empty() || !doc.write(out, expected.size() - 1, options));
        check(out == "kept");
        check(doc.write(out, expected.size(), options) && out == expected);
    }
}

// Draws small numbers from the input's bytes, from the back, so that the edits follow the text.
class Draw {
public:
    // Only a view is kept, so the bytes must outlive the Draw.
    explicit Draw(std::string_view bytes) : bytes_(bytes) {}
    // The result lies in 0 to bound - 1, except that a bound of 0 gives 0 and uses no bytes. Two
    // bytes make one number, the later byte in the input counting as the high one: an input ending
    // in 0x02 0x01 gives 1 * 256 + 2 = 258, and with a bound of 12 the result is 6.
    std::size_t next(std::size_t bound) {
        if (bound == 0) {
            return 0;
        }
        std::size_t v = 0;
        for (int k = 0; k < 2; ++k) {
            // Once the bytes run out, zeros take their place, so a short input still gives a full
            // and repeatable script. The cast keeps bytes from 0x80 up from turning negative.
            v = v * 256 + (used_ < bytes_.size() ? static_cast<unsigned char>(bytes_[bytes_.size() - 1 - used_]) : 0);
            ++used_;
        }
        return v % bound;
    }

private:
    std::string_view bytes_;
    std::size_t used_ = 0;
};

// The elements of both models in the same (document) order.
void collect(XmlElement& oldRoot, const Document& doc, std::vector<XmlElement*>& olds, std::vector<NodeId>& news) {
    olds.clear();
    news.clear();
    // The root goes in alone and so lands at index 0 of both lists, which the removal in editBoth
    // relies on.
    std::vector<std::pair<XmlElement*, NodeId>> pending{{&oldRoot, doc.root()}};
    while (!pending.empty()) {
        const auto [x, e] = pending.back();
        pending.pop_back();
        olds.push_back(x);
        news.push_back(e);
        NodeId c = doc.firstChild(e);
        for (XmlElement& child : x->children) {
            // c needs no test here: the trees were found equal before this call, so each old child
            // has its node.
            pending.emplace_back(&child, c);
            c = doc.nextSibling(c);
        }
    }
}

// Some of these need escaping and one is empty. The empty one is passed over as a name but used as
// content or as a value.
constexpr std::string_view kTexts[] = {"stk", "", "a&b", "<x>", "\xD7\xB4\"", "600000", "code", "x y"};

// Both models must hold the same tree on entry. Each step makes one edit in both, and the
// comparison at the end of the step sets up the next.
void editBoth(XmlElement& oldRoot, Document& doc, std::string_view input) {
    Draw draw(input);
    std::vector<XmlElement*> olds;
    std::vector<NodeId> news;
    const std::size_t steps = 1 + draw.next(12);
    for (std::size_t step = 0; step < steps; ++step) {
        // The lists are built anew for each step, because adding or erasing children can move old
        // elements and leave the earlier pointers dangling.
        collect(oldRoot, doc, olds, news);
        const std::size_t at = draw.next(olds.size());
        XmlElement& x = *olds[at];
        const NodeId e = news[at];
        const std::string_view a = kTexts[draw.next(std::size(kTexts))];
        const std::string_view b = kTexts[draw.next(std::size(kTexts))];
        switch (draw.next(5)) {
            case 0: {  // a new child from a caller's texts
                const bool cdata = draw.next(2) == 1;
                if (a.empty()) {
                    break;
                }
                XmlElement child;
                child.name = tessivar::escapeText(a);
                // CDATA content is stored as given, other content escaped. The document gets the
                // raw texts marked Plain, so it has to do the same escaping itself.
                child.content = cdata ? std::string(b) : tessivar::escapeText(b);
                child.isCdata = cdata;
                x.children.push_back(std::move(child));
                check(doc.appendChild(e, a, b, cdata, tessivar::TextForm::Plain) != kNoNode);
                break;
            }
            case 1: {  // a new attribute, refused when the name is taken
                if (a.empty()) {
                    break;
                }
                // Stored names are in escaped form, so the new name is escaped before it is
                // compared with them.
                const std::string name = tessivar::escapeText(a);
                bool taken = false;
                for (const XmlAttribute& attr : x.attributes) {
                    taken = taken || attr.name == name;
                }
                if (!taken) {
                    x.attributes.push_back({name, tessivar::escapeText(b)});
                }
                check(doc.addAttribute(e, a, b, tessivar::TextForm::Plain) == !taken);
                break;
            }
            case 2: {  // a copy of another element's stored texts, as a transfer copies entries
                const std::size_t from = draw.next(olds.size());
                const NodeId source = news[from];
                // The last amount is drawn from 0 to 63 without regard to the source's texts, so
                // the copy must come out right however much was reserved.
                doc.reserve(1, doc.attributeCount(source), draw.next(64));
                // The document is handed its own stored texts. They are already escaped, so no
                // TextForm is given, and the old model copies its strings unchanged too. Children
                // are not copied, so the source may be e itself or an element above it.
                const NodeId copy = doc.appendChild(e, doc.name(source), doc.content(source), doc.isCdata(source));
                check(copy != kNoNode);
                XmlElement child;
                child.name = olds[from]->name;
                child.content = olds[from]->content;
                child.isCdata = olds[from]->isCdata;
                for (std::uint32_t i = 0; i < doc.attributeCount(source); ++i) {
                    check(doc.addAttribute(copy, doc.attributeName(source, i), doc.attributeValue(source, i)));
                }
                child.attributes = olds[from]->attributes;
                // This comes last: the source may be a child of x, and growing x.children can move
                // it, after which olds[from] must not be read.
                x.children.push_back(std::move(child));
                break;
            }
            case 3: {  // one element out
                // Index 0 is the root, whose removal must be refused, leaving both trees as they
                // were.
                if (at == 0) {
                    check(!doc.remove(e));
                    break;
                }
                // The parent is asked for while e is still in the document. Old elements have no
                // link upwards, so their parent is found at the same index as its node.
                const NodeId parent = doc.parent(e);
                XmlElement* oldParent = nullptr;
                for (std::size_t k = 0; k < news.size(); ++k) {
                    oldParent = news[k] == parent ? olds[k] : oldParent;
                }
                std::size_t index = 0;
                // The search goes by address, as siblings may be equal in every text. It ends
                // because x is one of these children. After the erase x no longer refers to the
                // removed element and is not used again.
                while (&oldParent->children[index] != &x) {
                    ++index;
                }
                oldParent->children.erase(oldParent->children.begin() + static_cast<std::ptrdiff_t>(index));
                check(doc.remove(e));
                break;
            }
            default: {  // flagged children out in one pass
                // One flag for each child, nonzero meaning out. With no children the list is
                // empty, and removeChildren must still succeed.
                std::vector<std::uint8_t> flags(x.children.size());
                for (std::uint8_t& f : flags) {
                    f = static_cast<std::uint8_t>(draw.next(2));
                }
                std::vector<XmlElement> kept;
                for (std::size_t k = 0; k < flags.size(); ++k) {
                    if (flags[k] == 0) {
                        kept.push_back(std::move(x.children[k]));
                    }
                }
                x.children = std::move(kept);
                check(doc.removeChildren(e, flags));
                // The list is now longer than the children that remain, so the call must be
                // refused, and the comparison after the switch shows that it changed nothing.
                flags.push_back(0);
                check(!doc.removeChildren(e, flags));
                break;
            }
        }
        check(sameTree(oldRoot, doc));
    }
}

// Paths built along the document, with the faults XmlTree refuses mixed in.
std::string drawPath(const Document& doc, Draw& draw, std::string_view input) {
    switch (draw.next(8)) {
        case 0:
            // The start may equal input.size(), which substr accepts and answers with an empty
            // piece; a length past the end is cut short.
            return std::string(input.substr(draw.next(input.size() + 1), draw.next(24)));
        case 1:
            return "@" + std::to_string(draw.next(3));
        default:
            break;
    }
    NodeId e = doc.root();
    std::string path = draw.next(3) == 0 ? std::string(doc.name(e)) : "@1";
    const std::size_t steps = draw.next(5);
    for (std::size_t step = 0; step < steps && e != kNoNode; ++step) {
        path += '/';
        const std::size_t count = doc.childCount(e);
        // Positions count from 1, so k also takes the two values just outside: with three children
        // it runs from 0 to 4, and only 1 to 3 name a child.
        const std::size_t k = draw.next(count + 2);
        switch (draw.next(6)) {
            case 0:
                path += "@0" + std::to_string(k);
                break;
            case 1: {
                const NodeId c = k < count ? doc.childAt(e, k) : kNoNode;
                path += c != kNoNode ? std::string(doc.name(c)) : "x";
                break;
            }
            case 2:
                if (draw.next(2) == 0) {
                    return path;  // a trailing "/", or "//" after another segment below
                }
                break;
            default:
                path += "@" + std::to_string(k);
                break;
        }
        // The walk goes on from position k whatever the segment says. It only steers what is drawn
        // next, since the path is judged by comparing two lookups of the same string.
        e = k >= 1 && k <= count ? doc.childAt(e, k - 1) : kNoNode;
    }
    return path;
}

// The tree's path operations against the document's path layer: the same element, the same refusal
// of the root's removal, the same attribute positions.
void samePaths(std::string_view input, const Document& doc) {
    tessivar::XmlTree tree;
    check(tree.load(tessivar::XmlBytes(input)));
    Draw draw(input.substr(input.size() / 2));
    for (int round = 0; round < 8; ++round) {
        const std::string path = drawPath(doc, draw, input);
        const NodeId mine = tessivar::findPath(doc, path);
        // The ids themselves are compared, so doc must still be as it was read from input, without
        // edits.
        check(tree.find(path) == mine);
        // Each round removes from a freshly loaded tree, so the tree used for the lookups stays
        // whole.
        tessivar::XmlTree removal;
        check(removal.load(tessivar::XmlBytes(input)));
        // A path of one segment can only lead to the root: "@1" is refused, while "@1/@2" succeeds
        // if the root has a second child.
        check(removal.removeNode(path) == (mine != kNoNode && tessivar::pathSegments(path) > 1));
        const std::string attr = "@" + std::to_string(draw.next(4));
        std::string value;
        const bool byPosition = tree.getAttribute(path, attr, value);
        const std::size_t position = tessivar::pathPosition(attr);
        // With two attributes, "@1" and "@2" must be found and "@3" refused.
        check(byPosition == (mine != kNoNode && position >= 1 && position <= doc.attributeCount(mine)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    XmlElement oldRoot;
    const bool oldOk = tessivar::readXmlText(input, oldRoot);
    Document doc;
    Document general;
    const tessivar::ParseResult fast = tessivar::readDocument(doc, std::string(input), tessivar::TagPath::Simple);
    const tessivar::ParseResult slow = tessivar::readDocument(general, std::string(input), tessivar::TagPath::General);
    check(fast.ok() == oldOk && slow.ok() == oldOk);
    // Faults must agree in kind and place as well. An offset equal to size is allowed, for a fault
    // at the end of the input.
    check(fast.status == slow.status && fast.offset == slow.offset && fast.offset <= size);
    check(doc.loaded() == oldOk && general.loaded() == oldOk);
    if (!oldOk) {
        return 0;
    }
    check(sameTree(oldRoot, doc) && sameTree(oldRoot, general));
    sameText(oldRoot, doc);
    // This has to come before editBoth, as it loads the input again and expects doc to match it.
    samePaths(input, doc);
    editBoth(oldRoot, doc, input);
    // The texts are compared once more, now for a tree shaped by edits instead of by the reader.
    sameText(oldRoot, doc);
    return 0;
}
