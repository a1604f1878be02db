/*
 * Lists the status pools of a file and counts the stocks of one pool. Loading from a path parses
 * into a temporary tree and then runs the same listing as for a tree already loaded. The listing
 * goes from the catalogue node to its first child with the format's cells name, and from there to
 * each cell of the format's pool type. Every such cell adds one line and one row in the same step,
 * so lines and rows stay in the same order. Counting for a known format goes through viewPath,
 * which applies the header rule.
 */
#include "pools/pool_catalogue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "pools/pool_view.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

// "ID：" and "状态池" in GBK: the list boxes show the file's code page, never UTF-8.
constexpr std::string_view kIdLabel = "ID\xA3\xBA";
constexpr std::string_view kPoolWord = "\xD7\xB4\xCC\xAC\xB3\xD8";

// Folds only ASCII letters of text, whatever the locale; lower must already be in lower case.
bool isAsciiLetterCaseless(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// A missing attribute reads as the empty text rather than the previous cell's value.
std::string attributeOrEmpty(const Document& doc, NodeId e, std::string_view name) {
    const std::ptrdiff_t i = doc.findAttribute(e, name);
    return i < 0 ? std::string() : unescapeText(doc.attributeValue(e, static_cast<std::size_t>(i)));
}

}  // namespace

// Paths are UTF-8 on Windows and native bytes elsewhere; in both a "." byte is always a ".", so the
// last one is found without stepping over characters.
bool hasXmlExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // Without a dot the whole path is compared, so a path that is just "xml" passes too.
    const std::string_view after = dot == std::string_view::npos ? path : path.substr(dot + 1);
    return isAsciiLetterCaseless(after, "xml");
}

CatalogueStatus loadPoolCatalogue(const std::string& path, PoolLines& list, PoolTable& table, PoolFormat format,
                                  ParseResult* parsed) {
    XmlTree tree;
    // The result is not tested here, because listPoolCatalogue asks tree.loaded() itself and still
    // has to empty the list and table.
    tree.load(path);
    if (parsed != nullptr) {
        *parsed = tree.lastParse();
    }
    const CatalogueStatus status = listPoolCatalogue(tree, list, table, format);
    tree.clear();
    return status;
}

CatalogueStatus listPoolCatalogue(const XmlTree& tree, PoolLines& list, PoolTable& table, PoolFormat format) {
    // Cleared before any check, so that each early return leaves both empty.
    list.removeAllLines();
    table.clear();
    if (!tree.loaded()) {
        return CatalogueStatus::Unreadable;
    }

    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr) {
        return CatalogueStatus::NoPools;
    }
    const std::string catalogue(facts->cataloguePath);

    // One walk along the links; the rows keep the position paths that the other operations take.
    const Document& doc = tree.document();
    const NodeId catalogueNode = tree.find(catalogue);
    std::string cellsPath;
    NodeId cells = kNoNode;
    if (catalogueNode != kNoNode) {
        // Positions in a path count from 1: with the catalogue "@1/@1/" and the cells as third
        // child, cellsPath becomes "@1/@1/@3", and the twelfth cell below it "@1/@1/@3/@12".
        std::size_t i = 1;
        for (NodeId c = doc.firstChild(catalogueNode); c != kNoNode; c = doc.nextSibling(c), ++i) {
            if (unescapeText(doc.name(c)) == facts->cellsName) {
                cellsPath = catalogue + "@" + std::to_string(i);
                cells = c;
                break;
            }
        }
    }

    if (cells != kNoNode) {
        std::size_t j = 1;
        // j advances in the loop header so that cells skipped for their type are counted as well;
        // otherwise the paths of later pools would point at the wrong cell.
        for (NodeId cell = doc.firstChild(cells); cell != kNoNode; cell = doc.nextSibling(cell), ++j) {
            std::string type = attributeOrEmpty(doc, cell, "type");
            if (type != facts->poolType) {
                continue;
            }
            std::string id = attributeOrEmpty(doc, cell, "id");
            std::string text = attributeOrEmpty(doc, cell, "text");

            std::string line;
            line.reserve(kIdLabel.size() + id.size() + 1 + kPoolWord.size() + 1 + text.size());
            line.append(kIdLabel).append(id).append("\t").append(kPoolWord).append(" ").append(text);
            list.appendLine(line);

            // The texts are moved out here, so the line has to be built from them before this.
            table.push_back(PoolRow{{},
                                    cellsPath + "/@" + std::to_string(j),
                                    unescapeText(doc.name(cell)),
                                    std::move(id),
                                    std::move(type),
                                    std::move(text)});
        }
    }
    return table.empty() ? CatalogueStatus::NoPools : CatalogueStatus::Listed;
}

int countPoolStocks(PoolFormat format, const XmlTree& tree, std::string_view poolPath) {
    if (poolFormatFacts(format) == nullptr) {
        // No layout to leave a header out by: every child counts.
        return tree.childCount(std::string(poolPath) + "/");
    }
    // A path that finds nothing gives an empty view, whose count is 0.
    return static_cast<int>(viewPath(tree, poolPath, format).count());
}

bool countPoolStocks(PoolFormat format, const std::string& filePath, const std::string& poolPath, int& count) {
    XmlTree tree;
    if (!tree.load(filePath)) {
        return false;
    }
    // Assigned only after a successful load; a readable file without that pool still answers true,
    // with a count of 0.
    count = countPoolStocks(format, tree, poolPath);
    tree.clear();
    return true;
}

int countPoolStocks(PoolFormat format, const std::string& filePath, const std::string& poolPath) {
    int n = 0;
    // The answer is dropped on purpose: n stays 0 when the file does not load.
    countPoolStocks(format, filePath, poolPath, n);
    return n;
}

}  // namespace tessivar
