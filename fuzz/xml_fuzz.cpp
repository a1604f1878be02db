// The fast path for simple tags reads as the general rules do, faults and their offsets included, and a
// fault's line and column are those a plain count over the bytes before its offset gives.
// Whatever the reader accepts, the save either writes a text that reads back as the same tree or
// refuses, and it refuses only a text that would not read back: read, render as a save does, and
// check the answer against this file's own comparison.
//
// An element whose CDATA section was empty and that has no children is written "<a/>" like any other
// empty element, so isCdata is compared only where there is content or a child.
//
// Mixed content comes through a save: the character data inside the root, as a scan that knows only
// tags, constructs and CDATA sections finds it, is the same in the text read and the text saved.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/document.h"
#include "xml/document_reader.h"

namespace {

using tessivar::Document;
using tessivar::kNoNode;
using tessivar::NodeId;

bool sameTree(const Document& a, const Document& b) {
    std::vector<std::pair<NodeId, NodeId>> pending{{a.root(), b.root()}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (a.name(x) != b.name(y) || a.content(x) != b.content(y) || a.tail(x) != b.tail(y) ||
            a.childCount(x) != b.childCount(y) || a.attributeCount(x) != b.attributeCount(y)) {
            return false;
        }
        const bool body = !a.content(x).empty() || a.childCount(x) != 0;
        if (body && a.isCdata(x) != b.isCdata(y)) {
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

// Line and column of offset, counted over the bytes as given, comments and all.
tessivar::TextPosition countedPosition(std::string_view text, std::size_t offset) {
    tessivar::TextPosition at{1, 1};
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > 0x80) {
            ++i;
            ++at.column;
        } else if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if (c != '\r') {
            ++at.column;
        }
    }
    return at;
}

bool readsBackAs(const std::string& text, const Document& tree) {
    Document back;
    return back.read(text).ok() && sameTree(tree, back);
}

bool lead(char c) {
    return static_cast<unsigned char>(c) > 0x80;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes other than blanks that stand inside the root element outside tags and "<!...>", "<?...>"
// constructs, CDATA sections' bytes included, of a text without comments. False for a text this scan
// may read otherwise than the reader, which gives a double quote a meaning between some tags and reads a
// CDATA section there as a construct: a double quote outside a tag or in a construct inside the root,
// and a CDATA section that holds a quote or markup.
bool characterData(std::string_view t, std::string& out) {
    const std::size_t n = t.size();
    std::size_t depth = 0;
    std::size_t i = 0;
    const auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            if (t[k] == '"') {
                return false;
            }
            if (depth > 0 && !blank(t[k])) {
                out += t[k];
            }
        }
        return true;
    };
    while (i < n) {
        if (t.substr(i, 9) == "<![CDATA[") {
            std::size_t j = i + 9;
            while (j < n && t.substr(j, 3) != "]]>") {
                j += lead(t[j]) ? 2 : 1;
            }
            // Markup inside: where the reader takes it for a construct, that ends at its first ">".
            if (j >= n || t.substr(i + 9, j - i - 9).find_first_of("<>") != std::string_view::npos || !keep(i + 9, j)) {
                return false;
            }
            i = j + 3;
        } else if (t[i] == '<') {
            const bool construct = i + 1 < n && (t[i + 1] == '!' || t[i + 1] == '?');
            bool quoted = false;
            bool slashLast = false;
            std::size_t j = i + 1;
            for (; j < n && (t[j] != '>' || quoted); ++j) {
                if (lead(t[j])) {
                    ++j;
                    slashLast = false;
                    continue;
                }
                if (t[j] == '"') {
                    if (construct && depth > 0) {
                        return false;
                    }
                    quoted = !quoted;
                }
                slashLast = t[j] == '/';
            }
            if (!construct && i + 1 < n && t[i + 1] == '/') {
                if (depth <= 1) {
                    return true;  // the root's end: what follows is no part of the document
                }
                --depth;
            } else if (!construct && !slashLast) {
                ++depth;
            }
            i = j + 1;
        } else {
            const std::size_t size = lead(t[i]) && i + 1 < n ? 2 : 1;
            if (!keep(i, i + size)) {
                return false;
            }
            i += size;
        }
    }
    return true;
}

// Whatever the scan reads in the text read, it reads the same in the text saved.
bool keepsCharacterData(const Document& read, const std::string& saved) {
    std::string before;
    if (!characterData(read.text(), before)) {
        return true;
    }
    Document back;
    std::string after;
    return back.read(saved).ok() && characterData(back.text(), after) && after == before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The fast path for simple tags must read exactly as the general rules do, faults included.
    Document first;
    Document general;
    const tessivar::ParseResult fast = tessivar::readDocument(first, std::string(input), tessivar::TagPath::Simple);
    const tessivar::ParseResult slow = tessivar::readDocument(general, std::string(input), tessivar::TagPath::General);
    if (fast.status != slow.status || fast.offset != slow.offset || fast.offset > size || !(fast.at == slow.at)) {
        std::abort();
    }
    if (!fast.ok()) {
        if (fast.placed() != (fast.status != tessivar::ParseStatus::TooLarge) ||
            !(fast.at == countedPosition(input, fast.offset))) {
            std::abort();
        }
        return 0;
    }
    if (!sameTree(first, general) || first.write() != general.write()) {
        std::abort();
    }
    std::string saved = "unchanged";
    switch (tessivar::renderChecked(first, input.size(), {}, saved)) {
        case tessivar::RenderStatus::Ok:
            if (saved != first.write() || !readsBackAs(saved, first) || !keepsCharacterData(first, saved)) {
                std::abort();
            }
            break;
        case tessivar::RenderStatus::NotReadBack:
            if (saved != "unchanged" || readsBackAs(first.write(), first)) {
                std::abort();
            }
            break;
        case tessivar::RenderStatus::TooLarge:
            std::abort();  // no input of fuzzing size comes near the bound
    }
    return 0;
}
