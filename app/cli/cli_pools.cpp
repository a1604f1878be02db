// The commands that list a file's pools and count one.

#include <string>

#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/text.h"
#include "pools/pool_catalogue.h"
#include "xml/xml_tree.h"

namespace tessivar::cli {

// The file is parsed once: its table supplies the rows, and the same tree supplies each row's
// stock count. When listFile fails it has already given the message, so this returns with nothing
// added to the output.
int listPools(const Invocation& inv, Streams& s) {
    XmlTree tree;
    PoolTable table;
    if (!listFile(inv.operands[0], inv.format, tree, table, s)) {
        return kExitFailed;
    }
    // One converter for the whole listing: tens of thousands of names must not each open one.
    GbkToUtf8 names;
    if (inv.json) {
        auto pools = nlohmann::ordered_json::array();
        for (const PoolRow& row : table) {
            // Only the printed texts go through the converter; countPoolStocks gets the path
            // exactly as the table holds it.
            pools.push_back({{"path", std::string(names.shown(row.poolPath))},
                             {"cell", std::string(names.shown(row.cellName))},
                             {"id", std::string(names.shown(row.id))},
                             {"type", std::string(names.shown(row.type))},
                             {"text", std::string(names.shown(row.text))},
                             {"count", countPoolStocks(inv.format, tree, row.poolPath)}});
        }
        appendJson(s.out, pools);
        s.out += '\n';
        return kExitOk;
    }
    // Each line has four fields: path, id, text and count. listField escapes tabs and line ends
    // inside a name, so splitting a line on tabs gives four parts whatever the file holds.
    for (const PoolRow& row : table) {
        s.out += listField(names.shown(row.poolPath));
        s.out += '\t';
        s.out += listField(names.shown(row.id));
        s.out += '\t';
        s.out += listField(names.shown(row.text));
        s.out += '\t';
        s.out += std::to_string(countPoolStocks(inv.format, tree, row.poolPath));
        s.out += '\n';
    }
    return kExitOk;
}

// loadPool fills tree and poolPath together, and the count is taken from that same tree.
int countPool(const Invocation& inv, Streams& s) {
    XmlTree tree;
    std::string poolPath;
    if (!loadPool(inv, tree, poolPath, s)) {
        return kExitFailed;
    }
    s.out += std::to_string(countPoolStocks(inv.format, tree, poolPath));
    s.out += '\n';
    return kExitOk;
}

}  // namespace tessivar::cli
