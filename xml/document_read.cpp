// Tree assembly: the tags and contents of the scanner become elements and attributes, with the
// open elements on an explicit stack. Names, values and contents stay slices of the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xml/document.h"
#include "xml/document_reader.h"
#include "xml/document_scan.h"
#include "xml/short_text.h"

namespace tessivar {

using docread::Content;
using docread::Fault;
using docread::Tag;
using docread::TagScanner;

namespace {

// Leaves room for the texts that reading puts into the arena (split contents, bare values),
// which the document's 32-bit offsets must still reach.
constexpr std::size_t kLargestText = (std::size_t{1} << 31) - 1;

std::uint32_t u32(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

}  // namespace

class DocumentBuilder {
public:
    DocumentBuilder(Document& doc, TagPath path)
        : doc_(doc), one_(arenaSlice("1")), scanner_(doc.text_, path == TagPath::Simple, doc.attributes_, one_) {}

    static ParseResult read(Document& document, std::string bytes, TagPath path);
    static bool verify(std::string& bytes, const Document& original, const ProvedPassage* passage);

private:
    bool run(Fault& fault);
    void passOverProved();
    bool place(const Tag& tag, Fault& fault);
    bool matchPeer(NodeId id, const Tag& tag);
    void settleSpan(std::size_t end);
    void settleBefore(std::size_t from, const Tag& tag);
    [[nodiscard]] bool sameContents() const;
    Document::Slice arenaSlice(std::string_view text);

    Document& doc_;
    Document::Slice one_;  // the value "1" of a bare name
    TagScanner scanner_;
    std::vector<NodeId> stack_;
    NodeId current_ = kNoNode;  // the element whose content is read next
    NodeId closed_ = kNoNode;   // the element the last tag closed

    // The text since the last tag, settled when the next tag is found: the content of the element it
    // opened, or the text after the element it closed. The part up to contentEnd was read by the content
    // rules, the rest (after a "<?...?>") by the rules between tags.
    struct Span {
        enum class Kind : std::uint8_t { None, Content, Tail } kind = Kind::None;
        NodeId owner = kNoNode;
        std::size_t begin = 0;
        std::size_t contentEnd = 0;
        bool mixed = false;
        bool afterEndTag = false;
    };
    Span span_;

