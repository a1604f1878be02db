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

// The entries a list is written from, read where they stand: a pool's entries in its document
// (PoolValues in pools/pool_view.h), or records. Values are the caller's form (unescaped).
class EntryValues {
public:
    virtual ~EntryValues() = default;
    [[nodiscard]] virtual std::size_t size() const = 0;
    // Entry k's first attribute of that name; false when it has none. The text stays valid as long as
    // this object does.
    virtual bool value(std::size_t k, std::string_view name, std::string_view& out) const = 0;
};

class RecordValues final : public EntryValues {
public:
    explicit RecordValues(const std::vector<EntryRecord>& records) : records_(records) {}
    [[nodiscard]] std::size_t size() const override { return records_.size(); }
    bool value(std::size_t k, std::string_view name, std::string_view& out) const override;

private:
    const std::vector<EntryRecord>& records_;
};

// The stock entries of the pool at poolPath, in file order; a 通达信 header child is no stock and is
// left out. False, records untouched, when nothing is loaded, the path finds no element or the format
// is unknown.
bool readPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format,
                     std::vector<EntryRecord>& records);

// The same entries as handles into the tree's document, for reading them only when needed.
bool findPoolEntries(const XmlTree& tree, std::string_view poolPath, PoolFormat format, std::vector<NodeId>& entries);

}  // namespace tessivar
