// A save writes only a text that reads back as the document it saves, and only a text of a sane size:
// the fixed layout has no form for a few texts that the reader still accepts (a value that comment
// removal turned into "<!--", an unquoted value holding a quote), and those must not reach a file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/document.h"
#include "xml/document_graft.h"
#include "xml/document_reader.h"
#include "xml/document_scan.h"

namespace tessivar {

namespace {

using docread::kByteClass;

// A name the fast tag path takes whole, as the writer spells it.
bool plainName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if ((kByteClass[static_cast<unsigned char>(c)] & docread::kNameByte) == 0) {
            return false;
        }
    }
    return true;
}

// The bytes a plain value may hold: 0 taken as it is, 1 never, 2 the first of a two-byte character.
constexpr std::array<unsigned char, 256> makeValueBytes() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) {
        t[c] = 1;
    }
    for (const unsigned char c : {'"', '<', '>', '&', '\x7F'}) {
        t[c] = 1;
    }
    for (int c = 0x81; c < 256; ++c) {
        t[c] = docread::isLead(static_cast<unsigned char>(c)) ? 2 : 0;
    }
    return t;
}
constexpr std::array<unsigned char, 256> kValueBytes = makeValueBytes();

// A value that, between double quotes, the reader takes as exactly these bytes: no quote, no markup,
// no reference, no control byte, and no two-byte character cut off at the end (it would take the
// closing quote for its second byte).
bool plainValue(std::string_view value) {
    const auto* p = reinterpret_cast<const unsigned char*>(value.data());
    const std::size_t n = value.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char kind = kValueBytes[p[i]];
        if (kind == 0) {
            ++i;
        } else if (kind == 2 && i + 1 < n && p[i + 1] != '"') {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Every grafted element reads back as one element of the grafts' name with the picked attributes:
// the names differ, and every name and value is plain.
bool graftsReadAsWritten(const Grafts& g) {
    if (!plainName(g.name) || g.from == nullptr || g.picks.size() != g.elements.size() * g.names.size()) {
        return false;
    }
    for (std::size_t f = 0; f < g.names.size(); ++f) {
        if (!plainName(g.names[f])) {
            return false;
        }
        for (std::size_t h = 0; h < f; ++h) {
            if (g.names[h] == g.names[f]) {
                return false;
            }
        }
    }
    const Document& from = *g.from;
    const std::size_t width = g.names.size();
    for (std::size_t k = 0; k < g.elements.size(); ++k) {
        for (std::size_t f = 0; f < width; ++f) {
            const Grafts::Pick pick = g.picks[k * width + f];
            if (pick != Grafts::kNoPick && !plainValue(from.attributeValue(g.elements[k], pick))) {
                return false;
            }
        }
    }
    return true;
}

// An element the fast tag path reads back exactly as written: a plain name, plain attributes of
// different names, no text and no children. Entries mostly repeat the names of the one before, which
// then need no second look.
class PlainElements {
public:
    explicit PlainElements(const Document& doc) : doc_(doc) {}

    bool operator()(NodeId e) {
        const std::size_t count = doc_.attributeCount(e);
        if (doc_.childCount(e) != 0 || !doc_.content(e).empty() || !doc_.tail(e).empty()) {
            return false;
        }
        const bool sameNames = namesOf_ != kNoNode && namesLike(e, count);
        if (!sameNames && !namesPlain(e, count)) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!plainValue(doc_.attributeValue(e, i))) {
                return false;
            }
        }
        namesOf_ = e;
        return true;
    }

private:
    [[nodiscard]] bool namesLike(NodeId e, std::size_t count) const {
        if (doc_.attributeCount(namesOf_) != count || doc_.name(namesOf_) != doc_.name(e)) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (doc_.attributeName(namesOf_, i) != doc_.attributeName(e, i)) {
                return false;
            }
        }
        return true;
    }

    [[nodiscard]] bool namesPlain(NodeId e, std::size_t count) const {
        constexpr std::size_t kPairwise = 16;  // beyond that the pairwise check costs more than a read
        if (count > kPairwise || !plainName(doc_.name(e))) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view name = doc_.attributeName(e, i);
            if (!plainName(name)) {
                return false;
            }
            for (std::size_t h = 0; h < i; ++h) {
                if (doc_.attributeName(e, h) == name) {
                    return false;
                }
            }
        }
        return true;
    }

    const Document& doc_;
    NodeId namesOf_ = kNoNode;  // the last element found plain, whose names are known to be
};

