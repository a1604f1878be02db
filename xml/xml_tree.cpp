#include "xml/xml_tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace tessivar {

namespace {

bool isLead(char c) {
    return static_cast<unsigned char>(c) > 0x80;
}

// Cuts the next segment off path at a "/" that is not the second byte of a two-byte character.
// Returns false when nothing is left.
bool nextSegment(std::string_view& rest, std::string_view& segment, bool& more) {
    if (rest.empty() && !more) {
        return false;
    }
    std::size_t i = 0;
    while (i < rest.size() && rest[i] != '/') {
        i += isLead(rest[i]) ? 2 : 1;
    }
    if (i >= rest.size()) {
        segment = rest;
        rest = {};
        more = false;
    } else {
        segment = rest.substr(0, i);
        rest = rest.substr(i + 1);
        more = true;
    }
    return true;
}

// "@" followed by digits (leading zeros allowed) with a value of at least 1; 0 for anything else.
std::size_t parsePosition(std::string_view segment) {
    if (segment.size() < 2 || segment[0] != '@') {
        return 0;
    }
    std::size_t value = 0;
    constexpr std::size_t kCap = static_cast<std::size_t>(1) << 48;  // beyond any child list
    for (std::size_t i = 1; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
        if (value > kCap) {
            value = kCap;
        }
    }
    return value;
}

struct Resolved {
    XmlElement* element = nullptr;
    XmlElement* parent = nullptr;
    std::size_t index = 0;  // of element among parent's children
};

Resolved resolve(XmlElement& root, std::string_view path) {
    Resolved r;
    if (path.empty()) {
        return r;
    }
    std::string_view rest = path;
    std::string_view segment;
    bool more = true;
    nextSegment(rest, segment, more);
    if (segment != "@1" && (segment.empty() || segment != root.name)) {
        return r;
    }
    XmlElement* current = &root;
    XmlElement* parent = nullptr;
    std::size_t index = 0;
    while (nextSegment(rest, segment, more)) {
        if (segment.empty()) {
            if (more) {
                return r;  // "//"
            }
            break;  // a trailing "/"
        }
        std::vector<XmlElement>& children = current->children;
        std::size_t found = children.size();
        if (segment[0] == '@') {
            const std::size_t position = parsePosition(segment);
            if (position == 0 || position > children.size()) {
                return r;
            }
            found = position - 1;
        } else {
            for (std::size_t k = 0; k < children.size(); ++k) {
                if (children[k].name == segment) {
                    found = k;
                    break;
                }
            }
            if (found == children.size()) {
                return r;
            }
        }
        parent = current;
        index = found;
        current = &children[found];
    }
    r.element = current;
    r.parent = parent;
    r.index = index;
    return r;
}

// The number of segments as removal counts them: every "/" plus one for a non-empty tail.
std::size_t segmentCount(std::string_view path) {
    std::size_t slashes = 0;
    std::size_t afterLast = 0;
    std::size_t i = 0;
    while (i < path.size()) {
        if (isLead(path[i])) {
            i += 2;
            continue;
        }
        if (path[i] == '/') {
            ++slashes;
            afterLast = i + 1;
        }
        ++i;
    }
    return slashes + (afterLast < path.size() ? 1 : 0);
}

}  // namespace

bool XmlTree::load(const std::string& path) {
    clear();
    std::string bytes;
    // Only a regular file: a FIFO or a device would block or never end.
    if (path.empty() || readRegularFile(path, bytes) != ReadStatus::Ok) {
        return false;
    }
    return load(XmlBytes(bytes));
}

bool XmlTree::load(XmlBytes block) {
    clear();
    XmlElement document;
    if (!readXmlText(block.bytes, document)) {
        return false;
    }
    root_ = std::move(document);
    loaded_ = true;
    loadedSize_ = block.bytes.size();
    return true;
}

bool XmlTree::save(const std::string& path, std::string_view encoding, std::string_view lineEnd,
                   std::string_view indent) const {
    if (!loaded_ || path.empty()) {
        return false;
    }
    std::string text;
    if (renderText(root_, loadedSize_, encoding, lineEnd, indent, text) != RenderStatus::Ok) {
        return false;
    }
    return replaceFileContent(path, text);
}

