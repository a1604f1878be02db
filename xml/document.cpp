// The document's queries and edits. Edits never move the text: a new element or attribute is a record
// at the end of its array, a new text goes to the arena, and a removed element is only unlinked.

#include "xml/document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/large_pages.h"
#include "xml/document_reader.h"
#include "xml/document_scan.h"
#include "xml/document_tails.h"
#include "xml/short_text.h"
#include "xml/xml_escape.h"

namespace tessivar {

namespace {

// The largest offset a Slice can hold, counted over text_ and arena_ together.
constexpr std::size_t kAddressable = 0xFFFFFFFFU;

// Compares through std::less, which orders pointers into unrelated buffers; the built-in < gives
// no dependable answer there.
bool within(std::string_view part, const std::string& whole) {
    const std::less<const char*> before;
    const char* begin = whole.data();
    const char* end = begin + whole.size();
    return !before(part.data(), begin) && !before(end, part.data() + part.size());
}

// Whether the text holds a single-byte character that escaping replaces.
bool needsEscape(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The second byte of a two-byte character is skipped unread, so it is never taken for
        // markup whatever its value.
        if (docread::isLead(c)) {
            ++i;
        } else if (c == '<' || c == '>' || c == '&' || c == '\'' || c == '"') {
            return true;
        }
    }
    return false;
}

// Narrows without a check: callers make sure beforehand that the value fits.
std::uint32_t u32(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

}  // namespace

ParseResult Document::read(std::string bytes) {
    return readDocument(*this, std::move(bytes));
}

bool Document::clear() {
    // Read before the reset, which sets root_ back to kNoNode.
    const bool had = loaded();
    *this = Document();
    return had;
}

std::string Document::takeText() {
    std::string text = std::move(text_);
    // The element records must go too, as their slices refer to the text just moved out.
    clear();
    return text;
}

std::size_t outputBound(std::size_t inputSize) {
    constexpr std::size_t kSlack = std::size_t{64} << 20;
    const std::size_t most = static_cast<std::size_t>(-1);
    // Dividing first keeps the product and the sum from wrapping; an input too large for that gets
    // the greatest size_t. An input of 1 MiB gives 64 + 64 = 128 MiB, an empty one 64 MiB.
    if (inputSize > (most - kSlack) / 64) {
        return most;
    }
    return inputSize * 64 + kSlack;
}

// A text that already lies in the document's text or arena is used where it is; anything else is
// copied to the arena, escaped on the way when it comes as a caller's text and needs it.
bool Document::sliceOf(std::string_view text, TextForm form, Slice& out) {
    const bool escape = form == TextForm::Plain && needsEscape(text);
    if (!escape) {
        // Empty text becomes the slice {0, 0}, wherever its pointer leads.
        if (text.empty()) {
            out = {};
            return true;
        }
        if (within(text, text_)) {
            out = {u32(static_cast<std::size_t>(text.data() - text_.data())), u32(text.size())};
            return true;
        }
        if (within(text, arena_)) {
            // Arena offsets continue where the text ends. With 1000 bytes of text, arena byte 20
            // is stored as 1020, and view subtracts the 1000 again.
            out = {u32(text_.size() + static_cast<std::size_t>(text.data() - arena_.data())), u32(text.size())};
            return true;
        }
    }
    // Escaping at most sextuples a byte ("\"" becomes "&quot;").
    const std::size_t most = escape ? 6 * text.size() : text.size();
    const std::size_t begin = text_.size() + arena_.size();
    // Tests the worst case before anything is written, so a refusal leaves the arena as it was.
    // Subtracting instead of adding keeps the test itself from overflowing.
    if (begin > kAddressable || most > kAddressable - begin) {
        return false;
    }
    // Only text that needs escaping gets here from the arena; other arena text was returned as a
    // slice above.
    if (within(text, arena_)) {
        const std::string copy(text);  // the arena may move while it grows
        appendEscapedText(arena_, copy);
    } else if (escape) {
        appendEscapedText(arena_, text);
    } else {
        arena_.append(text);
    }
    // The size is what the arena really grew by, since escaping may add less than the worst case
    // allowed for.
    out = {u32(begin), u32(text_.size() + arena_.size() - begin)};
    return true;
}

void Document::reserve(std::size_t elements, std::size_t attributes, std::size_t textBytes) {
    elements_.reserve(elements_.size() + elements);
    added_.reserve(added_.size() + attributes);
    reserveLarge(arena_, arena_.size() + textBytes);
    // Without an index there is nothing to reserve: buildChildIndex sizes these arrays itself.
    if (indexed_) {
        childBase_.reserve(childBase_.size() + elements);
        childRoom_.reserve(childRoom_.size() + elements);
    }
}

NodeId Document::findChild(NodeId e, std::string_view name) const {
    for (NodeId c = elements_[e].firstChild; c != kNoNode; c = elements_[c].nextSibling) {
        // The comparison is with the stored form, so a name with a special character must come in
        // already escaped.
        if (sameText(view(elements_[c].name), name)) {
            return c;
        }
    }
    return kNoNode;
}

std::ptrdiff_t Document::findAttribute(NodeId e, std::string_view name) const {
    const Element& el = elements_[e];
    const Attribute* run = attributesOf(el);
    for (std::uint32_t i = 0; i < el.attrCount; ++i) {
        if (sameText(view(run[i].name), name)) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

// The first pass gives each element a block by adding up the child counts, the second fills the
// blocks from the sibling links. Counts of 2, 0 and 3 give bases 0, 2 and 2. Blocks have no spare
// room, so the first append to an element moves its block.
void Document::buildChildIndex() const {
    const std::size_t n = elements_.size();
    childBase_.resize(n);
    childRoom_.resize(n);
    std::size_t total = 0;
    for (std::size_t e = 0; e < n; ++e) {
        childBase_[e] = u32(total);
        childRoom_[e] = elements_[e].childCount;
        total += elements_[e].childCount;
    }
    childIndex_.resize(total);
    for (std::size_t e = 0; e < n; ++e) {
        std::uint32_t at = childBase_[e];
        for (NodeId c = elements_[e].firstChild; c != kNoNode; c = elements_[c].nextSibling) {
            childIndex_[at++] = c;
        }
    }
    indexed_ = true;
}

NodeId Document::childAt(NodeId e, std::size_t i) const {
    if (i >= elements_[e].childCount) {
        return kNoNode;
    }
    // The paths of pools mostly name early children: they are not worth an index of the whole
    // document, which every entry appended later would have to keep up.
    constexpr std::size_t kWalked = 16;
    if (!indexed_ && i < kWalked) {
        // i is below childCount here, so the walk cannot run off the end of the chain.
        NodeId c = elements_[e].firstChild;
        for (; i > 0; --i) {
            c = elements_[c].nextSibling;
        }
        return c;
    }
    if (!indexed_) {
        buildChildIndex();
    }
    return childIndex_[childBase_[e] + i];
}

// Keeps the index of an indexed document up to date for a child just linked in as the last one.
void Document::placeChildInIndex(NodeId parent, NodeId child) {
    // The new element needs its own entry, as both arrays run parallel to elements_. It has no
    // children, so its block starts with no room.
    childBase_.push_back(u32(childIndex_.size()));
    childRoom_.push_back(0);
    const std::uint32_t count = elements_[parent].childCount - 1;  // before this child
    if (count >= childRoom_[parent]) {
        // Outgrown: the block moves to the end with twice the room, so that appends stay cheap.
        const std::uint32_t room = std::max<std::uint32_t>(4, 2 * count);
        const std::size_t base = childIndex_.size();
        // Resized before the iterators below are taken, since growing may move the vector. With 3
        // children in a room of 3, the new block has room for 6: the three are copied and the new
        // child goes to slot 3. The old block stays behind unused.
        childIndex_.resize(base + room);
        std::copy_n(childIndex_.begin() + childBase_[parent], count,
                    childIndex_.begin() + static_cast<std::ptrdiff_t>(base));
        childBase_[parent] = u32(base);
        childRoom_[parent] = room;
    }
    childIndex_[childBase_[parent] + count] = child;
}

NodeId Document::appendChild(NodeId parent, std::string_view name, std::string_view content, bool isCdata,
                             TextForm form) {
    // The last test keeps a new handle from ever equalling kNoNode.
    if (!loaded() || parent >= elements_.size() || elements_.size() >= kNoNode) {
        return kNoNode;
    }
    Slice nameSlice;
    Slice contentSlice;
    // Both texts are placed before any record is made, so a failure leaves the tree unchanged.
    if (!sliceOf(name, form, nameSlice) || !sliceOf(content, isCdata ? TextForm::Stored : form, contentSlice)) {
        return kNoNode;
    }
    const NodeId id = u32(elements_.size());
    Element& e = elements_.emplace_back();
    e.name = nameSlice;
    e.content = contentSlice;
    e.isCdata = isCdata;
    e.parent = parent;
    // An empty run at the end of added_: attributes added next, before any other element gets one,
    // extend it in place.
    e.firstAttr = kAddedRun | u32(added_.size());
    // Taken only after emplace_back, which may move the records and would leave an earlier
    // reference dangling.
    Element& p = elements_[parent];
    if (p.lastChild == kNoNode) {
        p.firstChild = id;
    } else {
        elements_[p.lastChild].nextSibling = id;
    }
    p.lastChild = id;
    ++p.childCount;
    if (indexed_) {
        placeChildInIndex(parent, id);
    }
    return id;
}

bool Document::addAttribute(NodeId e, std::string_view name, std::string_view value, TextForm form) {
    return addAttribute(e, name, value, form, true);
}

bool Document::addNewAttribute(NodeId e, std::string_view name, std::string_view value, TextForm form) {
    return addAttribute(e, name, value, form, false);
}

bool Document::addAttribute(NodeId e, std::string_view name, std::string_view value, TextForm form, bool search) {
    if (!loaded() || e >= elements_.size()) {
        return false;
    }
    std::string escapedName;
    std::string_view stored = name;
    // The name is escaped before the search because stored names are compared: a&b has to be
    // looked up as a&amp;b.
    if (form == TextForm::Plain && needsEscape(name)) {
        appendEscapedText(escapedName, name);
        stored = escapedName;
    }
    // Moving the run appends attrCount + 1 records at most. The end of added_ must stay below
    // kAddedRun, whose bit marks the run in firstAttr.
    if ((search && findAttribute(e, stored) >= 0) || added_.size() >= kAddedRun - 1 - elements_[e].attrCount) {
        return false;
    }
    Slice nameSlice;
    Slice valueSlice;
    if (!sliceOf(stored, TextForm::Stored, nameSlice) || !sliceOf(value, form, valueSlice)) {
        return false;
    }
    Element& el = elements_[e];
    const std::size_t end = added_.size();
    // Makes room for the whole move at once, before run is taken: run may point into added_
    // itself, which must not be reallocated while it is copied from.
    added_.makeRoom(el.attrCount + 1);
    // A run at 10 with 2 attributes is the last when added_ holds 12 records, and the new one
    // simply follows. If added_ holds 13, the two are copied to 13 and 14 and the new one becomes
    // 15; the old copies are no longer referred to.
    const bool lastRun = (el.firstAttr & kAddedRun) != 0 && (el.firstAttr & ~kAddedRun) + el.attrCount == end;
    if (!lastRun) {
        // Not the last run of added_: the element's attributes move there, to stay contiguous.
        const Attribute* run = attributesOf(el);
        for (std::uint32_t i = 0; i < el.attrCount; ++i) {
            added_.push_back(run[i]);
        }
        el.firstAttr = kAddedRun | u32(end);
    }
    added_.push_back({nameSlice, valueSlice});
    ++el.attrCount;
    return true;
}

bool Document::remove(NodeId e) {
    if (!loaded() || e >= elements_.size() || elements_[e].parent == kNoNode) {
        return false;  // the root, or an element already taken out
    }
    const NodeId parent = elements_[e].parent;
    Element& p = elements_[parent];
    NodeId prev = kNoNode;
    std::uint32_t position = 0;
    // Siblings are linked forwards only, so the one before e is found by walking from the first
    // child. The walk ends at e because e's parent says it is in this chain. The position counted
    // on the way serves the index.
    for (NodeId c = p.firstChild; c != e; c = elements_[c].nextSibling) {
        prev = c;
        ++position;
    }
    // Done while e is still linked.
    if (!tails_.empty()) {
        TailCarry carry(*this, parent);
        carry.kept(prev);
        carry.dropped(e);
        carry.finish();
    }
    const NodeId next = elements_[e].nextSibling;
    (prev == kNoNode ? p.firstChild : elements_[prev].nextSibling) = next;
    if (p.lastChild == e) {
        p.lastChild = prev;
    }
    --p.childCount;
    if (indexed_) {
        const auto block = childIndex_.begin() + childBase_[parent];
        // Closes the gap in the parent's block. Taking out position 1 of 5 children leaves
        // childCount at 4 and copies slots 2 to 4 onto 1 to 3; the block keeps its room for later
        // appends.
        std::copy(block + position + 1, block + p.childCount + 1, block + position);
    }
    // Having no parent is what marks an element as taken out. Its own children keep their links,
    // so the subtree still reads.
    elements_[e].parent = kNoNode;
    elements_[e].nextSibling = kNoNode;
    return true;
}

bool Document::removeChildren(NodeId e, const std::vector<std::uint8_t>& flags) {
    // The exact size match is what lets the loops below index flags by child without a check.
    if (!loaded() || e >= elements_.size() || flags.size() != elements_[e].childCount) {
        return false;
    }
    // A separate pass over the old chain, before the loop below cuts the links it follows.
    if (!tails_.empty()) {
        TailCarry carry(*this, e);
        std::size_t k = 0;
        for (NodeId c = elements_[e].firstChild; c != kNoNode; c = elements_[c].nextSibling) {
            if (flags[k++] != 0) {
                carry.dropped(c);
            } else {
                carry.kept(c);
            }
        }
        carry.finish();
    }
    Element& p = elements_[e];
    NodeId last = kNoNode;
    std::uint32_t kept = 0;
    std::size_t k = 0;
    NodeId c = p.firstChild;
    p.firstChild = kNoNode;
    while (c != kNoNode) {
        // Read first, since both branches overwrite the link.
        const NodeId next = elements_[c].nextSibling;
        if (flags[k++] != 0) {
            elements_[c].parent = kNoNode;
            elements_[c].nextSibling = kNoNode;
        } else {
            (last == kNoNode ? p.firstChild : elements_[last].nextSibling) = c;
            // Ends the chain at this child for now; the next one kept links itself on here. With
            // flags 0, 1, 0 the first child ends up linked to the third.
            elements_[c].nextSibling = kNoNode;
            if (indexed_) {
                // kept never passes the position being read, so the block is compacted in place
                // and needs no more room.
                childIndex_[childBase_[e] + kept] = c;
            }
            last = c;
            ++kept;
        }
        c = next;
    }
    p.lastChild = last;
    p.childCount = kept;
    return true;
}

bool Document::setChildren(NodeId e, const std::vector<NodeId>& order) {
    if (!loaded() || e >= elements_.size()) {
        return false;
    }
    // One mark for each child, indexed by its place in sorted and not by its place among the
    // siblings.
    std::vector<std::uint8_t> placed(elements_[e].childCount, 0);
    std::vector<NodeId> children;
    children.reserve(elements_[e].childCount);
    for (NodeId c = elements_[e].firstChild; c != kNoNode; c = elements_[c].nextSibling) {
        children.push_back(c);
    }
    // Children are found by their position among e's: sorted handles, since edits append out of order.
    std::vector<NodeId> sorted = children;
    std::sort(sorted.begin(), sorted.end());
    // Checks the whole order before anything changes: a handle that is no child of e, or one given
    // twice, returns false with the document untouched. For children 4, 9, 7 and order 9, 4,
    // sorted is 4, 7, 9 and placed becomes 1, 0, 1, so 7 is left out.
    for (const NodeId c : order) {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), c);
        if (it == sorted.end() || *it != c) {
            return false;
        }
        std::uint8_t& seen = placed[static_cast<std::size_t>(it - sorted.begin())];
        if (seen != 0) {
            return false;
        }
        seen = 1;
    }
    // A child left out hands the text after it on, to the child kept before it in the old order.
    if (!tails_.empty()) {
        TailCarry carry(*this, e);
        for (const NodeId c : children) {
            const auto at =
                static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), c) - sorted.begin());
            if (placed[at] == 0) {
                carry.dropped(c);
            } else {
                carry.kept(c);
            }
        }
        carry.finish();
    }
    // Detaches every child first. Those in order are linked again below, and the ones left out
    // stay without a parent, as after remove.
    for (const NodeId c : children) {
        elements_[c].parent = kNoNode;
        elements_[c].nextSibling = kNoNode;
    }
    Element& p = elements_[e];
    // An empty order is valid and leaves e without children.
    p.firstChild = order.empty() ? kNoNode : order.front();
    p.lastChild = order.empty() ? kNoNode : order.back();
    p.childCount = static_cast<std::uint32_t>(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        elements_[order[k]].parent = e;
        elements_[order[k]].nextSibling = k + 1 < order.size() ? order[k + 1] : kNoNode;
    }
    // The child index is rebuilt on its next use.
    indexed_ = false;
    // Emptied together, since placeChildInIndex relies on the per-element arrays matching
    // elements_ and does not run while there is no index.
    childIndex_.clear();
    childBase_.clear();
    childRoom_.clear();
    return true;
}

}  // namespace tessivar
