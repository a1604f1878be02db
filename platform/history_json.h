#pragma once
// The little JSON the journal holds: objects, arrays, strings, whole numbers, true, false and null. Ours
// only, so that a journal line another program wrote is read by the same rules as our own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessivar::detail {

struct Json {
    enum class Kind { Null, Bool, Number, String, Object, Array } kind = Kind::Null;
    std::string text;
    long long number = 0;
    std::vector<std::string> keys;  // of an object, beside its values in items
    std::vector<Json> items;

    [[nodiscard]] const Json* member(std::string_view name) const {
        for (std::size_t k = 0; k < keys.size() && k < items.size(); ++k) {
            if (keys[k] == name) {
                return &items[k];
            }
        }
        return nullptr;
    }
};

// The one value text holds, blanks around it allowed; false for anything else.
bool parseJson(std::string_view text, Json& value);

}  // namespace tessivar::detail
