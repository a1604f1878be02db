#pragma once
// A status-pool document held in memory, addressed by node path texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/document.h"
#include "xml/xml_escape.h"

namespace tessivar {

// The byte-block form of XmlTree::load (a plain string would be taken as a path).
struct XmlBytes {
    explicit XmlBytes(std::string_view b) : bytes(b) {}
    std::string_view bytes;
};

// Every query and edit names its element by a path such as "@1/@1/@3/@2" or "root/cells".
// Failures are silent: false, 0 or the empty text; output arguments are left as they were.
// Names, contents and values go in through escapeText and come out through unescapeText.
class XmlTree {
public:
    XmlTree() = default;
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;
    XmlTree(XmlTree&&) noexcept = default;
    XmlTree& operator=(XmlTree&&) noexcept = default;
    ~XmlTree() = default;

    bool load(const std::string& path);
    bool load(XmlBytes block);
    // The bytes already read become the document's text, without a copy.
    bool loadText(std::string bytes);
    // As loadText, and the bytes stay at hand as loadedBytes: the document's own text, or a copy kept
    // beside it when they may hold comments (the document's text is then cut from them).
    bool loadKeepingBytes(std::string bytes);
    // The bytes loadKeepingBytes took; empty after any other load.
    [[nodiscard]] std::string_view loadedBytes() const;
    // Discards the tree and hands back loadedBytes without a copy.
    std::string takeLoadedBytes();
    // Refuses (false, nothing written) a text that render refuses for the size of the loaded text.
    bool save(const std::string& path, std::string_view encoding = {}, std::string_view lineEnd = "\r\n",
              std::string_view indent = "\t") const;
    // The text save would write in the default layout, checked by renderChecked (the input is
    // inputSize or the size of the loaded text, whichever is larger); NotReadBack when nothing is
    // loaded. out is left as it was unless Ok.
    RenderStatus render(std::size_t inputSize, std::string& out) const;
    bool clear();
    // Frees the document but its text, which is handed back; the tree is then cleared. Empty, the tree
    // kept as it is, where loadText of that text might not give the same document again (a text that
    // lost comments on the way in).
    std::string releaseKeepingText();
    [[nodiscard]] bool loaded() const { return doc_.loaded(); }
    // The reader's answer to the last load: Ok also when it failed before there was a text to read
    // (a file that could not be read) and after clear.
    [[nodiscard]] const ParseResult& lastParse() const { return lastParse_; }

    bool getChildCount(std::string_view path, int& count) const;
    int childCount(std::string_view path, bool* ok = nullptr) const;
    std::string nodeName(std::string_view path, bool* ok = nullptr) const;
    bool getAttribute(std::string_view path, std::string_view attrName, std::string& value) const;
    bool addAttribute(std::string_view path, std::string_view attrName, std::string_view value);
    bool appendChild(std::string_view path, std::string_view name, std::string_view content, bool isCdata = false);
    bool removeNode(std::string_view path);

    // Removes the children of the element at path whose flag is non-zero (flags[k - 1] for position k),
    // keeping the order of the rest, in one linear step. Same result as removing them one by one from
    // the last position to the first. Returns false, without effect, when the path finds no element or
    // flags.size() differs from its child count.
    bool removeChildren(std::string_view path, const std::vector<std::uint8_t>& flags);

    // The element at path, or kNoNode; for passes that walk many children of one element by handle,
    // through document(). Handles stay valid until the tree is loaded again or cleared.
    [[nodiscard]] NodeId find(std::string_view path) const;
    [[nodiscard]] NodeId root() const { return doc_.root(); }
    [[nodiscard]] const Document& document() const { return doc_; }
    [[nodiscard]] Document& document() { return doc_; }

private:
    Document doc_;
    std::size_t loadedSize_ = 0;  // bytes of the text the document was read from
    bool keeping_ = false;        // loaded by loadKeepingBytes
    std::string kept_;            // the bytes, when the document's text is not them
    ParseResult lastParse_;
};

}  // namespace tessivar
