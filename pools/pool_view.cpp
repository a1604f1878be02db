/*
 * Resolves a pool in a loaded document and serves its header, entries, values and keys from there.
 * viewRow and viewPath produce a PoolView, which settles header, first entry and count when it is
 * built. PoolValues and KeyReader then read attributes in place and copy only values holding a
 * "&", while KeyTable indexes keys that stay in the caller's array. Since these hand out or hold
 * views, the document, the reader and the key array must outlive their use.
 */
#include "pools/pool_view.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_escape.h"

namespace tessivar {

NodeId headerChildOf(const Document& doc, NodeId pool, const PoolFormatFacts& facts) {
    if (!facts.hasHeaderChild || pool == kNoNode) {
        return kNoNode;
    }
    const NodeId first = doc.firstChild(pool);
    // Only the first child can be a header; a child of another name further on counts as an entry.
    return first != kNoNode && doc.name(first) != kStockEntryName ? first : kNoNode;
}

PoolView::PoolView(const Document& doc, NodeId pool, const PoolFormatFacts& facts)
    : doc_(&doc), facts_(&facts), pool_(pool) {
    if (pool == kNoNode) {
        return;
    }
    header_ = headerChildOf(doc, pool, facts);
    first_ = header_ != kNoNode ? doc.nextSibling(header_) : doc.firstChild(pool);
    // A header and three stocks make four children and a count of 3. The header is itself a child,
    // so this cannot go below zero.
    count_ = doc.childCount(pool) - (header_ != kNoNode ? 1 : 0);
}

std::vector<NodeId> PoolView::entries() const {
    std::vector<NodeId> out;
    out.reserve(count_);
    for (NodeId e = first_; e != kNoNode; e = next(e)) {
        out.push_back(e);
    }
    return out;
}

namespace {

// The caller's form of an attribute of e, or the empty text when it has none.
std::string attributeOrEmpty(const Document& doc, NodeId e, std::string_view name) {
    const std::ptrdiff_t i = doc.findAttribute(e, name);
    return i < 0 ? std::string() : unescapeText(doc.attributeValue(e, static_cast<std::size_t>(i)));
}

}  // namespace

PoolView viewRow(const XmlTree& tree, const PoolRow& row, PoolFormat format, RowMatch* match) {
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const NodeId pool = facts != nullptr && tree.loaded() ? tree.find(row.poolPath) : kNoNode;
    const Document& doc = tree.document();
    // The test for kNoNode has to come first: it also covers an unknown format, where facts is
    // null.
    const bool same = pool != kNoNode && row.type == facts->poolType && unescapeText(doc.name(pool)) == row.cellName &&
                      attributeOrEmpty(doc, pool, "id") == row.id && attributeOrEmpty(doc, pool, "type") == row.type &&
                      attributeOrEmpty(doc, pool, "text") == row.text;
    if (match != nullptr) {
        *match = same ? RowMatch::Same : RowMatch::Changed;
    }
    return same ? PoolView(doc, pool, *facts) : PoolView();
}

PoolView viewPath(const XmlTree& tree, std::string_view poolPath, PoolFormat format) {
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr || !tree.loaded()) {
        return {};
    }
    return {tree.document(), tree.find(poolPath), *facts};
}

bool PoolValues::value(std::size_t k, std::string_view name, std::string_view& out) const {
    const NodeId e = entries_[k];
    // Writers ask for an entry's fields in the order entries mostly hold them: the attribute after the
    // last one found is tried first.
    std::size_t at = k == hintEntry_ ? hintAttribute_ : 0;
    if (at >= doc_->attributeCount(e) || doc_->attributeName(e, at) != name) {
        const std::ptrdiff_t i = doc_->findAttribute(e, name);
        if (i < 0) {
            return false;
        }
        at = static_cast<std::size_t>(i);
    }
    // These hints and the unescaped store change inside a const method, so one object must not be
    // read from two threads at once.
    hintEntry_ = k;
    hintAttribute_ = at + 1;
    const std::string_view stored = doc_->attributeValue(e, at);
    bool plain = true;
    for (const char c : stored) {
        plain = plain && c != '&';
    }
    // A deque does not move its elements when it grows at the end, so views handed out earlier
    // stay valid.
    out = plain ? stored : unescaped_.emplace_back(unescapeText(stored));
    return true;
}

std::string_view KeyReader::value(NodeId e, std::string_view name) {
    // A format without a first key attribute has an empty key1 and gets the empty text without a
    // search.
    if (name.empty()) {
        return {};
    }
    const std::ptrdiff_t i = doc_->findAttribute(e, name);
    if (i < 0) {
        return {};
    }
    const std::string_view stored = doc_->attributeValue(e, static_cast<std::size_t>(i));
    // A loop, not find: keys are a few bytes, and a call per key costs more than its bytes.
    bool plain = true;
    for (const char c : stored) {
        plain = plain && c != '&';
    }
    if (plain) {
        return stored;
    }
    return unescaped_.emplace_back(unescapeText(stored));
}

KeyView recordKey(const PoolFormatFacts& facts, const EntryRecord& record) {
    KeyView key;
    if (!facts.key1.empty()) {
        if (const std::string* value = entryValue(record, facts.key1)) {
            key.first = *value;
        }
    }
    if (const std::string* value = entryValue(record, facts.key2)) {
        key.second = *value;
    }
    return key;
}

KeyTable::KeyTable(std::span<const KeyView> keys, std::size_t n) : keys_(keys) {
    // The size is a power of two, so that masking replaces the modulo, and at least 2 * n: 100
    // keys get 256 slots. With no more than n keys, half the slots stay empty, which is what ends
    // a probe. The table does not grow later.
    std::size_t room = 16;
    while (room < 2 * n) {
        room <<= 1;
    }
    slots_.assign(room, Slot{});
    mask_ = room - 1;
}

bool KeyTable::insert(std::size_t index) {
    const KeyView& key = keys_[index];
    const std::size_t h = KeyHash{}(key);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 32);
    std::size_t i = h & mask_;
    // Probing goes to the next slot and wraps at the end: with 16 slots, slot 15 is followed by
    // (15 + 1) & 15 = 0.
    for (; slots_[i].index != 0; i = (i + 1) & mask_) {
        if (slots_[i].tag == tag && keys_[slots_[i].index - 1] == key) {
            return false;
        }
    }
    slots_[i] = {tag, static_cast<std::uint32_t>(index + 1)};
    return true;
}

std::size_t KeyTable::find(const KeyView& key) const {
    const std::size_t h = KeyHash{}(key);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 32);
    // Keys are never removed, so the first empty slot proves that the key is absent.
    for (std::size_t i = h & mask_; slots_[i].index != 0; i = (i + 1) & mask_) {
        if (slots_[i].tag == tag && keys_[slots_[i].index - 1] == key) {
            return slots_[i].index - 1;
        }
    }
    return npos;
}

}  // namespace tessivar
