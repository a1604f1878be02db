// Whatever the reader accepts, the save either writes a text that reads back as the same tree or
// refuses, and it refuses only a text that would not read back: read, render as a save does, and
// check the answer against this file's own comparison.
//
// An element whose CDATA section was empty and that has no children is written "<a/>" like any other
// empty element, so isCdata is compared only where there is content or a child.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/xml_text.h"

namespace {

using tessivar::XmlAttribute;
using tessivar::XmlElement;

bool sameTree(const XmlElement& a, const XmlElement& b) {
    std::vector<std::pair<const XmlElement*, const XmlElement*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x->name != y->name || x->content != y->content || x->children.size() != y->children.size() ||
            x->attributes.size() != y->attributes.size()) {
            return false;
        }
        const bool body = !x->content.empty() || !x->children.empty();
        if (body && x->isCdata != y->isCdata) {
            return false;
        }
        for (std::size_t i = 0; i < x->attributes.size(); ++i) {
            if (x->attributes[i].name != y->attributes[i].name || x->attributes[i].value != y->attributes[i].value) {
                return false;
            }
        }
        for (std::size_t i = 0; i < x->children.size(); ++i) {
            pending.emplace_back(&x->children[i], &y->children[i]);
        }
    }
    return true;
}

bool readsBackAs(const std::string& text, const XmlElement& tree) {
    XmlElement back;
    return tessivar::readXmlText(text, back) && sameTree(tree, back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    XmlElement first;
    if (!tessivar::readXmlText(input, first)) {
        return 0;
    }
    std::string saved = "unchanged";
    switch (tessivar::renderForSave(first, input.size(), saved)) {
        case tessivar::RenderStatus::Ok:
            if (saved != tessivar::writeXmlText(first) || !readsBackAs(saved, first)) {
                std::abort();
            }
            break;
        case tessivar::RenderStatus::NotReadBack:
            if (saved != "unchanged" || readsBackAs(tessivar::writeXmlText(first), first)) {
                std::abort();
            }
            break;
        case tessivar::RenderStatus::TooLarge:
            std::abort();  // no input of fuzzing size comes near the bound
    }
    return 0;
}
