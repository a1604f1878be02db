/*
 * Finds the stock name to show beside an entry and writes it as a text field or as a JSON key. The
 * first lookup loads the tables for the given files and keeps them in that order; later lookups
 * only search them. That cache is filled inside a const method without a lock, so one ShownNames
 * serves one thread at a time. The dry run's summary text is built here too, from counts alone.
 */
#include "app/cli/cli_names.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/cli/text.h"
#include "platform/text.h"
#include "pools/pool_entries.h"
#include "xml/xml_escape.h"

namespace tessivar::cli {

ShownNames::ShownNames(PoolFormat format, std::initializer_list<std::string> files) : format_(format), files_(files) {}

std::optional<std::string> ShownNames::of(const Document& doc, NodeId entry) const {
    // No value means not looked up yet; an empty vector means that no table was found, and that is
    // not tried again.
    if (!names_) {
        names_.emplace();
        for (const std::string& file : files_) {
            std::shared_ptr<const StockNames> names = file.empty() ? nullptr : stockNamesFor(file);
            // Pointers are compared, so two files that share one table have it searched once.
            if (names && std::ranges::find(*names_, names) == names_->end()) {
                names_->push_back(std::move(names));
            }
        }
    }
    const PoolFormatFacts* facts = poolFormatFacts(format_);
    if (names_->empty() || facts == nullptr) {
        return std::nullopt;
    }
    // Only the attributes that tell the stock: the rest of an entry may be long.
    EntryRecord keys;
    for (const std::string_view name : {facts->key1, facts->key2}) {
        // A key the format does not have, or the entry lacks, is left out.
        const std::ptrdiff_t i = name.empty() ? -1 : doc.findAttribute(entry, name);
        if (i >= 0) {
            keys.push_back({std::string(name), unescapeText(doc.attributeValue(entry, static_cast<std::size_t>(i)))});
        }
    }
    for (const auto& names : *names_) {
        if (const std::string* name = stockNameOf(names.get(), format_, keys)) {
            return gbkToUtf8(*name);
        }
    }
    return std::nullopt;
}

void ShownNames::addTo(nlohmann::ordered_json& object, const Document& doc, NodeId entry) const {
    if (doc.findAttribute(entry, "name") >= 0) {
        return;  // the entry's own value says it, and a second key of that name would hide one
    }
    if (std::optional<std::string> name = of(doc, entry)) {
        object.get_ref<nlohmann::ordered_json::object_t&>().emplace("name", std::move(*name));
    }
}

void appendNameField(std::string& out, const std::optional<std::string>& name) {
    out += '\t';
    if (name) {
        out += listField(*name);
    }
}

std::string planSummary(std::size_t before, std::size_t after, std::size_t added, std::size_t removed,
                        std::size_t changed) {
    return "执行前 " + std::to_string(before) + " 支，执行后 " + std::to_string(after) + " 支，新增 " +
           std::to_string(added) + " 支，移除 " + std::to_string(removed) + " 支，改变 " + std::to_string(changed) +
           " 支";
}

}  // namespace tessivar::cli
