#pragma once
// What the tool knows of each stock program's status-pool file, one block per format.

#include <span>
#include <string_view>

namespace tessivar {

// The item values of the layout drop-down list; other values may arrive and find nothing.
enum class PoolFormat : int { Tdx = 1, Dzh = 2 };

struct PoolFormatFacts {
    std::string_view cataloguePath;  // node whose first "cells" child holds the cells
    std::string_view cellsName;
    std::string_view poolType;                 // "type" value of a cell that is a status pool
    std::span<const std::string_view> fields;  // attributes a copied entry carries, in order
    std::string_view key1;                     // identity attributes; empty key1: always the empty text
    std::string_view key2;
    bool hasHeaderChild;  // first child of a pool may be a non-"stk" header
};

// nullptr for a value that is no known format.
const PoolFormatFacts* poolFormatFacts(PoolFormat format);

// Name of every entry the tool writes, and the name that tells a stock from a header child.
inline constexpr std::string_view kStockEntryName = "stk";

}  // namespace tessivar
