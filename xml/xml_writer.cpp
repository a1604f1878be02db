// The one layout every saved file gets: a declaration, then one element per line, indented by depth.
// The tree is walked with an explicit stack so that depth costs no call stack.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "xml/xml_text.h"

namespace tessivar {

namespace {

constexpr std::string_view kDeclarationHead = "<?xml version=\"1.0\" encoding=\"";
constexpr std::string_view kDefaultEncoding = "gb18030";
constexpr std::string_view kDeclarationTail = "\"?>";
constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

struct Frame {
    const XmlElement* element;
    std::size_t next;  // the child to write next
};

bool hasBody(const XmlElement& e) {
    return !e.content.empty() || !e.children.empty();
}

void appendLineStart(std::string& out, std::string_view lineEnd, std::string_view indent, std::size_t depth) {
    out += lineEnd;
    if (indent.size() == 1) {
        out.append(depth, indent[0]);
    } else if (!indent.empty()) {
        for (std::size_t d = 0; d < depth; ++d) {
            out += indent;
        }
    }
}

// Everything up to and including the content; the closing tag is written when the children are done.
void appendOpening(std::string& out, const XmlElement& e, std::string_view lineEnd, std::string_view indent,
                   std::size_t depth) {
    appendLineStart(out, lineEnd, indent, depth);
    out += '<';
    out += e.name;
    for (const XmlAttribute& a : e.attributes) {
        out += ' ';
        out += a.name;
        out += "=\"";
        out += a.value;
        out += '"';
    }
    if (!hasBody(e)) {
        out += "/>";
        return;
    }
    out += '>';
    if (e.isCdata) {
        out += kCdataOpen;
        out += e.content;
        out += kCdataClose;
    } else {
        out += e.content;
    }
}

void appendClosing(std::string& out, const XmlElement& e, std::string_view lineEnd, std::string_view indent,
                   std::size_t depth) {
    if (!e.children.empty()) {
        appendLineStart(out, lineEnd, indent, depth);
    }
    out += "</";
    out += e.name;
    out += '>';
}

// The exact length of the text, so that it is built in one allocation: with the tree still in memory,
// one more walk over it costs less than growing a large string step by step.
std::size_t measure(const XmlElement& root, std::size_t declaration, std::size_t lineEnd, std::size_t indent) {
    std::size_t total = declaration;
    std::vector<std::pair<const XmlElement*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [e, depth] = pending.back();
        pending.pop_back();
        std::size_t size = lineEnd + indent * depth + 1 + e->name.size();
        for (const XmlAttribute& a : e->attributes) {
            size += 4 + a.name.size() + a.value.size();
        }
        if (!hasBody(*e)) {
            size += 2;
        } else {
            size += 1 + e->content.size() + (e->isCdata ? kCdataOpen.size() + kCdataClose.size() : 0);
            size += 3 + e->name.size();
            if (!e->children.empty()) {
                size += lineEnd + indent * depth;
            }
        }
        total += size;
        for (const XmlElement& c : e->children) {
            pending.emplace_back(&c, depth + 1);
        }
    }
    return total;
}

}  // namespace

std::string writeXmlText(const XmlElement& root, std::string_view encoding, std::string_view lineEnd,
                         std::string_view indent) {
    const std::string_view name = encoding.empty() ? kDefaultEncoding : encoding;
    std::string out;
    out.reserve(
        measure(root, kDeclarationHead.size() + name.size() + kDeclarationTail.size(), lineEnd.size(), indent.size()));
    out += kDeclarationHead;
    out += name;
    out += kDeclarationTail;

    appendOpening(out, root, lineEnd, indent, 0);
    if (!hasBody(root)) {
        return out;
    }
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::size_t depth = stack.size() - 1;
        if (top.next < top.element->children.size()) {
            const XmlElement& child = top.element->children[top.next++];
            appendOpening(out, child, lineEnd, indent, depth + 1);
            if (hasBody(child)) {
                stack.push_back({&child, 0});  // may move top; not used again below
            }
            continue;
        }
        appendClosing(out, *top.element, lineEnd, indent, depth);
        stack.pop_back();
    }
    return out;
}

RenderStatus renderForSave(const XmlElement& root, std::size_t inputSize, std::string& out) {
    (void)inputSize;
    out = writeXmlText(root);
    return RenderStatus::Ok;
}

bool writeXmlFile(const std::string& path, const XmlElement& root, std::string_view encoding, std::string_view lineEnd,
                  std::string_view indent) {
    if (path.empty()) {
        return false;
    }
    return replaceFileContent(path, writeXmlText(root, encoding, lineEnd, indent));
}

bool readXmlFile(const std::string& path, XmlElement& root) {
    std::string bytes;
    if (path.empty() || !readWholeFile(path, bytes)) {
        return false;
    }
    return readXmlText(bytes, root);
}

}  // namespace tessivar