bool childrenReadAsWritten(const Document& doc, NodeId parent) {
    PlainElements plain(doc);
    for (NodeId c = doc.firstChild(parent); c != kNoNode; c = doc.nextSibling(c)) {
        if (!plain(c)) {
            return false;
        }
    }
    return true;
}

// The first element after e's subtree in document order, or kNoNode.
NodeId afterSubtree(const Document& doc, NodeId e) {
    for (; e != kNoNode; e = doc.parent(e)) {
        if (doc.nextSibling(e) != kNoNode) {
            return doc.nextSibling(e);
        }
    }
    return kNoNode;
}

}  // namespace

bool proveVerbatim(Grafts& grafts, std::vector<Grafts::Bytes>& storage) {
    if (grafts.elements.empty() || !graftsReadAsWritten(grafts) || !graftsStandVerbatim(grafts, storage)) {
        return false;
    }
    grafts.fromText = grafts.from->text();
    grafts.verbatim = storage;
    return true;
}

RenderStatus renderChecked(const Document& doc, std::size_t inputSize, const WriteOptions& options, std::string& out) {
    if (!doc.loaded()) {
        return RenderStatus::NotReadBack;
    }
    try {
        std::string text;
        if (!writeBounded(doc, nullptr, inputSize, options, text)) {
            return RenderStatus::TooLarge;
        }
        if (!readsBackAs(text, doc)) {
            return RenderStatus::NotReadBack;
        }
        out = std::move(text);
        return RenderStatus::Ok;
    } catch (const std::bad_alloc&) {
        // Within the bound but still more than this machine can hold.
        return RenderStatus::TooLarge;
    }
}

bool renderGrafted(const Document& doc, const Grafts& grafts, std::size_t inputSize, const WriteOptions& options,
                   std::string& out, RenderStatus& status) {
    // Verbatim grafts were proved to read as written when they were made so.
    if (!doc.loaded() || grafts.parent == kNoNode ||
        (!grafts.elements.empty() && grafts.verbatim.empty() && !graftsReadAsWritten(grafts))) {
        return false;
    }
    try {
        GraftSpan span;
        std::string text;
        if (!writeBounded(doc, &grafts, inputSize, options, text, &span)) {
            status = RenderStatus::TooLarge;
            return true;
        }
        // The parent's own children are passed over too where each is proved; else from the first graft.
        const NodeId resume = afterSubtree(doc, grafts.parent);
        ProvedPassage passage{span.grafts, span.end, resume, resume};
        if (span.children != GraftSpan::npos && childrenReadAsWritten(doc, grafts.parent)) {
            passage = {span.children, span.end, doc.firstChild(grafts.parent), resume};
        }
        bool same = false;
        if (passage.begin == GraftSpan::npos || passage.end == GraftSpan::npos) {
            // Nothing to pass over: the whole text is read back, which decides.
            same = readsBackAs(text, doc);
            if (!same) {
                status = RenderStatus::NotReadBack;
                return grafts.elements.empty();
            }
        } else {
            same = readsBackAs(text, doc, passage);
            if (!same) {
                return false;
            }
        }
        out = std::move(text);
        status = RenderStatus::Ok;
        return true;
    } catch (const std::bad_alloc&) {
        status = RenderStatus::TooLarge;
        return true;
    }
}

}  // namespace tessivar
