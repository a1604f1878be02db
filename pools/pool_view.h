#pragma once
// One pool of a loaded document as every operation on its stocks sees it: the pool's element, its
// 通达信 header child, its stock entries, the key of an entry and the format's fields. It is made once,
// at the edge, from a catalogue row (or an element) and the format's facts, and lives for one operation.
// The rules of a pool's layout live here and nowhere else: which child is the header, what an entry's
// key is, which fields a copied entry carries.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/pool_catalogue.h"
#include "pools/pool_entries.h"
#include "pools/pool_format.h"
#include "xml/document.h"
#include "xml/xml_tree.h"

namespace tessivar {

// The header rule: a 通达信 pool may open with one child that is no "stk"; it is no stock. kNoNode for a
// pool without one, and always for a format without header children.
NodeId headerChildOf(const Document& doc, NodeId pool, const PoolFormatFacts& facts);

class PoolView {
public:
    PoolView() = default;
    // The pool at element pool of doc; an empty view (found() false) for kNoNode.
    PoolView(const Document& doc, NodeId pool, const PoolFormatFacts& facts);

    [[nodiscard]] bool found() const { return pool_ != kNoNode; }
    [[nodiscard]] const Document& document() const { return *doc_; }
    [[nodiscard]] const PoolFormatFacts& facts() const { return *facts_; }
    [[nodiscard]] NodeId pool() const { return pool_; }
    [[nodiscard]] NodeId header() const { return header_; }  // kNoNode when the pool has none
    // The stock entries in file order: for (NodeId e = v.first(); e != kNoNode; e = v.next(e)).
    [[nodiscard]] NodeId first() const { return first_; }
    [[nodiscard]] NodeId next(NodeId e) const { return doc_->nextSibling(e); }
    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] std::vector<NodeId> entries() const;
    // The format's fields, in the order a copied or made entry carries them.
    [[nodiscard]] std::span<const std::string_view> fields() const { return facts_->fields; }

private:
    const Document* doc_ = nullptr;
    const PoolFormatFacts* facts_ = nullptr;
    NodeId pool_ = kNoNode;
    NodeId header_ = kNoNode;
    NodeId first_ = kNoNode;
    std::size_t count_ = 0;
};

// How a catalogue row stands to a loaded document.
enum class RowMatch : std::uint8_t {
    Same,     // the row's element is there with the row's name, id, type and text
    Changed,  // the path finds no element, another one, or the format is unknown
};

// The pool a row names, resolved once; the row's texts are compared once, on that element (a missing
// attribute reads as the empty text, as the catalogue listed it; a row of another layout's pool type is
// no pool of this format, whatever the file holds at its path). match, when given, receives how the row
// stands; the view is empty unless Same.
PoolView viewRow(const XmlTree& tree, const PoolRow& row, PoolFormat format, RowMatch* match = nullptr);
// The pool at a path without comparing texts (a path that finds nothing gives an empty view).
PoolView viewPath(const XmlTree& tree, std::string_view poolPath, PoolFormat format);

// A pool's entries as the values a list is written from, read where they stand in the document.
class PoolValues final : public EntryValues {
public:
    explicit PoolValues(const PoolView& view) : doc_(&view.document()), entries_(view.entries()) {}
    [[nodiscard]] std::size_t size() const override { return entries_.size(); }
    bool value(std::size_t k, std::string_view name, std::string_view& out) const override;

private:
    const Document* doc_;
    std::vector<NodeId> entries_;
    mutable std::deque<std::string> unescaped_;  // the few values that hold a reference
    mutable std::size_t hintEntry_ = static_cast<std::size_t>(-1);
    mutable std::size_t hintAttribute_ = 0;
};

// A stock's identity: 通达信 (setcode, code), 大智慧 ("", label); a missing attribute is the empty text.
// Texts in the caller's form (unescaped), compared byte for byte.
using KeyView = std::pair<std::string_view, std::string_view>;

struct KeyHash {
    std::size_t operator()(const KeyView& key) const noexcept {
        const std::size_t h1 = std::hash<std::string_view>{}(key.first);
        const std::size_t h2 = std::hash<std::string_view>{}(key.second);
        return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
    }
};

// The key of an entry of a document as views into it. Only a value that holds a reference is
// unescaped, into a store that keeps its address as long as the reader lives.
class KeyReader {
public:
    KeyReader(const Document& doc, const PoolFormatFacts& facts) : doc_(&doc), facts_(&facts) {}
    explicit KeyReader(const PoolView& view) : KeyReader(view.document(), view.facts()) {}

    KeyView operator()(NodeId e) { return {value(e, facts_->key1), value(e, facts_->key2)}; }

private:
    std::string_view value(NodeId e, std::string_view name);

    const Document* doc_;
    const PoolFormatFacts* facts_;
    std::deque<std::string> unescaped_;
};

// The key of an entry record (EntryRecord, texts already unescaped), as views into the record.
KeyView recordKey(const PoolFormatFacts& facts, const EntryRecord& record);

// A set of keys held elsewhere (by index into keys), with open addressing: a slot holds the key's index
// and 32 bits of its hash, so a probe reads the key itself only when those bits agree. Nothing is
// copied, and a pass over a large pool touches one array of slots.
class KeyTable {
public:
    // Room for n keys of keys; keys must outlive the table and not move.
    KeyTable(std::span<const KeyView> keys, std::size_t n);

    // False when an equal key is in already.
    bool insert(std::size_t index);
    // The index of an equal key in the table, or npos.
    [[nodiscard]] std::size_t find(const KeyView& key) const;
    [[nodiscard]] bool contains(const KeyView& key) const { return find(key) != npos; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t index = 0;  // 1 + the key's index, 0 for an empty slot
    };

    std::span<const KeyView> keys_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

}  // namespace tessivar
