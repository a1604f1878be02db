#include "pools/pool_catalogue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "xml/xml_tree.h"

namespace tessivar {
namespace {

// "ID：" and "状态池" in GBK: the list boxes show the file's code page, never UTF-8.
constexpr std::string_view kIdLabel = "ID\xA3\xBA";
constexpr std::string_view kPoolWord = "\xD7\xB4\xCC\xAC\xB3\xD8";

bool isAsciiLetterCaseless(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// A missing attribute reads as the empty text rather than the previous cell's value.
std::string attributeOrEmpty(const XmlTree& tree, std::string_view path, std::string_view name) {
    std::string value;
    tree.getAttribute(path, name, value);
    return value;
}

}  // namespace

// Paths are UTF-8 on Windows and native bytes elsewhere; in both a "." byte is always a ".", so the
// last one is found without stepping over characters.
bool hasXmlExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::string_view after = dot == std::string_view::npos ? path : path.substr(dot + 1);
    return isAsciiLetterCaseless(after, "xml");
}

CatalogueStatus loadPoolCatalogue(const std::string& path, PoolLines& list, PoolTable& table, PoolFormat format) {
    XmlTree tree;
    tree.load(path);
    const CatalogueStatus status = listPoolCatalogue(tree, list, table, format);
    tree.clear();
    return status;
}

CatalogueStatus listPoolCatalogue(const XmlTree& tree, PoolLines& list, PoolTable& table, PoolFormat format) {
    list.removeAllLines();
    table.clear();
    if (!tree.loaded())
        return CatalogueStatus::Unreadable;

    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr)
        return CatalogueStatus::NoPools;
    const std::string catalogue(facts->cataloguePath);

    int n = 0;
    tree.getChildCount(catalogue, n);
    std::string cellsPath;
    for (int i = 1; i <= n; ++i) {
        std::string candidate = catalogue + "@" + std::to_string(i);
        if (tree.nodeName(candidate) == facts->cellsName) {
            cellsPath = std::move(candidate);
            break;
        }
    }

    if (!cellsPath.empty()) {
        int m = 0;
        tree.getChildCount(cellsPath, m);
        for (int j = 1; j <= m; ++j) {
            std::string cellPath = cellsPath + "/@" + std::to_string(j);
            std::string cellName = tree.nodeName(cellPath);
            std::string id = attributeOrEmpty(tree, cellPath, "id");
            std::string type = attributeOrEmpty(tree, cellPath, "type");
            std::string text = attributeOrEmpty(tree, cellPath, "text");
            if (type != facts->poolType)
                continue;

            std::string line;
            line.reserve(kIdLabel.size() + id.size() + 1 + kPoolWord.size() + 1 + text.size());
            line.append(kIdLabel).append(id).append("\t").append(kPoolWord).append(" ").append(text);
            list.appendLine(line);

            table.push_back(
                PoolRow{{}, std::move(cellPath), std::move(cellName), std::move(id), std::move(type), std::move(text)});
        }
    }
    return table.empty() ? CatalogueStatus::NoPools : CatalogueStatus::Listed;
}

int countPoolStocks(PoolFormat format, const XmlTree& tree, std::string_view poolPath) {
    std::string pool(poolPath);
    int n = 0;
    tree.getChildCount(pool + "/", n);
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (n > 0 && facts != nullptr && facts->hasHeaderChild && tree.nodeName(pool + "/@1") != kStockEntryName)
        --n;
    return n;
}

bool countPoolStocks(PoolFormat format, const std::string& filePath, const std::string& poolPath, int& count) {
    XmlTree tree;
    if (!tree.load(filePath))
        return false;
    count = countPoolStocks(format, tree, poolPath);
    tree.clear();
    return true;
}

int countPoolStocks(PoolFormat format, const std::string& filePath, const std::string& poolPath) {
    int n = 0;
    countPoolStocks(format, filePath, poolPath, n);
    return n;
}

}  // namespace tessivar
