// A save writes only a text that reads back as the document it saves, and only a text of a sane size:
// the fixed layout has no form for a few texts that the reader still accepts (a value that comment
// removal turned into "<!--", an unquoted value holding a quote), and those must not reach a file.

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "xml/document.h"

namespace tessivar {

namespace {

// An element without content and children is written in the empty-element form, which has no CDATA
// section to read back, so its mark counts only where there is a body.
bool sameDocument(const Document& a, const Document& b) {
    if (!a.loaded() || !b.loaded()) {
        return false;
    }
    std::vector<std::pair<NodeId, NodeId>> pending{{a.root(), b.root()}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        const bool body = !a.content(x).empty() || a.childCount(x) != 0;
        if (a.name(x) != b.name(y) || a.content(x) != b.content(y) || a.attributeCount(x) != b.attributeCount(y) ||
            a.childCount(x) != b.childCount(y) || (body && a.isCdata(x) != b.isCdata(y))) {
            return false;
        }
        for (std::uint32_t i = 0; i < a.attributeCount(x); ++i) {
            if (a.attributeName(x, i) != b.attributeName(y, i) || a.attributeValue(x, i) != b.attributeValue(y, i)) {
                return false;
            }
        }
        NodeId cy = b.firstChild(y);
        for (NodeId cx = a.firstChild(x); cx != kNoNode; cx = a.nextSibling(cx), cy = b.nextSibling(cy)) {
            pending.emplace_back(cx, cy);
        }
    }
    return true;
}

}  // namespace

RenderStatus renderChecked(const Document& doc, std::size_t inputSize, const WriteOptions& options, std::string& out) {
    if (!doc.loaded()) {
        return RenderStatus::NotReadBack;
    }
    try {
        // What edits added is never held against them: the document's own text without layout
        // counts as input when it is larger.
        const std::size_t compact = doc.measure({options.encoding, {}, {}});
        std::string text;
        if (!doc.write(text, outputBound(inputSize > compact ? inputSize : compact), options)) {
            return RenderStatus::TooLarge;
        }
        const std::size_t size = text.size();
        Document back;
        if (!back.read(std::move(text)).ok() || !sameDocument(doc, back)) {
            return RenderStatus::NotReadBack;
        }
        // The text comes back out of the read unchanged unless it held a comment, which shrank it.
        std::string checked = back.releaseText();
        if (checked.size() != size) {
            return RenderStatus::NotReadBack;
        }
        out = std::move(checked);
        return RenderStatus::Ok;
    } catch (const std::bad_alloc&) {
        // Within the bound but still more than this machine can hold.
        return RenderStatus::TooLarge;
    }
}

std::string Document::releaseText() {
    std::string text = std::move(text_);
    *this = Document();
    return text;
}

}  // namespace tessivar
