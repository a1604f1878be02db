#pragma once
// Finding the status pools of a dropped file and counting the stocks of one pool.

#include <string>
#include <string_view>
#include <vector>

#include "pools/pool_format.h"
#include "xml/xml_tree.h"

namespace tessivar {

// One status pool of an opened file; texts are the file's bytes, unescaped.
struct PoolRow {
    std::string filePath;  // always empty in a table; a transfer row carries the side's path here
    std::string poolPath;  // pool node path, e.g. @1/@1/@3/@12
    std::string cellName;
    std::string id;
    std::string type;
    std::string text;  // display name

    friend bool operator==(const PoolRow&, const PoolRow&) = default;
};

using PoolTable = std::vector<PoolRow>;

// The side's list of lines as the loader uses it; the window's list box and test doubles serve.
class PoolLines {
public:
    virtual ~PoolLines() = default;
    virtual void removeAllLines() = 0;
    virtual void appendLine(const std::string& line) = 0;  // GBK bytes
};

// True when the text after the last "." byte is "xml" in any letter case.
bool hasXmlExtension(std::string_view path);

// Why a catalogue came out as it did: pools listed, a file that does not read, or one without a pool.
enum class CatalogueStatus { Listed, Unreadable, NoPools };

// Replaces list and table with the status pools of the file; a file that cannot be read or is no
// pool file of this format leaves both empty. parsed, when given, receives the reader's answer.
CatalogueStatus loadPoolCatalogue(const std::string& path, PoolLines& list, PoolTable& table, PoolFormat format,
                                  ParseResult* parsed = nullptr);
// The same for a document already loaded (Unreadable when nothing is loaded).
CatalogueStatus listPoolCatalogue(const XmlTree& tree, PoolLines& list, PoolTable& table, PoolFormat format);

// Stock entries of the pool at poolPath in the file as it is on disk now; 0 when anything is missing.
int countPoolStocks(PoolFormat format, const std::string& filePath, const std::string& poolPath);
// The same, but false (count untouched) when the file is gone or no longer reads, so that a lost file
// and an empty pool can be told apart.
bool countPoolStocks(PoolFormat format, const std::string& filePath, const std::string& poolPath, int& count);
// Stock entries of a pool of a loaded document.
int countPoolStocks(PoolFormat format, const XmlTree& tree, std::string_view poolPath);

}  // namespace tessivar
