#pragma once
// The stock names a listing or a dry run shows beside the entries, from the name tables of the 通达信
// installs that hold the files involved.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pools/pool_format.h"
#include "pools/stock_names.h"
#include "xml/document.h"

namespace tessivar::cli {

class ShownNames {
public:
    // files: the paths a command was given, the one whose install speaks first first (a target before
    // its source). Nothing is read before the first name is asked for.
    ShownNames(PoolFormat format, std::initializer_list<std::string> files);

    // The entry's name, UTF-8, from the first install that knows its stock.
    [[nodiscard]] std::optional<std::string> of(const Document& doc, NodeId entry) const;
    // Adds "name" as the object's last key when the entry has a name and no attribute called name.
    void addTo(nlohmann::ordered_json& object, const Document& doc, NodeId entry) const;

private:
    PoolFormat format_;
    std::vector<std::string> files_;
    mutable std::optional<std::vector<std::shared_ptr<const StockNames>>> names_;
};

// The text form's name field: a TAB, then the name (shown as listField shows texts), empty when unknown.
void appendNameField(std::string& out, const std::optional<std::string>& name);

// The dry run's summary line, without its line end: 执行前 N 支，执行后 M 支，新增 A 支，移除 R 支，改变 C 支.
std::string planSummary(std::size_t before, std::size_t after, std::size_t added, std::size_t removed,
                        std::size_t changed);

}  // namespace tessivar::cli
