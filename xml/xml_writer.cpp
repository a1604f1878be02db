// The one layout every saved file gets: a declaration, then one element per line, indented by depth.
// The tree is walked with an explicit stack so that depth costs no call stack.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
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

// Sizes never wrap: a sum that would pass the largest size stays there, which is past any bound.
std::size_t addSat(std::size_t a, std::size_t b) {
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}
std::size_t mulSat(std::size_t a, std::size_t b) {
    return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b;
}

struct TextSize {
    std::size_t total = 0;    // the text with the layout
    std::size_t compact = 0;  // the same text without line ends and indentation
};

// The length of the text, without building it, so that it is built in one allocation and a text
// too large to build is refused before the attempt. Depth multiplies the indentation, so the layout
// is counted in line starts and indentation steps and only multiplied out at the end.
TextSize measure(const XmlElement& root, std::size_t declaration, std::size_t lineEnd, std::size_t indent) {
    std::size_t compact = declaration;
    std::size_t lineStarts = 0;
    std::size_t indentSteps = 0;
    std::vector<std::pair<const XmlElement*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [e, depth] = pending.back();
        pending.pop_back();
        std::size_t size = 1 + e->name.size();
        for (const XmlAttribute& a : e->attributes) {
            size += 4 + a.name.size() + a.value.size();
        }
        std::size_t lines = 1;
        if (!hasBody(*e)) {
            size += 2;
        } else {
            size += 1 + e->content.size() + (e->isCdata ? kCdataOpen.size() + kCdataClose.size() : 0);
            size += 3 + e->name.size();
            if (!e->children.empty()) {
                lines = 2;
            }
        }
        compact = addSat(compact, size);
        lineStarts = addSat(lineStarts, lines);
        indentSteps = addSat(indentSteps, mulSat(lines, depth));
        for (const XmlElement& c : e->children) {
            pending.emplace_back(&c, depth + 1);
        }
    }
    TextSize result;
    result.compact = compact;
    result.total = addSat(compact, addSat(mulSat(lineStarts, lineEnd), mulSat(indentSteps, indent)));
    return result;
}

std::string_view encodingName(std::string_view encoding) {
    return encoding.empty() ? kDefaultEncoding : encoding;
}

std::string build(const XmlElement& root, std::string_view encoding, std::string_view lineEnd, std::string_view indent,
                  std::size_t size) {
    std::string out;
    out.reserve(size);
    out += kDeclarationHead;
    out += encodingName(encoding);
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

// Whether b, read from the text written for a, holds what a holds. An element without content and
// children is written in the empty-element form, which has no CDATA section to read, so its mark
// counts only where there is a body.
bool sameTree(const XmlElement& a, const XmlElement& b) {
    std::vector<std::pair<const XmlElement*, const XmlElement*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x->name != y->name || x->content != y->content || x->attributes.size() != y->attributes.size() ||
            x->children.size() != y->children.size() || (hasBody(*x) && x->isCdata != y->isCdata)) {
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

// A save may grow the document, but not without limit: the layout indents by depth, so a deeply
// nested file would otherwise ask for a text of the square of its size. The document's own compact
// text counts as input too, so that what edits added is never held against them.
constexpr std::size_t kBoundFactor = 64;
constexpr std::size_t kBoundSlack = std::size_t{64} << 20;

}  // namespace

RenderStatus renderText(const XmlElement& root, std::size_t inputSize, std::string_view encoding,
                        std::string_view lineEnd, std::string_view indent, std::string& out) {
    try {
        const std::size_t declaration =
            kDeclarationHead.size() + encodingName(encoding).size() + kDeclarationTail.size();
        const TextSize size = measure(root, declaration, lineEnd.size(), indent.size());
        const std::size_t input = inputSize > size.compact ? inputSize : size.compact;
        if (size.total > addSat(mulSat(input, kBoundFactor), kBoundSlack)) {
            return RenderStatus::TooLarge;
        }
        std::string text = build(root, encoding, lineEnd, indent, size.total);
        XmlElement back;
        if (!readXmlText(text, back) || !sameTree(root, back)) {
            return RenderStatus::NotReadBack;
        }
        out = std::move(text);
        return RenderStatus::Ok;
    } catch (const std::bad_alloc&) {
        // Within the bound but still more than this machine can hold.
        return RenderStatus::TooLarge;
    }
}

std::string writeXmlText(const XmlElement& root, std::string_view encoding, std::string_view lineEnd,
                         std::string_view indent) {
    const std::size_t declaration = kDeclarationHead.size() + encodingName(encoding).size() + kDeclarationTail.size();
    return build(root, encoding, lineEnd, indent, measure(root, declaration, lineEnd.size(), indent.size()).total);
}

RenderStatus renderForSave(const XmlElement& root, std::size_t inputSize, std::string& out) {
    return renderText(root, inputSize, {}, "\r\n", "\t", out);
}

bool writeXmlFile(const std::string& path, const XmlElement& root, std::string_view encoding, std::string_view lineEnd,
                  std::string_view indent) {
    if (path.empty()) {
        return false;
    }
    std::string text;
    if (renderText(root, 0, encoding, lineEnd, indent, text) != RenderStatus::Ok) {
        return false;
    }
    return replaceFileContent(path, text);
}

bool readXmlFile(const std::string& path, XmlElement& root) {
    std::string bytes;
    if (path.empty() || readRegularFile(path, bytes) != ReadStatus::Ok) {
        return false;
    }
    return readXmlText(bytes, root);
}

}  // namespace tessivar