    // A read that checks the text against a document: each element is held to the original's
    // element in the same place of document order, and its attributes are dropped once compared.
    const Document* against_ = nullptr;
    NodeId nextPeer_ = kNoNode;
    std::vector<NodeId> peers_;  // the original's element of each element read
    const ProvedPassage* passage_ = nullptr;
    bool passedOver_ = false;
};

namespace {

bool blankBetween(const std::string& text, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if ((docread::kByteClass[static_cast<unsigned char>(text[i])] & docread::kTrim) == 0) {
            return false;
        }
    }
    return true;
}

NodeId nextInDocumentOrder(const Document& doc, NodeId e) {
    if (doc.firstChild(e) != kNoNode) {
        return doc.firstChild(e);
    }
    for (; e != kNoNode; e = doc.parent(e)) {
        if (doc.nextSibling(e) != kNoNode) {
            return doc.nextSibling(e);
        }
    }
    return kNoNode;
}

}  // namespace

bool DocumentBuilder::matchPeer(NodeId id, const Tag& tag) {
    const Document& a = *against_;
    const NodeId peer = nextPeer_;
    if (peer == kNoNode) {
        return false;
    }
    const NodeId parent = doc_.elements_[id].parent;
    if (parent == kNoNode ? peer != a.root() : peers_[parent] != a.parent(peer)) {
        return false;
    }
    if (!sameText(doc_.name(id), a.name(peer)) || doc_.attributes_.size() - tag.attrBegin != a.attributeCount(peer)) {
        return false;
    }
    for (std::size_t i = 0; i < a.attributeCount(peer); ++i) {
        const Document::Attribute& mine = doc_.attributes_[tag.attrBegin + i];
        if (!sameText(doc_.view(mine.name), a.attributeName(peer, i)) ||
            !sameText(doc_.view(mine.value), a.attributeValue(peer, i))) {
            return false;
        }
    }
    peers_.push_back(peer);
    nextPeer_ = nextInDocumentOrder(a, peer);
    doc_.attributes_.truncate(tag.attrBegin);
    doc_.elements_[id].attrCount = 0;
    return true;
}

// An element without content and children is written in the empty-element form, which has no CDATA
// section to read back, so its mark counts only where there is a body.
bool DocumentBuilder::sameContents() const {
    const Document& a = *against_;
    for (std::size_t k = 0; k < peers_.size(); ++k) {
        const Document::Element& e = doc_.elements_[k];
        const NodeId peer = peers_[k];
        const bool body = !a.content(peer).empty() || a.childCount(peer) != 0;
        if (!sameText(doc_.view(e.content), a.content(peer)) || (body && e.isCdata != a.isCdata(peer)) ||
            !sameText(doc_.tail(static_cast<NodeId>(k)), a.tail(peer))) {
            return false;
        }
    }
    return true;
}

// Only where the reader would start on the passage's first tag: between tags, with nothing but blanks
// before it, so that the reader's state there is the one it has after the passage.
void DocumentBuilder::passOverProved() {
    const std::size_t pos = scanner_.position();
    const std::size_t begin = passage_->begin;
    if (passedOver_ || pos > begin) {
        return;
    }
    constexpr std::size_t kLongestLead = 256;  // a line end and the indentation of any sane depth
    if (begin - pos > kLongestLead) {
        return;
    }
    const std::string& text = doc_.text_;
    for (std::size_t i = pos; i < begin; ++i) {
        if ((docread::kByteClass[static_cast<unsigned char>(text[i])] & docread::kTrim) == 0) {
            return;
        }
    }
    if (nextPeer_ != passage_->from) {
        return;
    }
    settleSpan(begin);
    closed_ = kNoNode;
    scanner_.moveTo(passage_->end);
    nextPeer_ = passage_->resume;
    passedOver_ = true;
}

Document::Slice DocumentBuilder::arenaSlice(std::string_view text) {
    const Document::Slice s{u32(doc_.text_.size() + doc_.arena_.size()), u32(text.size())};
    doc_.arena_.append(text);
    return s;
}

bool DocumentBuilder::place(const Tag& tag, Fault& fault) {
    const std::string& text = doc_.text_;
    const std::string_view name(text.data() + tag.nameBegin, tag.nameSize);
    if (!name.empty() && name[0] == '/') {
        if (stack_.empty() || !sameText(doc_.name(stack_.back()), name.substr(1))) {
            fault = {ParseStatus::WrongEndTag, tag.start};
            return false;
        }
        closed_ = stack_.back();
        stack_.pop_back();
        current_ = kNoNode;
        doc_.attributes_.truncate(tag.attrBegin);  // an end tag's attributes are only checked
        return true;
    }
    if (stack_.empty() && doc_.root_ != kNoNode) {
        fault = {ParseStatus::SecondRoot, tag.start};
        return false;
    }
    const NodeId id = u32(doc_.elements_.size());
    Document::Element& e = doc_.elements_.emplace_back();
    e.name = {tag.nameBegin, tag.nameSize};
    e.firstAttr = u32(tag.attrBegin);
    e.attrCount = u32(doc_.attributes_.size() - tag.attrBegin);
    if (stack_.empty()) {
        doc_.root_ = id;
    } else {
        const NodeId parent = stack_.back();
        Document::Element& p = doc_.elements_[parent];
        e.parent = parent;
        if (p.lastChild == kNoNode) {
            p.firstChild = id;
        } else {
            doc_.elements_[p.lastChild].nextSibling = id;
        }
        p.lastChild = id;
        ++p.childCount;
    }
    if (!tag.emptyElement) {
        stack_.push_back(id);
    }
    current_ = tag.emptyElement ? kNoNode : id;
    closed_ = tag.emptyElement ? id : kNoNode;
    if (against_ != nullptr && !matchPeer(id, tag)) {
        fault = {ParseStatus::Ok, tag.start};  // read, but not as the original
        return false;
    }
    return true;
}

bool DocumentBuilder::run(Fault& fault) {
    const std::size_t n = doc_.text_.size();
    // Enough for the densest pool files, so that the arrays seldom grow and copy; room that is never
    // used is never touched, so it costs address space, not memory.
    if (against_ != nullptr) {
        // A text that reads back as the original has exactly its elements, and keeps no attributes.
        doc_.elements_.reserve(against_->elements_.size() + 1);
        doc_.attributes_.reserve(64);
    } else {
        doc_.elements_.reserve(n / 40 + 16);
        doc_.attributes_.reserve(n / 10 + 16);
    }
    Tag tag;
    Content content;
    for (;;) {
        if (passage_ != nullptr) {
            passOverProved();
        }
        const std::size_t from = scanner_.position();
        switch (scanner_.next(tag, fault)) {
            case TagScanner::Scan::Failed:
                return false;
            case TagScanner::Scan::TextEnded:
                if (doc_.root_ == kNoNode) {
                    fault = {ParseStatus::NoElement, n};
                    return false;
                }
                if (!stack_.empty()) {
                    fault = {ParseStatus::OpenAtEnd, n};
                    return false;
                }
                return true;
            case TagScanner::Scan::Tag:
                break;
        }
        // After an entry mostly nothing but layout stands before the next tag: nothing to settle.
        if (!tag.blankBefore || span_.kind != Span::Kind::None) {
            settleBefore(from, tag);
        }
        if (!place(tag, fault)) {
            return false;
        }
        if (tag.emptyElement) {
            continue;  // what follows it is settled at the next tag
        }
        const std::size_t after = scanner_.position();
        const NodeId element = current_;
        if (!scanner_.content(element != kNoNode, content, fault)) {
            return false;
        }
        if (element != kNoNode) {
            span_ = {Span::Kind::Content, element, after, scanner_.position(), content.mixed, false};
        } else {
            span_ = {Span::Kind::Tail, closed_, after, scanner_.position(), false, true};
        }
        if (element != kNoNode && content.size != 0 && !content.mixed) {
            Document::Element& e = doc_.elements_[element];
            e.content = content.inScratch ? arenaSlice(scanner_.scratch().substr(content.begin, content.size))
                                          : Document::Slice{u32(content.begin), u32(content.size)};
        }
        if (element != kNoNode) {
            doc_.elements_[element].isCdata = content.isCdata;
        }
    }
}

// The text from from, where the scan for tag began, up to it: after an empty element that is its text
// after, which no span holds yet. The root's text after it is no part of the document, but a tag there
// fails the read anyway.
void DocumentBuilder::settleBefore(std::size_t from, const Tag& tag) {
    if (span_.kind == Span::Kind::None) {
        if (closed_ == kNoNode) {
            return;
        }
        span_ = {Span::Kind::Tail, closed_, from, from, false, false};
    }
    if (span_.kind == Span::Kind::Tail && tag.blankBefore && blankBetween(doc_.text_, span_.begin, span_.contentEnd)) {
        span_.kind = Span::Kind::None;
        return;
    }
    settleSpan(tag.start);
}

// Content of more than one piece is kept whole as it stands, and so is text after an element that is
// more than layout: a save then writes every byte of it back.
void DocumentBuilder::settleSpan(std::size_t end) {
    const Span s = span_;
    span_.kind = Span::Kind::None;
    if (s.kind == Span::Kind::None) {
        return;
    }
    const std::string& text = doc_.text_;
    const bool after = s.contentEnd < end && docread::holdsText(text, s.contentEnd, end, true);
    const auto whole = [&]() {
        const auto [b, e] =
            docread::trimmedRange(reinterpret_cast<const unsigned char*>(text.data()) + s.begin, end - s.begin);
        return Document::Slice{u32(s.begin + b), u32(e - b)};
    };
    if (s.kind == Span::Kind::Content) {
        if (s.mixed || after) {
            Document::Element& e = doc_.elements_[s.owner];
            e.content = whole();
            e.isCdata = false;
        }
    } else if (after || docread::holdsText(text, s.begin, s.contentEnd, false)) {
        doc_.setTail(s.owner, whole(), s.afterEndTag);
    }
}

ParseResult readDocument(Document& document, std::string bytes, TagPath path) {
    return DocumentBuilder::read(document, std::move(bytes), path);
}

bool readsBackAs(std::string& bytes, const Document& original) {
    return DocumentBuilder::verify(bytes, original, nullptr);
}

bool readsBackAs(std::string& bytes, const Document& original, ProvedPassage passage) {
    return DocumentBuilder::verify(bytes, original, &passage);
}

bool DocumentBuilder::verify(std::string& bytes, const Document& original, const ProvedPassage* passage) {
    if (bytes.size() > kLargestText || !original.loaded()) {
        return false;
    }
    const bool commented = docread::mayHoldComment(bytes);
    // Comment removal would move the passage; such a text is checked whole by the caller.
    if (passage != nullptr && (commented || passage->begin > passage->end || passage->end > bytes.size())) {
        return false;
    }
    Document doc;
    docread::CommentCuts cuts;
    if (commented) {
        doc.text_ = docread::removeComments(bytes, cuts);
    } else {
        doc.text_ = std::move(bytes);
    }
    bool same = false;
    if (!doc.text_.empty()) {
        Fault fault;
        DocumentBuilder builder(doc, TagPath::Simple);
        builder.against_ = &original;
        builder.nextPeer_ = original.root();
        builder.peers_.reserve(original.elements_.size());
        builder.passage_ = passage;
        same = builder.run(fault) && builder.nextPeer_ == kNoNode && builder.sameContents() &&
               (passage == nullptr || builder.passedOver_);
    }
    if (!commented) {
        bytes = std::move(doc.text_);
    }
    return same;
}

ParseResult DocumentBuilder::read(Document& document, std::string bytes, TagPath path) {
    const std::size_t inputSize = bytes.size();
    if (inputSize > kLargestText) {
        return {ParseStatus::TooLarge, 0, {}};
    }
    Document doc;
    docread::CommentCuts cuts;
    if (docread::mayHoldComment(bytes)) {
        doc.text_ = docread::removeComments(bytes, cuts);
        std::string().swap(bytes);
    } else {
        doc.text_ = std::move(bytes);
    }
    if (doc.text_.empty()) {
        return {ParseStatus::Empty, inputSize, cuts.position(doc.text_, 0)};
    }
    Fault fault;
    DocumentBuilder builder(doc, path);
    if (!builder.run(fault)) {
        return {fault.status, cuts.original(fault.pos), cuts.position(doc.text_, fault.pos)};
    }
    document = std::move(doc);
    return {};
}

}  // namespace tessivar
