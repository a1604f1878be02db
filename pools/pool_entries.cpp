/*
 * Reads a pool's stock entries out of a loaded tree, either as records owning unescaped copies or
 * as node handles, and looks up values and keys in such records. Both readers resolve the pool
 * through viewPath and replace the caller's vector only once it is found; a pool without stocks
 * succeeds with an empty vector.
 */
#include "pools/pool_entries.h"

#include <cstddef>
#include <utility>

#include "pools/pool_view.h"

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
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr) {
        return {};
    }
    const KeyView key = recordKey(*facts, record);
    // recordKey returns views into record; copying them lets the key outlive it.
    return {std::string(key.first), std::string(key.second)};
}

bool RecordValues::value(std::size_t k, std::string_view name, std::string_view& out) const {
    const std::string* found = entryValue(records_[k], name);
    if (found == nullptr) {
        return false;
    }
    // A view into the record's own string, so the records must stay unchanged while it is used; k
    // is not range-checked.
    out = *found;
    return true;
}

bool findPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format, std::vector<NodeId>& entries) {
    const PoolView view = viewPath(tree, poolPath, format);
    if (!view.found()) {
        return false;
    }
    entries = view.entries();
    return true;
}

bool readPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format,
                     std::vector<EntryRecord>& records) {
    const PoolView view = viewPath(tree, poolPath, format);
    if (!view.found()) {
        return false;
    }
    const Document& doc = view.document();
    // Filled apart and moved over at the end, so an exception halfway leaves the caller's records
    // as they were.
    std::vector<EntryRecord> read;
    read.reserve(view.count());
    for (NodeId entry = view.first(); entry != kNoNode; entry = view.next(entry)) {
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
