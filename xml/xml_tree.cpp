/*
 * Loads an XML document from a file, a byte block or a string, answers queries and edits on it by
 * node path, and writes it back out. The load forms end in loadText, which resets the state before
 * the document reads the text. Queries and edits first turn the path into a node through find and
 * then work on the document with that node. The size of the loaded text is shared state: it feeds
 * the size check when rendering and tells which string holds the original bytes.
 */
#include "xml/xml_tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "xml/document_path.h"
#include "xml/document_scan.h"

namespace tessivar {

bool XmlTree::load(const std::string& path) {
    // Cleared before the read, so a file that can't be read leaves an empty tree instead of the
    // previous document.
    clear();
    std::string bytes;
    // Only a regular file: a FIFO or a device would block or never end.
    if (path.empty() || readRegularFile(path, bytes) != ReadStatus::Ok) {
        return false;
    }
    return loadText(std::move(bytes));
}

bool XmlTree::load(XmlBytes block) {
    return loadText(std::string(block.bytes));
}

bool XmlTree::loadText(std::string bytes) {
    clear();
    // Taken before the move, after which bytes no longer has a dependable size.
    const std::size_t size = bytes.size();
    lastParse_ = doc_.read(std::move(bytes));
    if (!lastParse_.ok()) {
        return false;
    }
    // Set only on success; after a failed parse it stays at the 0 that clear gave it, while
    // lastParse_ keeps the reader's answer.
    loadedSize_ = size;
    return true;
}

bool XmlTree::save(const std::string& path, std::string_view encoding, std::string_view lineEnd,
                   std::string_view indent) const {
    if (!loaded() || path.empty()) {
        return false;
    }
    std::string text;
    // The whole text is rendered in memory first, so a refusal leaves the file at path untouched.
    if (renderChecked(doc_, loadedSize_, {encoding, lineEnd, indent}, text) != RenderStatus::Ok) {
        return false;
    }
    return replaceFileContent(path, text);
}

RenderStatus XmlTree::render(std::size_t inputSize, std::string& out) const {
    return renderChecked(doc_, inputSize > loadedSize_ ? inputSize : loadedSize_, {}, out);
}

std::string XmlTree::releaseKeepingText() {
    if (!loaded() || docread::mayHoldComment(doc_.text()) || doc_.text().size() != loadedSize_) {
        return {};
    }
    std::string text = doc_.takeText();
    clear();
    return text;
}

bool XmlTree::loadKeepingBytes(std::string bytes) {
    std::string kept;
    // The copy has to be made here, since loadText consumes bytes.
    if (docread::mayHoldComment(bytes)) {
        kept = bytes;
    }
    if (!loadText(std::move(bytes))) {
        return false;
    }
    // Set after loadText, whose clear would wipe both members.
    kept_ = std::move(kept);
    keeping_ = true;
    return true;
}

std::string_view XmlTree::loadedBytes() const {
    if (!keeping_) {
        return {};
    }
    // The sizes tell where the bytes are: with 500 loaded and no copy made, kept_ has 0, which
    // differs from 500, so the document's text is returned.
    return kept_.size() == loadedSize_ ? std::string_view(kept_) : doc_.text();
}

std::string XmlTree::takeLoadedBytes() {
    std::string bytes;
    if (keeping_) {
        // Must come before clear, which empties both sources.
        bytes = kept_.size() == loadedSize_ ? std::move(kept_) : doc_.takeText();
    }
    clear();
    return bytes;
}

bool XmlTree::clear() {
    loadedSize_ = 0;
    keeping_ = false;
    kept_ = std::string();
    lastParse_ = {};
    return doc_.clear();
}

NodeId XmlTree::find(std::string_view path) const {
    return findPath(doc_, path);
}

bool XmlTree::getChildCount(std::string_view path, int& count) const {
    const NodeId e = find(path);
    if (e == kNoNode) {
        return false;
    }
    count = static_cast<int>(doc_.childCount(e));
    return true;
}

int XmlTree::childCount(std::string_view path, bool* ok) const {
    const NodeId e = find(path);
    // Tells a missing element from one without children, as both return 0.
    if (ok != nullptr) {
        *ok = e != kNoNode;
    }
    return e == kNoNode ? 0 : static_cast<int>(doc_.childCount(e));
}

std::string XmlTree::nodeName(std::string_view path, bool* ok) const {
    const NodeId e = find(path);
    if (ok != nullptr) {
        *ok = e != kNoNode;
    }
    return e == kNoNode ? std::string() : unescapeText(doc_.name(e));
}

bool XmlTree::getAttribute(std::string_view path, std::string_view attrName, std::string& value) const {
    if (attrName.empty()) {
        return false;
    }
    const NodeId e = find(path);
    if (e == kNoNode) {
        return false;
    }
    std::size_t index = 0;
    if (attrName[0] == '@') {
        // Positions count from 1: with three attributes, position 3 gives index 2 and 4 is
        // refused. Refusing 0 also keeps the subtraction below from wrapping.
        const std::size_t position = pathPosition(attrName);
        if (position == 0 || position > doc_.attributeCount(e)) {
            return false;
        }
        index = position - 1;
    } else {
        const std::ptrdiff_t found = doc_.findAttribute(e, attrName);
        if (found < 0) {
            return false;
        }
        index = static_cast<std::size_t>(found);
    }
    value = unescapeText(doc_.attributeValue(e, index));
    return true;
}

bool XmlTree::addAttribute(std::string_view path, std::string_view attrName, std::string_view value) {
    if (attrName.empty()) {
        return false;
    }
    const NodeId e = find(path);
    return e != kNoNode && doc_.addAttribute(e, attrName, value, TextForm::Plain);
}

bool XmlTree::appendChild(std::string_view path, std::string_view name, std::string_view content, bool isCdata) {
    if (name.empty()) {
        return false;
    }
    const NodeId e = find(path);
    return e != kNoNode && doc_.appendChild(e, name, content, isCdata, TextForm::Plain) != kNoNode;
}

bool XmlTree::removeNode(std::string_view path) {
    // A path of one segment, such as "root", is refused, so removal needs at least two, as in
    // "root/cells".
    if (pathSegments(path) <= 1) {
        return false;
    }
    const NodeId e = find(path);
    return e != kNoNode && doc_.remove(e);
}

bool XmlTree::removeChildren(std::string_view path, const std::vector<std::uint8_t>& flags) {
    const NodeId e = find(path);
    return e != kNoNode && doc_.removeChildren(e, flags);
}

}  // namespace tessivar
