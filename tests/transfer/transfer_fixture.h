#pragma once
// Small status-pool files for the transfer tests, and a compact picture of a pool's entries.

#include <string>
#include <vector>

#include "pools/pool_format.h"
#include "transfer/transfer.h"
#include "xml/xml_tree.h"

namespace tessivar::testing {

// A 通达信 file puts its cells under the root's first child; this one has a sibling before "cells"
// and a non-pool cell between the pools, so positions are not all 1. Pool k (1-based) has the id
// "P<k>" and stands at tdxPoolPath(k).
inline std::string tdxGroupedFile(const std::vector<std::string>& pools) {
    std::string text = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<TdxPools><Catalogue><Info ver=\"1\"/><cells>";
    for (std::size_t k = 0; k < pools.size(); ++k) {
        const std::string id = "P" + std::to_string(k + 1);
        text += "<cell id=\"" + id + "\" type=\"8\" text=\"pool " + id + "\">" + pools[k] + "</cell>";
        text += "<cell id=\"G" + std::to_string(k + 1) + "\" type=\"1\" text=\"group\"/>";
    }
    return text + "</cells></Catalogue><Other><stk code=\"keep\"/></Other></TdxPools>";
}

inline std::string tdxPoolPath(int k) {
    return "@1/@1/@2/@" + std::to_string(2 * k - 1);
}

// A 大智慧 file keeps "cells" under the root itself.
inline std::string dzhGroupedFile(const std::vector<std::string>& pools) {
    std::string text = "<root><meta/><cells>";
    for (std::size_t k = 0; k < pools.size(); ++k) {
        const std::string id = "P" + std::to_string(k + 1);
        text += "<cell id=\"" + id + "\" type=\"200\" text=\"pool " + id + "\">" + pools[k] + "</cell>";
        text += "<cell id=\"G" + std::to_string(k + 1) + "\" type=\"100\" text=\"group\"/>";
    }
    return text + "</cells></root>";
}

inline std::string dzhPoolPath(int k) {
    return "@1/@2/@" + std::to_string(2 * k - 1);
}

inline std::string poolFile(PoolFormat format, const std::vector<std::string>& pools) {
    return format == PoolFormat::Tdx ? tdxGroupedFile(pools) : dzhGroupedFile(pools);
}

inline std::string poolPath(PoolFormat format, int k) {
    return format == PoolFormat::Tdx ? tdxPoolPath(k) : dzhPoolPath(k);
}

// The row the catalogue would list for pool k of a file built above.
inline PoolRow poolRow(PoolFormat format, const std::string& filePath, int k) {
    const std::string id = "P" + std::to_string(k);
    return {filePath, poolPath(format, k), "cell", id, format == PoolFormat::Tdx ? "8" : "200", "pool " + id};
}

// One text per child: its name, then " name=value" per attribute in stored form, in their order.
inline std::vector<std::string> entriesOf(const XmlTree& tree, const std::string& path) {
    std::vector<std::string> entries;
    const NodeId pool = tree.find(path);
    if (pool == kNoNode) {
        return {"<no pool>"};
    }
    const Document& doc = tree.document();
    for (NodeId child = doc.firstChild(pool); child != kNoNode; child = doc.nextSibling(child)) {
        std::string entry(doc.name(child));
        for (std::size_t i = 0; i < doc.attributeCount(child); ++i) {
            entry.append(" ").append(doc.attributeName(child, i)).append("=").append(doc.attributeValue(child, i));
        }
        entries.push_back(entry);
    }
    return entries;
}

inline std::vector<std::string> entriesOfBytes(const std::string& bytes, const std::string& path) {
    XmlTree tree;
    if (!tree.load(XmlBytes(bytes))) {
        return {"<unreadable>"};
    }
    return entriesOf(tree, path);
}

}  // namespace tessivar::testing
