#include "xml/document.h"

#include "xml/document_reader.h"

namespace tessivar {

ReadResult readDocument(Document& document, std::string bytes, TagPath path) {
    (void)document;
    (void)bytes;
    (void)path;
    return {ReadStatus::NoElement, 0};
}

ReadResult Document::read(std::string bytes) {
    return readDocument(*this, std::move(bytes));
}

bool Document::clear() {
    const bool had = loaded();
    *this = Document();
    return had;
}

std::size_t Document::measure(const WriteOptions&) const {
    return 0;
}
std::string Document::write(const WriteOptions&) const {
    return {};
}
bool Document::write(std::string&, std::size_t, const WriteOptions&) const {
    return false;
}
NodeId Document::childAt(NodeId, std::size_t) const {
    return kNoNode;
}
NodeId Document::findChild(NodeId, std::string_view) const {
    return kNoNode;
}
std::ptrdiff_t Document::findAttribute(NodeId, std::string_view) const {
    return -1;
}
NodeId Document::appendChild(NodeId, std::string_view, std::string_view, bool, TextForm) {
    return kNoNode;
}
bool Document::addAttribute(NodeId, std::string_view, std::string_view, TextForm) {
    return false;
}
bool Document::remove(NodeId) {
    return false;
}
bool Document::removeChildren(NodeId, const std::vector<std::uint8_t>&) {
    return false;
}
std::size_t outputBound(std::size_t inputSize) {
    return inputSize * 64 + (std::size_t{64} << 20);
}

}  // namespace tessivar
