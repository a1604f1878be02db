// Round trip of everything the reader accepts: read, write with the defaults, read again. The second
// tree must equal the first and must write the same bytes.
//
// A few trees have no text in the fixed layout that reads back as them; those inputs are passed over:
// - an element with an empty name (from "<>"): its end tag would be "</>", which fails the read;
// - an element with content or children whose name ends in "/" and that has no attributes: "<a/>"
//   followed by content reads as an empty-element tag;
// - an attribute value holding a double quote (only an unquoted value can): the layout quotes every value;
// - a name, value or content holding "<!--": the text can only get there when comment removal joins
//   two pieces, and the next read removes it as a comment.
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

bool isLead(char c) {
    return static_cast<unsigned char>(c) > 0x80;
}

// Whether text holds needle at a character boundary.
bool holds(std::string_view text, std::string_view needle) {
    for (std::size_t i = 0; i < text.size(); i += isLead(text[i]) ? 2 : 1) {
        if (text.substr(i, needle.size()) == needle) {
            return true;
        }
    }
    return false;
}

bool endsInSlash(std::string_view name) {
    bool last = false;
    for (std::size_t i = 0; i < name.size(); i += isLead(name[i]) ? 2 : 1) {
        last = name[i] == '/' && !isLead(name[i]);
    }
    return last;
}

bool writable(const XmlElement& root) {
    std::vector<const XmlElement*> pending{&root};
    while (!pending.empty()) {
        const XmlElement* e = pending.back();
        pending.pop_back();
        const bool body = !e->content.empty() || !e->children.empty();
        if (e->name.empty() || (body && e->attributes.empty() && endsInSlash(e->name))) {
            return false;
        }
        if (holds(e->name, "<!--") || holds(e->content, "<!--")) {
            return false;
        }
        for (const XmlAttribute& a : e->attributes) {
            if (holds(a.value, "\"") || holds(a.value, "<!--") || holds(a.name, "<!--")) {
                return false;
            }
        }
        for (const XmlElement& c : e->children) {
            pending.push_back(&c);
        }
    }
    return true;
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    XmlElement first;
    if (!tessivar::readXmlText(input, first) || !writable(first)) {
        return 0;
    }
    const std::string written = tessivar::writeXmlText(first);
    XmlElement second;
    if (!tessivar::readXmlText(written, second)) {
        std::abort();
    }
    if (!sameTree(first, second)) {
        std::abort();
    }
    if (tessivar::writeXmlText(second) != written) {
        std::abort();
    }
    return 0;
}
