#pragma once
// Entries of another document written as the last children of one element, without being copied into
// the document first: each is an element of a given name that carries chosen attributes of an element
// of the other document, with their stored values, in the writer's fixed layout.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/document.h"

namespace tessivar {

struct Grafts {
    // An attribute by its index, one byte a pick: a large pool's picks are most of what grafting keeps.
    using Pick = std::uint8_t;
    static constexpr Pick kNoPick = 0xFF;  // and the bound of an index that can be picked

    NodeId parent = kNoNode;  // of the document written
    std::string_view name;    // of every grafted element
    const Document* from = nullptr;
    std::span<const NodeId> elements;         // of from, in the order written
    std::span<const std::string_view> names;  // the attributes each carries, in order
    // For element k and name f, picks[k * names.size() + f]: the index of the attribute of elements[k]
    // whose stored value goes under that name, or kNoPick to leave the name out.
    std::span<const Pick> picks;
    // Set by proveVerbatim alone: element k is then written as verbatim[k], bytes of fromText that are
    // exactly what the writer would make of it, and neither from nor picks is read again.
    struct Bytes {
        std::uint32_t begin = 0;
        std::uint32_t size = 0;
    };
    std::string_view fromText;
    std::span<const Bytes> verbatim;
};

// Where the parent's children stand in the text written, as offsets of a "<": its first child of the
// document, its first graft, its end tag; npos for what is not there.
struct GraftSpan {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t children = npos;
    std::size_t grafts = npos;
    std::size_t end = npos;
};

// The whole text in the fixed layout, with the grafts when given, in one walk that measures and one
// that fills; refused (false, out untouched) when its size would pass the output bound for the larger
// of inputSize and the text's own size without layout. span, when given, receives where the grafts
// stand.
bool writeBounded(const Document& doc, const Grafts* grafts, std::size_t inputSize, const WriteOptions& options,
                  std::string& out, GraftSpan* span = nullptr);

// renderChecked of doc with the grafts added (there may be none), without reading back what is
// proved to read back the same: the grafts when their names and values are ones the reader takes as
// they stand, and the parent's own children as well when each is such an element (no text, no
// children); the rest of the text is read back against doc. false when that cannot be shown (the
// caller then copies the grafts into a document and checks it by renderChecked, which gives the
// verdict); otherwise status is the verdict (out is left as it was unless Ok). NotReadBack only where
// nothing could be passed over and there are no grafts: the check made is then the whole check.
// True when every grafted element stands in from's text exactly as the writer would write it, and
// reads back as written: storage then receives where each stands, and grafts copy those bytes from
// from's text (given as fromText, which may be pointed at another string holding the same bytes, such
// as that text taken out of from), so that from's elements and attributes may go before the render. False, grafts
// unchanged, otherwise.
bool proveVerbatim(Grafts& grafts, std::vector<Grafts::Bytes>& storage);
// The writer's half of it: where each grafted element stands in from's text as the writer writes it.
bool graftsStandVerbatim(const Grafts& grafts, std::vector<Grafts::Bytes>& out);

bool renderGrafted(const Document& doc, const Grafts& grafts, std::size_t inputSize, const WriteOptions& options,
                   std::string& out, RenderStatus& status);

}  // namespace tessivar
