#pragma once
// The one reader and writer of XML text. Bytes are the file's own (GBK family); nothing is converted.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xml/document.h"
#include "xml/xml_escape.h"

namespace tessivar {

struct XmlAttribute {
    std::string name;
    std::string value;  // stored form, without the quotes
};

struct XmlElement {
    XmlElement() = default;
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;
    XmlElement(XmlElement&& other) noexcept = default;
    XmlElement& operator=(XmlElement&& other) noexcept;
    // Tears the subtree down without recursion, so a deeply nested document cannot overflow the stack.
    ~XmlElement();

    std::string name;
    std::string content;  // stored form, trimmed
    bool isCdata = false;
    std::vector<XmlAttribute> attributes;
    std::vector<XmlElement> children;  // document order; position k is children[k - 1]
};

// On failure returns false and leaves root as it was.
bool readXmlText(std::string_view bytes, XmlElement& root);
bool readXmlFile(const std::string& path, XmlElement& root);

std::string writeXmlText(const XmlElement& root, std::string_view encoding = {}, std::string_view lineEnd = "\r\n",
                         std::string_view indent = "\t");
// The text a save of root writes in the default layout, or why it must not be written: it would pass
// the output bound for an input of inputSize bytes, or it would not read back as the same tree.
// The bound is 64 times the input plus 64 MiB, measured before the text is built; the document's own
// text without layout counts as input when it is larger. out is left as it was unless Ok.
RenderStatus renderForSave(const XmlElement& root, std::size_t inputSize, std::string& out);
// The same check for any layout.
RenderStatus renderText(const XmlElement& root, std::size_t inputSize, std::string_view encoding,
                        std::string_view lineEnd, std::string_view indent, std::string& out);

// Writes through a temporary file that replaces the target in one step: the old file is never
// damaged, and false means the target is byte for byte as it was. A text that renderText refuses
// (its input taken as the document's own text) is not written.
bool writeXmlFile(const std::string& path, const XmlElement& root, std::string_view encoding = {},
                  std::string_view lineEnd = "\r\n", std::string_view indent = "\t");

}  // namespace tessivar
