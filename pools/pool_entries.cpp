#include "pools/pool_entries.h"

#include <cstddef>
#include <utility>

namespace tessivar {

const std::string* entryValue(const EntryRecord& record, std::string_view name) {
    for (const EntryAttribute& attribute : record) {
        if (attribute.name == name)
            return &attribute.value;
    }
    return nullptr;
}

EntryKey entryKey(PoolFormat format, const EntryRecord& record) {
    EntryKey key;
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr)
        return key;
    if (!facts->key1.empty()) {
        if (const std::string* value = entryValue(record, facts->key1))
            key.key1 = *value;
    }
    if (const std::string* value = entryValue(record, facts->key2))
        key.key2 = *value;
    return key;
}

bool readPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format,
                     std::vector<EntryRecord>& records) {
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const XmlElement* pool = tree.find(poolPath);
    if (facts == nullptr || pool == nullptr)
        return false;
    std::size_t first = 0;
    if (facts->hasHeaderChild && !pool->children.empty() && pool->children.front().name != kStockEntryName)
        first = 1;
    std::vector<EntryRecord> read;
    read.reserve(pool->children.size() - first);
    for (std::size_t k = first; k < pool->children.size(); ++k) {
        const XmlElement& entry = pool->children[k];
        EntryRecord& record = read.emplace_back();
        record.reserve(entry.attributes.size());
        for (const XmlAttribute& attribute : entry.attributes) {
            // Most values hold no reference: copied as they are, without a pass of the unescaper.
            if (attribute.value.find('&') == std::string::npos)
                record.push_back({attribute.name, attribute.value});
            else
                record.push_back({attribute.name, unescapeText(attribute.value)});
        }
    }
    records = std::move(read);
    return true;
}

}  // namespace tessivar
