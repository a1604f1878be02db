#pragma once
// A pool's stock entries as plain records, for listing them, previewing a transfer and writing code lists.

#include <string>
#include <string_view>
#include <vector>

#include "pools/pool_format.h"
#include "xml/xml_tree.h"

namespace tessivar {

// Texts are the file's bytes (GBK family), unescaped.
struct EntryAttribute {
    std::string name;
    std::string value;
    bool operator==(const EntryAttribute&) const = default;
};

// One stock entry: its attributes in the order of the file (or, for a made entry, of the format's fields).
using EntryRecord = std::vector<EntryAttribute>;

// The value of the first attribute of that name, or nullptr.
const std::string* entryValue(const EntryRecord& record, std::string_view name);

// The identity of a stock entry: 通达信 (setcode, code), 大智慧 ("", label); a missing attribute is the
// empty text. Compared byte for byte.
struct EntryKey {
    std::string key1;
    std::string key2;
    bool operator==(const EntryKey&) const = default;
};

EntryKey entryKey(PoolFormat format, const EntryRecord& record);

// The stock entries of the pool at poolPath, in file order; a 通达信 header child is no stock and is
// left out. False, records untouched, when nothing is loaded, the path finds no element or the format
// is unknown.
bool readPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format,
                     std::vector<EntryRecord>& records);

// The same entries as handles into the tree's document, for reading them only when needed.
bool findPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format, std::vector<NodeId>& entries);

}  // namespace tessivar
