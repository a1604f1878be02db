#include "pools/pool_entries.h"

#include <cstddef>
#include <utility>

namespace tessivar {

const std::string* entryValue(const EntryRecord& record, std::string_view name) {
    for (const EntryAttribute& attribute : record) {
        if (attribute.name == name) {
            return &attribute.value;
        }
    }
    return nullptr;
}

EntryKey entryKey(PoolFormat format, const EntryRecord& record) {
    EntryKey key;
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr) {
        return key;
    }
    if (!facts->key1.empty()) {
        if (const std::string* value = entryValue(record, facts->key1)) {
            key.key1 = *value;
        }
    }
    if (const std::string* value = entryValue(record, facts->key2)) {
        key.key2 = *value;
    }
    return key;
}

namespace {

// The first stock entry of the pool and how many there are; kNoNode for the pool when there is none.
NodeId firstPoolEntry(const XmlTree& tree, std::string_view poolPath, PoolFormat format, NodeId& first,
                      std::size_t& count) {
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const NodeId pool = tree.find(poolPath);
    if (facts == nullptr || pool == kNoNode) {
        return kNoNode;
    }
    const Document& doc = tree.document();
    first = doc.firstChild(pool);
    count = doc.childCount(pool);
    if (facts->hasHeaderChild && first != kNoNode && doc.name(first) != kStockEntryName) {
        first = doc.nextSibling(first);
        --count;
    }
    return pool;
}

}  // namespace

bool findPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format, std::vector<NodeId>& entries) {
    NodeId entry = kNoNode;
    std::size_t count = 0;
    if (firstPoolEntry(tree, poolPath, format, entry, count) == kNoNode) {
        return false;
    }
    const Document& doc = tree.document();
    std::vector<NodeId> found;
    found.reserve(count);
    for (; entry != kNoNode; entry = doc.nextSibling(entry)) {
        found.push_back(entry);
    }
    entries = std::move(found);
    return true;
}

bool readPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format,
                     std::vector<EntryRecord>& records) {
    NodeId entry = kNoNode;
    std::size_t count = 0;
    if (firstPoolEntry(tree, poolPath, format, entry, count) == kNoNode) {
        return false;
    }
    const Document& doc = tree.document();
    std::vector<EntryRecord> read;
    read.reserve(count);
    for (; entry != kNoNode; entry = doc.nextSibling(entry)) {
        EntryRecord& record = read.emplace_back();
        const std::size_t n = doc.attributeCount(entry);
        record.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            record.push_back({std::string(doc.attributeName(entry, i)), unescapeText(doc.attributeValue(entry, i))});
        }
    }
    records = std::move(read);
    return true;
}

}  // namespace tessivar