RenderStatus XmlTree::render(std::size_t inputSize, std::string& out) const {
    if (!loaded_) {
        return RenderStatus::NotReadBack;
    }
    return renderForSave(root_, inputSize > loadedSize_ ? inputSize : loadedSize_, out);
}

bool XmlTree::clear() {
    if (!loaded_) {
        return false;
    }
    root_ = XmlElement();
    loaded_ = false;
    loadedSize_ = 0;
    return true;
}

const XmlElement* XmlTree::find(std::string_view path) const {
    if (!loaded_) {
        return nullptr;
    }
    // resolve does not change the tree; it only hands out a mutable pointer for the edits.
    return resolve(const_cast<XmlElement&>(root_), path).element;
}

XmlElement* XmlTree::findMutable(std::string_view path) {
    if (!loaded_) {
        return nullptr;
    }
    return resolve(root_, path).element;
}

bool XmlTree::getChildCount(std::string_view path, int& count) const {
    const XmlElement* e = find(path);
    if (e == nullptr) {
        return false;
    }
    count = static_cast<int>(e->children.size());
    return true;
}

int XmlTree::childCount(std::string_view path, bool* ok) const {
    if (ok != nullptr) {
        *ok = false;
    }
    const XmlElement* e = find(path);
    if (e == nullptr) {
        return 0;
    }
    if (ok != nullptr) {
        *ok = true;
    }
    return static_cast<int>(e->children.size());
}

std::string XmlTree::nodeName(std::string_view path, bool* ok) const {
    if (ok != nullptr) {
        *ok = false;
    }
    const XmlElement* e = find(path);
    if (e == nullptr) {
        return {};
    }
    if (ok != nullptr) {
        *ok = true;
    }
    return unescapeText(e->name);
}

bool XmlTree::getAttribute(std::string_view path, std::string_view attrName, std::string& value) const {
    if (attrName.empty()) {
        return false;
    }
    const XmlElement* e = find(path);
    if (e == nullptr) {
        return false;
    }
    const XmlAttribute* found = nullptr;
    if (attrName[0] == '@') {
        const std::size_t position = parsePosition(attrName);
        if (position == 0 || position > e->attributes.size()) {
            return false;
        }
        found = &e->attributes[position - 1];
    } else {
        for (const XmlAttribute& a : e->attributes) {
            if (a.name == attrName) {
                found = &a;
                break;
            }
        }
        if (found == nullptr) {
            return false;
        }
    }
    value = unescapeText(found->value);
    return true;
}

bool XmlTree::addAttribute(std::string_view path, std::string_view attrName, std::string_view value) {
    if (attrName.empty()) {
        return false;
    }
    XmlElement* e = findMutable(path);
    if (e == nullptr) {
        return false;
    }
    std::string name = escapeText(attrName);
    for (const XmlAttribute& a : e->attributes) {
        if (a.name == name) {
            return false;
        }
    }
    e->attributes.push_back(XmlAttribute{std::move(name), escapeText(value)});
    return true;
}

bool XmlTree::appendChild(std::string_view path, std::string_view name, std::string_view content, bool isCdata) {
    if (name.empty()) {
        return false;
    }
    XmlElement* e = findMutable(path);
    if (e == nullptr) {
        return false;
    }
    XmlElement child;
    child.name = escapeText(name);
    child.content = isCdata ? std::string(content) : escapeText(content);
    child.isCdata = isCdata;
    e->children.push_back(std::move(child));
    return true;
}

bool XmlTree::removeNode(std::string_view path) {
    if (!loaded_ || path.empty() || segmentCount(path) <= 1) {
        return false;
    }
    const Resolved r = resolve(root_, path);
    if (r.element == nullptr || r.parent == nullptr) {
        return false;
    }
    r.parent->children.erase(r.parent->children.begin() + static_cast<std::ptrdiff_t>(r.index));
    return true;
}

bool XmlTree::removeChildren(std::string_view path, const std::vector<std::uint8_t>& flags) {
    XmlElement* e = findMutable(path);
    if (e == nullptr || flags.size() != e->children.size()) {
        return false;
    }
    std::vector<XmlElement>& children = e->children;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < children.size(); ++k) {
        if (flags[k] != 0) {
            continue;
        }
        if (kept != k) {
            children[kept] = std::move(children[k]);
        }
        ++kept;
    }
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(kept), children.end());
    return true;
}

}  // namespace tessivar
