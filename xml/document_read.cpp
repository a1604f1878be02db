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

private:
    bool run(Fault& fault);
    bool place(const Tag& tag, Fault& fault);
    Document::Slice arenaSlice(std::string_view text);

    Document& doc_;
    Document::Slice one_;  // the value "1" of a bare name
    TagScanner scanner_;
    std::vector<NodeId> stack_;
    NodeId current_ = kNoNode;  // the element whose content is read next
};

Document::Slice DocumentBuilder::arenaSlice(std::string_view text) {
    const Document::Slice s{u32(doc_.text_.size() + doc_.arena_.size()), u32(text.size())};
    doc_.arena_.append(text);
    return s;
}

bool DocumentBuilder::place(const Tag& tag, Fault& fault) {
    const std::string& text = doc_.text_;
    const std::string_view name(text.data() + tag.nameBegin, tag.nameSize);
    if (!name.empty() && name[0] == '/') {
        if (stack_.empty() || doc_.name(stack_.back()) != name.substr(1)) {
            fault = {ParseStatus::WrongEndTag, tag.start};
            return false;
        }
        stack_.pop_back();
        current_ = kNoNode;
        doc_.attributes_.resize(tag.attrBegin);  // an end tag's attributes are only checked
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
    return true;
}

bool DocumentBuilder::run(Fault& fault) {
    const std::size_t n = doc_.text_.size();
    // Enough for the densest pool files, so that the arrays seldom grow and copy; room that is never
    // used is never touched, so it costs address space, not memory.
    doc_.elements_.reserve(n / 40 + 16);
    doc_.attributes_.reserve(n / 10 + 16);
    Tag tag;
    Content content;
    for (;;) {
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
        if (!place(tag, fault)) {
            return false;
        }
        if (tag.emptyElement) {
            continue;
        }
        const NodeId element = current_;
        if (!scanner_.content(element != kNoNode, content, fault)) {
            return false;
        }
        if (element != kNoNode && content.size != 0) {
            Document::Element& e = doc_.elements_[element];
            e.content = content.inScratch ? arenaSlice(scanner_.scratch().substr(content.begin, content.size))
                                          : Document::Slice{u32(content.begin), u32(content.size)};
        }
        if (element != kNoNode) {
            doc_.elements_[element].isCdata = content.isCdata;
        }
    }
}

ParseResult readDocument(Document& document, std::string bytes, TagPath path) {
    return DocumentBuilder::read(document, std::move(bytes), path);
}

ParseResult DocumentBuilder::read(Document& document, std::string bytes, TagPath path) {
    const std::size_t inputSize = bytes.size();
    if (inputSize > kLargestText) {
        return {ParseStatus::TooLarge, 0};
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
        return {ParseStatus::Empty, inputSize};
    }
    Fault fault;
    DocumentBuilder builder(doc, path);
    if (!builder.run(fault)) {
        return {fault.status, cuts.original(fault.pos)};
    }
    document = std::move(doc);
    return {};
}

}  // namespace tessivar
