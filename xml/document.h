#pragma once
// A status-pool document as one buffer and two flat arrays. The document owns the file's bytes; every
// name, value and content is a slice of them, in stored form (the file's own bytes, entity references
// included). Texts that edits bring in live in an arena that the document owns as well. Elements and
// attributes are records linked by index, so nothing is allocated per node and nothing recurses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/record_array.h"

namespace tessivar {

// An element of one document; stays valid until the document is read again or cleared.
using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFU;

enum class ParseStatus : std::uint8_t {
    Ok,
    Empty,               // nothing left once the comments are out
    LoneLeadByte,        // the first byte of a two-byte character is the last byte
    MisplacedLess,       // "<" inside a tag or as the last byte
    MisplacedGreater,    // ">" outside a tag, or in content
    EmptyEndTag,         // "</>"
    SpaceAfterLess,      // "< a"
    BadAttribute,        // "=" without a name, a second "=", a quote where a name begins, no closing quote
    DuplicateAttribute,  // the same name twice in one tag
    WrongEndTag,         // closes nothing, or not the innermost open element
    SecondRoot,          // a second top-level element
    NoElement,           // no element at all
    OpenAtEnd,           // elements still open when the text ends
    TooLarge,            // beyond what the document's 32-bit offsets address
};

// A place in a text as a user finds it in an editor: line 1 + the LFs before it, column 1 + the
// characters since the last LF, a two-byte character counting one and a CR not at all. 0 and 0: none.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
    bool operator==(const TextPosition&) const = default;
};

struct ParseResult {
    ParseStatus status = ParseStatus::Ok;
    std::size_t offset = 0;  // of the byte where the fault was found, in the bytes as given
    TextPosition at;         // of that byte; none for TooLarge, which no place of the text causes
    [[nodiscard]] bool ok() const { return status == ParseStatus::Ok; }
    // A fault that lies at a place of the text, to be shown with its line and column.
    [[nodiscard]] bool placed() const { return !ok() && at.line != 0; }
};

// How an edit's text arrives: already in stored form (a slice of this or another document), or as
// a caller's text that is escaped on the way in (only when it holds a byte that needs it).
enum class TextForm : std::uint8_t { Stored, Plain };

struct WriteOptions {
    std::string_view encoding;  // empty: gb18030
    std::string_view lineEnd = "\r\n";
    std::string_view indent = "\t";
};

class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    ~Document() = default;

    // Takes the bytes as the document's text. On failure the document keeps what it held.
    ParseResult read(std::string bytes);
    // Discards the document; true when there was one.
    bool clear();
    [[nodiscard]] bool loaded() const { return root_ != kNoNode; }
    // The text the slices point into: the bytes as read, without comments when they held any.
    [[nodiscard]] std::string_view text() const { return text_; }
    // Discards the document and hands back its text, without a copy.
    std::string takeText();

    // The size of the text written with these options, without building it.
    [[nodiscard]] std::size_t measure(const WriteOptions& options = {}) const;
    // The whole text in the fixed layout; empty when nothing is loaded.
    [[nodiscard]] std::string write(const WriteOptions& options = {}) const;
    // The same text into out, refused (false, out untouched) when its size would pass limit.
    bool write(std::string& out, std::size_t limit, const WriteOptions& options = {}) const;

    // The queries take handles and indexes that are in range, as the path layer resolves them; they
    // do not check. A removed element's handle still reads, but it is no longer in the document.
    // A text that a query returns stays valid until the next edit (the arena may move as it grows);
    // passed back into an edit of this document it is used where it stands, not copied.
    // One thread at a time: the first childAt builds the child index.
    [[nodiscard]] NodeId root() const { return root_; }
    [[nodiscard]] NodeId parent(NodeId e) const { return elements_[e].parent; }
    [[nodiscard]] NodeId firstChild(NodeId e) const { return elements_[e].firstChild; }
    [[nodiscard]] NodeId nextSibling(NodeId e) const { return elements_[e].nextSibling; }
    [[nodiscard]] std::uint32_t childCount(NodeId e) const { return elements_[e].childCount; }
    // The child at 0-based index i, or kNoNode; constant time: one of the first few children by its
    // links, any other by the child index, which is built on first use.
    [[nodiscard]] NodeId childAt(NodeId e, std::size_t i) const;
    // The first child whose stored name equals name, or kNoNode.
    [[nodiscard]] NodeId findChild(NodeId e, std::string_view name) const;

    [[nodiscard]] std::string_view name(NodeId e) const { return view(elements_[e].name); }
    [[nodiscard]] std::string_view content(NodeId e) const { return view(elements_[e].content); }
    [[nodiscard]] bool isCdata(NodeId e) const { return elements_[e].isCdata; }
    // The character data after e's closing tag up to the next tag, in stored form and trimmed: text a
    // file keeps beside its parent's children. Empty when there is none, or only layout.
    [[nodiscard]] std::string_view tail(NodeId e) const {
        return e < tails_.size() ? view(tails_[e].text) : std::string_view();
    }

    [[nodiscard]] std::uint32_t attributeCount(NodeId e) const { return elements_[e].attrCount; }
    [[nodiscard]] std::string_view attributeName(NodeId e, std::size_t i) const {
        return view(attributesOf(elements_[e])[i].name);
    }
    [[nodiscard]] std::string_view attributeValue(NodeId e, std::size_t i) const {
        return view(attributesOf(elements_[e])[i].value);
    }
    // The 0-based index of the attribute whose stored name equals name, or -1.
    [[nodiscard]] std::ptrdiff_t findAttribute(NodeId e, std::string_view name) const;

    // Room for that many more elements, attributes and arena bytes, so that a pass that copies many
    // entries grows each array once instead of doubling it on the way.
    void reserve(std::size_t elements, std::size_t attributes, std::size_t textBytes);
    // A new last child of parent without attributes or children; CDATA content is taken unchanged,
    // whatever the form. kNoNode when nothing is loaded, parent is no element, or the texts no
    // longer fit the document's offsets.
    NodeId appendChild(NodeId parent, std::string_view name, std::string_view content, bool isCdata,
                       TextForm form = TextForm::Stored);
    // A new last attribute; false when e already has one of that name (it is never changed).
    bool addAttribute(NodeId e, std::string_view name, std::string_view value, TextForm form = TextForm::Stored);
    // As addAttribute without the search for the name, for a caller that knows e has none of that
    // name yet (a copy of an entry's fields, whose names differ); a name given twice is written twice.
    bool addNewAttribute(NodeId e, std::string_view name, std::string_view value, TextForm form = TextForm::Stored);
    // Takes e and its subtree out of its parent's children; the root cannot be removed.
    bool remove(NodeId e);
    // Takes out the children whose flag is non-zero (flags[i] for index i) in one pass, keeping the
    // order of the rest; false, without effect, when flags.size() differs from the child count.
    bool removeChildren(NodeId e, const std::vector<std::uint8_t>& flags);

    // Makes order e's children, in that order: each must be a child of e now, at most once; the children
    // left out are taken out. False, without effect, otherwise.
    bool setChildren(NodeId e, const std::vector<NodeId>& order);

    // Offsets into the text, then into the arena: one 32-bit address space for both.
    struct Slice {
        std::uint32_t begin = 0;
        std::uint32_t size = 0;
    };
    struct Element {
        Slice name;
        Slice content;
        NodeId parent = kNoNode;
        NodeId firstChild = kNoNode;
        NodeId lastChild = kNoNode;
        NodeId nextSibling = kNoNode;
        // The element's attributes are contiguous: in attributes_ as read, or from kAddedRun on in added_.
        std::uint32_t firstAttr = 0;
        std::uint32_t attrCount = 0;
        std::uint32_t childCount = 0;
        bool isCdata = false;
    };
    struct Attribute {
        Slice name;
        Slice value;
    };
    // The text after an element, and whether an end tag closed it: an element without content and
    // children keeps that form, since the text after "/>" is read by other rules than after "</a>".
    struct Tail {
        Slice text;
        bool afterEndTag = false;
    };

private:
    friend class DocumentBuilder;
    friend class DocumentWriter;

    // Marks a run in added_. Edits never grow the array that reading filled, so that copying a pool
    // into a large document leaves its attributes where they are instead of moving them all.
    static constexpr std::uint32_t kAddedRun = 0x80000000U;
    [[nodiscard]] const Attribute* attributesOf(const Element& el) const {
        return (el.firstAttr & kAddedRun) != 0 ? added_.data() + (el.firstAttr & ~kAddedRun)
                                               : attributes_.data() + el.firstAttr;
    }

    [[nodiscard]] std::string_view view(Slice s) const {
        const std::size_t textSize = text_.size();
        if (s.begin < textSize) {
            return {text_.data() + s.begin, s.size};
        }
        return {arena_.data() + (s.begin - textSize), s.size};
    }
    bool sliceOf(std::string_view text, TextForm form, Slice& out);
    bool addAttribute(NodeId e, std::string_view name, std::string_view value, TextForm form, bool search);
    void buildChildIndex() const;
    void setTail(NodeId e, Slice text, bool afterEndTag);
    // Keeps the texts after children that an edit takes out: they join the text after the kept child
    // before them, or the parent's own text when no child is kept before them, once for each.
    class TailCarry;
    void joinCarried(NodeId parent, NodeId keptBefore, std::string_view carried, bool afterEndTag);
    void placeChildInIndex(NodeId parent, NodeId child);

    std::string text_;   // the file's bytes (without comments, when it held any)
    std::string arena_;  // texts that are not in the file
    RecordArray<Element> elements_;
    RecordArray<Attribute> attributes_;  // as read
    RecordArray<Attribute> added_;       // by edits
    std::vector<Tail> tails_;            // by element, up to the last that has one; empty for most files
    NodeId root_ = kNoNode;

    // The child index: each element's children by position, in a block of childIndex_ that starts at
    // childBase_[e] with room for childRoom_[e]; a block that is outgrown moves to the end.
    mutable std::vector<NodeId> childIndex_;
    mutable std::vector<std::uint32_t> childBase_;
    mutable std::vector<std::uint32_t> childRoom_;
    mutable bool indexed_ = false;
};

// The largest text a save may write for an input of inputSize bytes: 64 times the input and 64 MiB.
std::size_t outputBound(std::size_t inputSize);

// The text a save writes, or why it must not be written: it would pass the output bound for an
// input of inputSize bytes (or of the document's own text without layout, when that is larger), or
// it would not read back as the same document. out is left as it was unless Ok.
enum class RenderStatus { Ok, TooLarge, NotReadBack };
RenderStatus renderChecked(const Document& doc, std::size_t inputSize, const WriteOptions& options, std::string& out);

}  // namespace tessivar
